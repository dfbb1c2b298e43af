// The membership step before every sync of a shared vault's local copy: the
// member list fetched and verified, this device's copy rebuilt when the list
// names a new key or removed when it no longer names this user, the list
// kept as the new cache, then the vault's sync.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "safecore/api/shared_vault/identity.hpp"
#include "safecore/api/sync/round.hpp"
#include "safecore/core_result.hpp"
#include "sync_core/engine/context.hpp"
#include "vault_core/shared_vault/records.hpp"

namespace safecore::session {
class CoreState;
}

namespace safecore::api::shared_vault {

// The vault's sync result; SharedVaultRemoved, with the titles of the changes
// made here that had not synced, once this user is no longer listed. Other vaults sync without a membership step.
CoreResult<sync_core::engine::SyncReport> refresh_memberships(session::CoreState& state,
                                                              const std::optional<std::string>& vault_id,
                                                              const api::sync::ConflictDecisions& decisions);

// The same for a caller that holds the vault folder's rounds.
CoreResult<sync_core::engine::SyncReport> refresh_memberships(session::CoreState& state,
                                                              const api::sync::VaultRoundHold& held,
                                                              const std::string& vault_id,
                                                              const api::sync::ConflictDecisions& decisions);

// The vault folder holds a marker; false when the data directory is unknown.
bool vault_is_shared(std::string_view vault_id);

// This user's sealed key text in the list.
std::optional<std::string> cached_wrapped_key(vault_core::shared_vault::MemberList list, std::string_view user_id);

// This device's copy of a vault the user was removed from: its folder, its
// account entry and its folder under the identity folder. The identity vault
// becomes the active vault when this one was.
CoreResult<void> forget_shared_vault_copy(session::CoreState& state, std::string_view vault_id,
                                          const vault_core::shared_vault::Marker& marker,
                                          const IdentityVault& identity);

}  // namespace safecore::api::shared_vault
