// Shared vaults on this device: creating one with this user as owner (its
// signed member list on the shared storage, its note under the identity
// folder and the local vault that holds its items), the local vault every
// member builds from the shared-vault key, and the listings, which read
// only local files.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/secret.hpp"
#include "base/uuid.hpp"
#include "generated/safecore/api/shared_vault/records.hpp"
#include "safecore/api/shared_vault/storage.hpp"
#include "safecore/core_result.hpp"
#include "vault_core/shared_vault/records.hpp"

namespace safecore::api::shared_vault {

// Used when a joined vault's name is blank.
inline constexpr std::string_view default_joined_vault_name = "共享保险库";

CoreResult<SharedVaultSummary> create_shared_vault(session::CoreState& state, std::string_view master_password,
                                                   std::string_view display_name);

// The local copy: its folder, keys, marker and sync settings pointing at the
// shared storage, its account entry and session. Any failure after the keys
// removes the folder and the entry again.
struct LocalSharedVault {
  std::string vault_id;
  std::string name;
  base::Uuid shared_vault_id{};
  const base::SecretKey32* shared_vault_key = nullptr;
  const api::sync::SyncConfig* sync_config = nullptr;
  const api::sync::SyncSecrets* sync_secrets = nullptr;
};
CoreResult<void> create_local_shared_vault(session::CoreState& state, const LocalSharedVault& vault);

CoreResult<std::vector<SharedVaultSummary>> list_my_shared_vaults(session::CoreState& state);
CoreResult<std::vector<MemberInfo>> list_shared_members(session::CoreState& state, std::string_view shared_vault_id);

// The role is this user's entry in the cached list when there is one, else
// the note's.
std::expected<std::vector<SharedVaultSummary>, FfiError> list_local_shared_vaults(
    const std::filesystem::path& identity_folder, const std::optional<std::string>& my_user_id);
std::expected<std::vector<MemberInfo>, FfiError> list_cached_members(const std::filesystem::path& identity_folder,
                                                                     std::string_view shared_vault_id);
std::expected<MemberInfo, FfiError> member_info(const vault_core::shared_vault::MemberEntry& entry);

// The first sync of a vault just made; a failure is logged with `what`.
void first_sync(session::CoreState& state, const std::string& vault_id, std::string_view what);

}  // namespace safecore::api::shared_vault
