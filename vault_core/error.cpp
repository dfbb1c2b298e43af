/*
 * Turns a vault error into one line of display text, builds the subject texts that name what
 * failed, and converts SSH key errors to vault errors. The line comes from the kind and its
 * payload alone; subject and refusal do not appear in it.
 */
#include "vault_core/error.hpp"

#include <fmt/core.h>

#include "vault_core/ssh_key.hpp"

namespace vault_core {

std::string VaultError::describe() const {
  switch (kind_) {
    case Kind::Crypto: return crypto_.describe();
    case Kind::Io: return fmt::format("io: {}", text_);
    case Kind::Serialization: return fmt::format("serialization: {}", text_);
    case Kind::NotFound: return "item not found";
    case Kind::VersionConflict: return fmt::format("version conflict: stored={}, expected={}", stored_, expected_);
    case Kind::InvalidArgument: return fmt::format("invalid argument: {}", text_);
    case Kind::InvalidData: return fmt::format("invalid data: {}", text_);
    case Kind::UnsupportedSchema: return fmt::format("unsupported schema version: {}", schema_version_);
    case Kind::MigrationFailed: return fmt::format("migration failed: {}", text_);
    case Kind::SignatureInvalid: return "signature invalid: vault integrity check failed";
    case Kind::Unauthorized: return "unauthorized: role check failed";
    case Kind::InvalidCredentials: return "invalid credentials";
    case Kind::AlreadyExists: return "already exists";
    case Kind::Corrupted: return "corrupted: integrity check failed";
  }
  // The switch has no default, so a compiler can warn when a new kind is missing; this line serves
  // a value outside the enumerators.
  return "unknown vault error";
}

std::string vault_file_subject(const std::filesystem::path& root, std::string_view file_kind) {
  // Only the folder's own name goes in: root /data/vaults/default with "manifest" gives "vault
  // default: manifest".
  return fmt::format("vault {}: {}", root.filename().string(), file_kind);
}

std::string item_subject(const base::Uuid& id) { return "item " + id.to_string(); }

VaultError to_vault_error(const SshKeyError& error) {
  if (error.kind == SshKeyErrorKind::rng)
    return VaultError::crypto(crypto_core::CryptoError(crypto_core::CryptoError::Kind::Rng));
  return VaultError::serialization(error.message);
}

}  // namespace vault_core
