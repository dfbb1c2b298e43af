// The sharing identity's secret, "identity.secret.enc" in a vault folder:
// sealed under that vault's key-encrypting key, so a rotation re-seals it.
#pragma once

#include <expected>
#include <filesystem>
#include <string_view>

#include "crypto_core/keys.hpp"
#include "safecore/ffi_error.hpp"

namespace safecore::api::rotation {

inline constexpr std::string_view identity_secret_file_name = "identity.secret.enc";

// Opens it with the old keys and replaces it, sealed with the new ones and
// pretty-printed. Without the file nothing happens. An unreadable file is
// its I/O error, one that does not parse Corrupted, one the old keys do not
// open the crypto error converted.
std::expected<void, FfiError> reseal_identity_secret(const std::filesystem::path& vault_folder,
                                                     const crypto_core::VaultKeys& old_keys,
                                                     const crypto_core::VaultKeys& new_keys);

}  // namespace safecore::api::rotation
