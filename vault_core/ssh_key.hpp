// OpenSSH private keys for SSH key items: generating a new Ed25519 key, and
// reading the public key, fingerprint and key type of a key the user enters.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/random.hpp"
#include "base/secret.hpp"

namespace vault_core {

inline namespace types {
struct ItemBody;
}

enum class SshKeyErrorKind {
  rng,     // the system random generator failed
  encode,  // the new key could not be built
  pem,     // the new key could not be written as text
};

struct SshKeyError {
  SshKeyErrorKind kind;
  // "system rng failed", "ssh keygen encode: " or "ssh keygen pem: " and the reason.
  std::string message;
  base::RandomError random_error{};  // set for rng
};

// What an SSH key item shows about its key.
struct SshKeyInfo {
  std::string public_key;   // one OpenSSH public key line: type, base64 key and comment; empty if it cannot be written
  std::string fingerprint;  // "SHA256:" and the unpadded base64 digest of the public key
  std::string key_type;     // the algorithm's OpenSSH name, such as "ssh-ed25519"
};

struct GeneratedSshKey {
  base::SecretString private_key;  // unencrypted OpenSSH private key text, line-feed line endings
  std::string public_key;
  std::string fingerprint;
  std::string key_type;
};

// The readable part of an OpenSSH private key. An encrypted key keeps its
// comment in the encrypted section, so only its public key is known.
struct ParsedSshKey {
  std::string key_type;
  std::vector<std::uint8_t> public_key_blob;  // the key in SSH wire form, as fingerprints hash it
  std::optional<std::string> comment;         // absent when encrypted or empty
  bool encrypted = false;
};

inline constexpr std::string_view default_ssh_key_comment = "orbalen";

// A new unencrypted Ed25519 key from a 32-byte random seed. A comment that
// could not stand in a public key line (line break, NUL, invalid UTF-8) is an encode error.
std::expected<GeneratedSshKey, SshKeyError> generate_ssh_key(std::string_view comment = default_ssh_key_comment);

// Reads an OpenSSH private key text ("-----BEGIN OPENSSH PRIVATE KEY-----"),
// encrypted or not; the passphrase is never needed. Anything else, including
// the older PEM forms, a damaged key and an unknown key type, gives nothing.
std::optional<ParsedSshKey> read_openssh_private_key(std::string_view text);

// read_openssh_private_key followed by ssh_key_info.
std::optional<SshKeyInfo> parse_ssh_private_key(std::string_view text);

SshKeyInfo ssh_key_info(const ParsedSshKey& key);

// The public part of a private key as exports carry it: an OpenSSH key
// (read_openssh_private_key), else a PEM or PKCS #8 key that needs no
// passphrase (Ed25519, RSA, ECDSA on P-256, P-384 or P-521; no comment).
std::optional<ParsedSshKey> read_ssh_private_key_public_part(std::string_view private_key);

// The type of an OpenSSH public key line ("ssh-ed25519 AAAA… comment"),
// when its key blob names the same type.
std::optional<std::string> ssh_public_line_type(std::string_view line);

// Completes an SSH key item before it is saved: a blank private key is
// replaced by a new key (comment "orbalen"), and the public key, fingerprint
// and key type are set from the private key, or all made absent when it is
// not an OpenSSH private key. A private key that is not blank is kept exactly
// as entered; the passphrase and notes are never touched. Other kinds are
// left as they are. On an error the body is unchanged.
std::expected<void, SshKeyError> fill_ssh_key_fields(ItemBody& body);

}  // namespace vault_core
