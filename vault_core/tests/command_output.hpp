// What a shell command prints, for the tests that hold our importers up
// against the reference tools (ssh-keygen, keepassxc-cli, openssl).
#pragma once

#include <cstdio>
#include <string>

namespace vault_core::testing {

// The command's standard output, whole; empty when it cannot be started.
inline std::string command_output(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

}  // namespace vault_core::testing
