/*
 * Supplies the sync service a scope has by default, and the providers through which the UI reads
 * sync state. The stub keeps nothing between calls: a few reads complete at once with default
 * values, and the other operations return a refused task built by one shared helper. The status
 * provider asks whichever service the scope currently holds, so replacing the service needs no
 * change there. bind_sync_flags ties one of the flags to the unlocked state.
 */
#include "app_core/services/sync_service.hpp"

#include "app_core/services/auth_service.hpp"

namespace app_core::services {

namespace {

// T appears only in the return type and cannot be deduced, so each caller names the result type of
// the operation it refuses.
template <class T>
Task<T> sync_not_wired() {
  return refused_task<T>(sync_not_wired_message);
}

}  // namespace

// A default status has enabled false, which sync_state_of maps to LocalOnly, so the badge shows a
// vault without sync and not an error.
Task<SyncStatus> UnconfiguredSyncService::status() { return Task<SyncStatus>::ready(SyncStatus{}); }
// The default total is 0, which is below 1 and so means that no sync is running.
Task<SyncProgress> UnconfiguredSyncService::progress() { return Task<SyncProgress>::ready(SyncProgress{}); }
// Refused, because a ready default result would read as a finished run that moved nothing.
Task<SyncRunResult> UnconfiguredSyncService::sync_now() { return sync_not_wired<SyncRunResult>(); }
Task<SyncRunResult> UnconfiguredSyncService::sync_now_with_decisions(const SyncDecisions&) {
  return sync_not_wired<SyncRunResult>();
}
// The arguments are ignored and nothing is stored, so status() still answers disabled afterwards.
Task<void> UnconfiguredSyncService::configure_local_folder(const std::string&, const std::optional<std::string>&) {
  return sync_not_wired<void>();
}
Task<void> UnconfiguredSyncService::configure_web_dav(const std::string&, const std::string&,
                                                      const std::optional<base::SecretString>&,
                                                      const std::optional<std::string>&,
                                                      const std::optional<std::string>&) {
  return sync_not_wired<void>();
}
Task<void> UnconfiguredSyncService::test_web_dav_connection(const std::string&, const std::string&,
                                                            const base::SecretString&,
                                                            const std::optional<std::string>&) {
  return sync_not_wired<void>();
}
Task<void> UnconfiguredSyncService::configure_dropbox(const base::SecretString&,
                                                      const std::optional<base::SecretString>&,
                                                      const std::optional<std::string>&,
                                                      const std::optional<std::string>&) {
  return sync_not_wired<void>();
}
Task<void> UnconfiguredSyncService::disable() { return sync_not_wired<void>(); }
Task<std::string> UnconfiguredSyncService::dropbox_oauth_start() { return sync_not_wired<std::string>(); }
Task<DropboxTokens> UnconfiguredSyncService::dropbox_oauth_wait() { return sync_not_wired<DropboxTokens>(); }
Task<DropboxTokens> UnconfiguredSyncService::dropbox_oauth_submit_code(const base::SecretString&, const std::string&) {
  return sync_not_wired<DropboxTokens>();
}
// The operations below only change or end something the core would hold;
// without a core they fail like the rest, so no caller takes them as done.
Task<void> UnconfiguredSyncService::dropbox_oauth_cancel() { return sync_not_wired<void>(); }
Task<LanServerInfo> UnconfiguredSyncService::start_lan_server(const std::optional<std::string>&) {
  return sync_not_wired<LanServerInfo>();
}
Task<void> UnconfiguredSyncService::stop_lan_server() { return sync_not_wired<void>(); }
// The default info has running false, port 0 and an empty code and host, the same as a stopped
// server.
Task<LanServerInfo> UnconfiguredSyncService::lan_server_status() { return Task<LanServerInfo>::ready(LanServerInfo{}); }
// Fails although it only asks a question: the caller gets an error, not a false that would pass
// for a known closed state.
Task<bool> UnconfiguredSyncService::lan_pairing_open() { return sync_not_wired<bool>(); }
Task<void> UnconfiguredSyncService::close_lan_pairing() { return sync_not_wired<void>(); }
// An empty list is a normal answer, so a caller can show no devices without handling an error.
Task<std::vector<LanPairedDevice>> UnconfiguredSyncService::lan_paired_devices() {
  return Task<std::vector<LanPairedDevice>>::ready({});
}
Task<bool> UnconfiguredSyncService::lan_revoke_device(const std::string&) { return sync_not_wired<bool>(); }
// Fails where lan_paired_devices() answers empty, so a search that never ran is not mistaken for
// one that found no peers.
Task<std::vector<LanPeer>> UnconfiguredSyncService::lan_discover() { return sync_not_wired<std::vector<LanPeer>>(); }
Task<LanPaired> UnconfiguredSyncService::lan_pair_by_code(const LanPeer&, const base::SecretString&) {
  return sync_not_wired<LanPaired>();
}
Task<base::SecretString> UnconfiguredSyncService::lan_pair(const std::string&, int, const base::SecretString&,
                                                           const std::string&) {
  return sync_not_wired<base::SecretString>();
}
Task<void> UnconfiguredSyncService::configure_lan_sync_paired(const LanPaired&, const std::optional<std::string>&) {
  return sync_not_wired<void>();
}
Task<AdoptVaultResult> UnconfiguredSyncService::adopt_remote_vault_and_merge(const base::SecretString&) {
  return sync_not_wired<AdoptVaultResult>();
}
Task<AdoptVaultResult> UnconfiguredSyncService::rejoin_rekeyed_vault(const base::SecretString&) {
  return sync_not_wired<AdoptVaultResult>();
}
Task<void> UnconfiguredSyncService::reset_remote_index_anchor() { return sync_not_wired<void>(); }

// The callback ignores both values, so locking and unlocking each clear the flag. It holds the
// scope by reference and must not run once the scope is gone.
state::Subscription bind_sync_flags(state::Scope& scope) {
  return scope.listen(is_unlocked_provider,
                      [&scope](bool, bool) { scope.set(changing_master_password_provider, false); });
}

}  // namespace app_core::services

namespace app_core::services {

const state::ServiceProvider<SyncService> sync_service_provider("syncServiceProvider",
                                                                [](state::Watch&) -> std::shared_ptr<SyncService> {
                                                                  return std::make_shared<UnconfiguredSyncService>();
                                                                });

const state::AsyncProvider<SyncStatus, ServiceError> sync_status_provider(
    "syncStatusProvider", [](state::Watch& watch) -> Task<SyncStatus> {
      // The value is not used; watching it is what makes a vault switch read the status again.
      // Without this line the previous vault's status would stay.
      watch(current_vault_id_provider);
      auto service = watch(sync_service_provider);
      // A service that could not be built becomes a failed status. Just its message is carried
      // over into the ServiceError.
      if (!service) return Task<SyncStatus>::failed(ServiceError{service.error().message});
      return (*service)->status();
    });

const state::StateProvider<bool> changing_master_password_provider("changingMasterPasswordProvider",
                                                                   [](state::Watch&) { return false; });

// bind_sync_flags does not reset this flag, so a change of the unlocked state leaves it as it was.
const state::StateProvider<bool> adopting_vault_provider("adoptingVaultProvider", [](state::Watch&) { return false; });

const state::StateProvider<std::int64_t> master_password_changed_elsewhere_provider(
    "masterPasswordChangedElsewhereProvider", [](state::Watch&) { return std::int64_t{0}; });

}  // namespace app_core::services
