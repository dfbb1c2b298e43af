// The shared-vault files on this device: the identity files, the pins and,
// under "shared_vaults/<id>/", each shared vault's note, member-list cache
// and anchor, plus the marker in a local copy's vault folder. Each reader
// says what a missing, unreadable or damaged file gives; every write is
// atomic.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/uuid.hpp"
#include "crypto_core/records.hpp"
#include "crypto_core/signing.hpp"
#include "safecore/ffi_error.hpp"
#include "vault_core/shared_vault/records.hpp"

namespace safecore::api::shared_vault {

namespace fs = std::filesystem;

inline constexpr std::string_view identity_doc_file_name = "identity.json";
inline constexpr std::string_view identity_pins_file_name = "identity_pins.json";
inline constexpr std::string_view shared_vaults_folder_name = "shared_vaults";
inline constexpr std::string_view shared_config_file_name = "shared.config.json";
inline constexpr std::string_view members_cache_file_name = "members.cache.json";
inline constexpr std::string_view members_cache_sig_file_name = "members.cache.json.sig";

// base / "shared_vaults" / the id's 36-character form.
fs::path shared_dir(const fs::path& base, const base::Uuid& shared_vault_id);

// Nothing when missing, unreadable or not a valid note; never fails.
std::optional<vault_core::shared_vault::SharedVaultConfig> read_shared_config(const fs::path& base,
                                                                              const base::Uuid& shared_vault_id);
std::expected<void, FfiError> write_shared_config(const fs::path& base,
                                                  const vault_core::shared_vault::SharedVaultConfig& config);

// The list (indented), its signature and the list's version as the new anchor.
std::expected<void, FfiError> write_members_cache(const fs::path& base,
                                                  const vault_core::shared_vault::MemberList& list,
                                                  const crypto_core::Ed25519Signature& signature);
// Nothing for bytes that are no valid list; the bytes are dropped.
std::optional<vault_core::shared_vault::MemberList> parse_members_cache(std::string bytes);
// The cache of the shared vault; a missing or unreadable file is none.
std::optional<vault_core::shared_vault::MemberList> read_members_cache(const fs::path& base,
                                                                       const base::Uuid& shared_vault_id);

// Missing: none; unreadable: the I/O error; damaged: Corrupted.
std::expected<std::optional<vault_core::shared_vault::IdentityDoc>, FfiError> read_identity_doc(
    const fs::path& identity_folder);
std::expected<std::optional<crypto_core::WrappedIdentity>, FfiError> read_wrapped_identity(
    const fs::path& identity_folder);
// "identity.json" then "identity.secret.enc"; a failure leaves what was written.
std::expected<void, FfiError> write_identity_files(const fs::path& identity_folder,
                                                   const vault_core::shared_vault::IdentityDoc& doc,
                                                   const crypto_core::WrappedIdentity& wrapped);

// Missing: empty; unreadable: the I/O error; damaged or not an array: Corrupted.
std::expected<std::vector<vault_core::shared_vault::PinnedIdentity>, FfiError> read_identity_pins(
    const fs::path& identity_folder);
std::expected<void, FfiError> write_identity_pins(const fs::path& identity_folder,
                                                  const std::vector<vault_core::shared_vault::PinnedIdentity>& pins);

// Nothing when missing, unreadable or not a valid marker.
std::optional<vault_core::shared_vault::Marker> read_marker(const fs::path& vault_folder);
std::expected<void, FfiError> write_marker(const fs::path& vault_folder,
                                           const vault_core::shared_vault::Marker& marker);
// The marker file exists (its content is not read).
bool is_shared_vault(const fs::path& vault_folder);
// The vault id of the local copy of the shared vault, in listing order.
std::optional<std::string> find_vault_by_shared_id(const base::Uuid& shared_vault_id);

// Whether the path can be examined (it, or what it links to, exists).
bool can_examine(const fs::path& path);

}  // namespace safecore::api::shared_vault
