// The one place that turns a vault's sync configuration and secrets into a
// remote store. It only builds: every store connects on first use. Refreshed
// OAuth tokens go back into the vault's sealed secrets through hooks bound to
// the vault and to the unlock they were built in.
#pragma once

#include <expected>
#include <memory>
#include <string_view>

#include "base/secret.hpp"
#include "safecore/api/sync/sync_config.hpp"
#include "safecore/api/sync/sync_secrets.hpp"
#include "safecore/ffi_error.hpp"
#include "sync_core/remote_store.hpp"

namespace safecore::session {
class CoreState;
}

namespace safecore::api::sync {

using RemoteStorePtr = std::unique_ptr<sync_core::RemoteStore>;

// `vault_id` names the vault whose secrets the refresh hooks update; `state`
// must outlive the store.
std::expected<RemoteStorePtr, FfiError> open_remote_store(session::CoreState& state, const SyncConfig& config,
                                                          const SyncSecrets& secrets, std::string_view vault_id);
// On the process's state.
std::expected<RemoteStorePtr, FfiError> open_remote_store(const SyncConfig& config, const SyncSecrets& secrets,
                                                          std::string_view vault_id);

// The Dropbox store's refresh hook: the new access token into the vault's
// secrets, unless the vault was locked since `unlock_period`.
void store_refreshed_dropbox_token(session::CoreState& state, std::string_view vault_id, std::uint64_t unlock_period,
                                   const base::SecretString& token);

}  // namespace safecore::api::sync
