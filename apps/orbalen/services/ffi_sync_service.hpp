// Sync over the core: each operation one core call, the bridge's transfer
// records turned into the app's sync models; core failures pass on as
// their text form, apart from the recovery step on `Unavailable`.
#pragma once

#include <functional>

#include "app_core/services/sync_service.hpp"

namespace apps::orbalen::bridge {
class ZelviBridgeApi;
struct SyncLogDto;
struct SyncStatusDto;
struct LanServerInfoDto;
}  // namespace apps::orbalen::bridge

namespace apps::orbalen::services {

// Asked, when a sync fails with `Unavailable`, whether the sync location
// can be brought back (true: the same call is made once more).
using SyncRecoveryStep = std::function<app_core::services::Task<bool>()>;
// This platform cannot bring a sync location back: answers no at once.
app_core::services::Task<bool> no_sync_recovery();

// The record mappings, for the tests and the screens that read records.
app_core::services::SyncStatus sync_status_of(const bridge::SyncStatusDto& record);
app_core::services::SyncRunResult sync_run_result_of(const bridge::SyncLogDto& record);
app_core::services::LanServerInfo lan_server_info_of(const bridge::LanServerInfoDto& record);
// A local date-time of a core time; none when the core recorded none (0 or less).
std::optional<QDateTime> recorded_time_of(std::int64_t unix_ms);

class FfiSyncService final : public app_core::services::SyncService {
 public:
  template <class T>
  using Task = app_core::services::Task<T>;
  using SyncStatus = app_core::services::SyncStatus;
  using SyncRunResult = app_core::services::SyncRunResult;
  using LanServerInfo = app_core::services::LanServerInfo;

  explicit FfiSyncService(bridge::ZelviBridgeApi& api, SyncRecoveryStep recover = no_sync_recovery)
      : api_(api), recover_(std::move(recover)) {}

  Task<SyncStatus> status() override;
  Task<app_core::services::SyncProgress> progress() override;
  Task<SyncRunResult> sync_now() override;
  Task<SyncRunResult> sync_now_with_decisions(const app_core::services::SyncDecisions& decisions) override;
  Task<void> configure_local_folder(const std::string& folder_path,
                                    const std::optional<std::string>& conflict_policy) override;
  Task<void> configure_web_dav(const std::string& url, const std::string& username,
                               const std::optional<base::SecretString>& password,
                               const std::optional<std::string>& cert_fingerprint,
                               const std::optional<std::string>& conflict_policy) override;
  Task<void> test_web_dav_connection(const std::string& url, const std::string& username,
                                     const base::SecretString& password,
                                     const std::optional<std::string>& cert_fingerprint) override;
  Task<void> configure_dropbox(const base::SecretString& access_token,
                               const std::optional<base::SecretString>& refresh_token,
                               const std::optional<std::string>& app_folder,
                               const std::optional<std::string>& conflict_policy) override;
  Task<void> disable() override;
  Task<std::string> dropbox_oauth_start() override;
  Task<app_core::services::DropboxTokens> dropbox_oauth_wait() override;
  Task<app_core::services::DropboxTokens> dropbox_oauth_submit_code(const base::SecretString& code,
                                                                    const std::string& state) override;
  Task<void> dropbox_oauth_cancel() override;
  Task<LanServerInfo> start_lan_server(const std::optional<std::string>& folder) override;
  Task<void> stop_lan_server() override;
  Task<LanServerInfo> lan_server_status() override;
  Task<bool> lan_pairing_open() override;
  Task<void> close_lan_pairing() override;
  Task<std::vector<app_core::services::LanPairedDevice>> lan_paired_devices() override;
  Task<bool> lan_revoke_device(const std::string& device_id) override;
  Task<std::vector<app_core::services::LanPeer>> lan_discover() override;
  Task<app_core::services::LanPaired> lan_pair_by_code(const app_core::services::LanPeer& peer,
                                                       const base::SecretString& code) override;
  Task<base::SecretString> lan_pair(const std::string& host, int port, const base::SecretString& code,
                                    const std::string& cert_der_b64) override;
  Task<void> configure_lan_sync_paired(const app_core::services::LanPaired& paired,
                                       const std::optional<std::string>& conflict_policy) override;
  Task<app_core::services::AdoptVaultResult> adopt_remote_vault_and_merge(
      const base::SecretString& master_password) override;
  Task<app_core::services::AdoptVaultResult> rejoin_rekeyed_vault(const base::SecretString& master_password) override;
  Task<void> reset_remote_index_anchor() override;

 private:
  // A sync call; on `Unavailable` the recovery step decides on one more.
  template <class Call>
  Task<SyncRunResult> recovering(Call call);

  bridge::ZelviBridgeApi& api_;
  SyncRecoveryStep recover_;
};

}  // namespace apps::orbalen::services
