/*
 * Brackets a key rotation with sync, over the same listing of synced vaults each time.
 * sync_vaults_first runs before the keys change and stops at the first personal vault that fails;
 * publish_rotated_vaults runs after the commit, when there is no turning back, so it gathers
 * failures as warnings and goes on. Shared vaults are synced beforehand but neither recorded nor
 * published, since their keys stay.
 */
#include "safecore/api/rotation/sync_first.hpp"

#include <utility>

#include "safecore/account_store/vault_folders.hpp"
#include "safecore/api/rekey/rotation.hpp"
#include "safecore/api/sync/provider_state.hpp"
#include "safecore/api/sync/remote_store_factory.hpp"
#include "safecore/api/sync/round.hpp"
#include "safecore/api/sync/sync_config.hpp"
#include "safecore/api/sync/sync_now.hpp"
#include "safecore/api/sync/sync_secrets.hpp"
#include "safecore/data_dir.hpp"
#include "safecore/session/state.hpp"
#include "sync_core/keyset_bundle.hpp"
#include "vault_core/records/vault_doc.hpp"

namespace safecore::api::rotation {

namespace fs = std::filesystem;

namespace {

CoreFailure rekey_needs_sync(std::string_view vault_id, const CoreFailure& cause) {
  // An abort is passed through as it is, so the caller can still tell it from a sync that failed.
  if (cause.is_aborted()) return cause;
  return FfiError(FfiError::Unavailable{"rekey_needs_sync: " + std::string(vault_id) + ": " + cause.describe()})
      .with_cause(base::ErrorCause::RekeyNeedsSync);
}

// The rotation time of the bundle now on the vault's remote.
CoreResult<std::optional<std::int64_t>> remote_rekeyed_at(session::CoreState& state, const std::string& vault_id) {
  auto folder = vault_dir(vault_id);
  if (!folder) return std::unexpected(std::move(folder.error()));
  auto remote = api::sync::open_configured_remote(state, vault_id, *folder);
  if (!remote) return std::unexpected(std::move(remote.error()));
  auto bundle = sync_core::fetch_keyset_bundle(*remote->store, remote->vault_uuid, remote->vault_uuid);
  if (bundle) return bundle->rekeyed_at;
  // A remote without a bundle is a normal answer, given as success with no time; other fetch
  // errors fail the call.
  if (bundle.error().template get_if<sync_core::SyncError::RemoteNotFound>()) return std::optional<std::int64_t>();
  return std::unexpected(api::sync::vault_error_from_sync(std::move(bundle.error())));
}

// The vault id doubles as the folder name under the data directory.
bool is_shared(const fs::path& data_dir, const std::string& vault_id) {
  return account_store::folder_holds(data_dir / vault_id, account_store::shared_vault_marker);
}

}  // namespace

CoreResult<std::vector<RemoteRekeyedAt>> sync_vaults_first(session::CoreState& state, const fs::path& data_dir) {
  std::vector<RemoteRekeyedAt> seen;
  for (const std::string& id : api::rekey::list_synced_vaults(data_dir)) {
    // Run before the shared test, so a shared vault is synced too and only its outcome is dropped.
    auto synced = api::sync::sync_now_with_decisions(state, id, {});
    if (is_shared(data_dir, id)) continue;
    if (!synced) return std::unexpected(rekey_needs_sync(id, synced.error()));
    // Asked after the sync, so the time noted is that of the bundle the remote holds once this
    // device is up to date.
    auto rekeyed_at = remote_rekeyed_at(state, id);
    if (!rekeyed_at) return std::unexpected(rekey_needs_sync(id, rekeyed_at.error()));
    seen.push_back({id, *rekeyed_at});
  }
  return seen;
}

std::vector<std::string> publish_rotated_vaults(session::CoreState& state, const fs::path& data_dir,
                                                std::int64_t rekeyed_at) {
  std::vector<std::string> warnings;
  for (const std::string& id : api::rekey::list_synced_vaults(data_dir)) {
    if (is_shared(data_dir, id)) continue;
    // A failure adds a warning and the loop moves on, so one unreachable remote does not keep the
    // other vaults from publishing.
    if (auto published = api::sync::publish_rekey_and_sync(state, id, rekeyed_at); !published)
      warnings.push_back(id + ": " + published.error().describe());
  }
  return warnings;
}

}  // namespace safecore::api::rotation
