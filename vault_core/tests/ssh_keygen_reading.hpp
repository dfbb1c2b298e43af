// What ssh-keygen says of a key, for the tests that hold imported SSH keys up
// against it: the pieces of a public key line and its SHA-256 fingerprint.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "vault_core/tests/command_output.hpp"

namespace vault_core::testing {

inline std::string first_word(const std::string& text) { return text.substr(0, text.find(' ')); }

// Type and key of a public key line, without its comment.
inline std::string without_comment(const std::string& line) {
  const std::size_t space = line.find(' ');
  if (space == std::string::npos) return line;
  return line.substr(0, line.find(' ', space + 1));
}

inline std::string without_line_end(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// ssh-keygen's SHA-256 fingerprint ("SHA256:…") of the public key file.
inline std::string ssh_keygen_fingerprint(const std::filesystem::path& public_key_file) {
  const std::string listed = command_output("ssh-keygen -l -E sha256 -f '" + public_key_file.string() + "'");
  const std::size_t space = listed.find(' ');
  if (space == std::string::npos) return {};
  return listed.substr(space + 1, listed.find(' ', space + 1) - space - 1);
}

// The same for a public key line.
inline std::string ssh_keygen_fingerprint_of_line(const std::filesystem::path& scratch_file, const std::string& line) {
  std::ofstream(scratch_file, std::ios::binary) << line << "\n";
  return ssh_keygen_fingerprint(scratch_file);
}

}  // namespace vault_core::testing
