// This user's sharing identity: where it lives (the identity vault's folder,
// moved there once from an older folder), turning sharing on, reading and
// rotating it, unlocking it with the master password for one operation,
// publishing it, and keeping it the same on the user's own devices.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/secret.hpp"
#include "base/uuid.hpp"
#include "crypto_core/identity.hpp"
#include "generated/safecore/api/shared_vault/records.hpp"
#include "safecore/core_result.hpp"
#include "sync_core/remote_store.hpp"
#include "vault_core/shared_vault/records.hpp"

namespace safecore::session {
class CoreState;
}

namespace safecore::api::shared_vault {

inline constexpr std::string_view identity_missing_text = "shared_identity_missing";

struct IdentityVault {
  std::string vault_id;
  std::filesystem::path folder;
};

// The account's home vault; without one the current vault, unless that is a
// shared vault (InvalidInput "shared_identity_missing"). An identity left in
// another of the user's vault folders is moved in, or the move is logged as
// deferred.
CoreResult<IdentityVault> resolve_identity_vault(session::CoreState& state);

// A full key derivation; the keys it yields are wiped at once.
std::expected<void, FfiError> check_master_password(const std::filesystem::path& data_dir,
                                                    std::string_view master_password);

std::expected<std::optional<crypto_core::IdentityKeys>, FfiError> load_identity_secret(
    const std::filesystem::path& identity_folder, const crypto_core::VaultKeys& keys);

CoreResult<crypto_core::IdentityKeys> unlock_identity_with_password(session::CoreState& state,
                                                                    std::string_view master_password);

std::expected<std::string, FfiError> read_my_user_id(const std::filesystem::path& identity_folder);

std::expected<IdentityInfo, FfiError> identity_info_from_doc(const vault_core::shared_vault::IdentityDoc& doc);

// Both public keys of "identity.json" must be those of `identity`.
std::expected<void, FfiError> publish_own_identity(const std::filesystem::path& identity_folder,
                                                   const sync_core::RemoteStore& store,
                                                   const crypto_core::IdentityKeys& identity);
// Silent without shared storage; other failures are logged.
void publish_identity_best_effort(session::CoreState& state, const crypto_core::IdentityKeys& identity);

CoreResult<IdentityInfo> enable_sharing(session::CoreState& state, std::string_view user_id,
                                        std::string_view master_password, std::optional<std::string> display_name,
                                        std::optional<std::string> device_hint);
CoreResult<std::optional<IdentityInfo>> get_self_identity(session::CoreState& state);
CoreResult<IdentityInfo> rotate_self_identity(session::CoreState& state, std::string_view master_password);

// Keeps the identity files of the home vault's folder the same as the copies
// on that vault's own sync storage. Never fails: problems are logged. A
// downloaded pair is taken only when its document carries the keys its
// secret opens to under the home vault's session; a local pair with other
// keys is kept beside as "*.replaced.<ms>".
void sync_identity(session::CoreState& state, std::string_view home_vault_id,
                   const std::filesystem::path& identity_folder, const base::Uuid& vault_uuid,
                   const sync_core::RemoteStore& store);

}  // namespace safecore::api::shared_vault
