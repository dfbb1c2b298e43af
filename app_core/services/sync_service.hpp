// The UI's single entry to the core's synchronisation of the active vault:
// the sync models every sync screen reads, the service contract with its
// stub (which stands until the bindings replace it), and the providers.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QDateTime>

#include "app_core/services/vault_info_service.hpp"
#include "app_core/services/vault_service.hpp"
#include "app_core/state/providers.hpp"
#include "app_core/state/scope.hpp"
#include "base/secret.hpp"

namespace app_core::services {

// What a sync warning means for the user, as the core made it; the text is
// for the log and the details.
enum class SyncWarningKind : std::uint8_t { NotUploaded, NotDownloaded, Deferred, RemoteFolderMissing, Other };

struct SyncWarning {
  SyncWarningKind kind = SyncWarningKind::Other;
  std::string text;
  friend bool operator==(const SyncWarning&, const SyncWarning&) = default;
};

// The sync state of the active vault. Times are local date-times.
struct SyncStatus {
  bool enabled = false;
  std::optional<std::string> provider{};  // "local_folder", "webdav", "dropbox", "icloud", "lan", "lan_share"
  std::optional<std::string> folder_path{};
  std::optional<std::string> webdav_url{};
  std::optional<std::string> webdav_username{};
  std::optional<std::string> conflict_policy{};  // passed back unchanged on every reconfiguration
  std::optional<std::string> lan_peer_fingerprint{};
  std::optional<QDateTime> last_attempt_at{};
  std::optional<QDateTime> last_success_at{};
  std::optional<std::string> last_error{};
  std::vector<SyncWarning> warnings{};
  std::int64_t pending_conflicts = 0;
  std::optional<SyncProblem> last_error_kind{};  // the kind of `last_error`, where it has one
  // Minutes this computer's clock was ahead of the sync server's (negative:
  // behind) at the last success, when off by more than a few minutes.
  std::optional<std::int64_t> clock_offset_minutes{};
  // The last error's kind and cause, as the core recorded them: what the
  // status card offers is chosen by these, never by `last_error`'s words.
  std::optional<ErrorKind> last_error_variant{};
  ErrorCause last_error_cause = ErrorCause::None;

  // Configured, with an error, and no success since the last attempt.
  bool is_failing() const noexcept;
  friend bool operator==(const SyncStatus&, const SyncStatus&) = default;
};

struct PendingConflict {
  std::string item_id;
  QDateTime local_updated_at;
  QDateTime remote_updated_at;
  std::int64_t local_version = 0;
  std::int64_t remote_version = 0;
  friend bool operator==(const PendingConflict&, const PendingConflict&) = default;
};

struct SyncRunResult {
  QDateTime started_at;
  QDateTime finished_at;
  std::int64_t uploaded = 0;
  std::int64_t downloaded = 0;
  std::int64_t local_trashed = 0;
  std::int64_t remote_trashed = 0;
  std::int64_t conflicts_resolved = 0;
  std::int64_t pending_conflicts = 0;
  std::vector<PendingConflict> conflicts{};
  std::vector<SyncWarning> warnings{};
  bool no_changes = false;
  bool master_password_changed_elsewhere = false;
  std::optional<std::int64_t> clock_offset_minutes{};  // as in SyncStatus, for this run

  std::int64_t elapsed_ms() const { return started_at.msecsTo(finished_at); }
  friend bool operator==(const SyncRunResult&, const SyncRunResult&) = default;
};

struct SyncProgress {
  std::int64_t done = 0;
  std::int64_t total = 0;  // below 1: no sync is running
  friend bool operator==(const SyncProgress&, const SyncProgress&) = default;
};

struct DropboxTokens {
  base::SecretString access_token;
  std::optional<base::SecretString> refresh_token;
};

struct LanServerInfo {
  bool running = false;
  int port = 0;
  base::SecretString code;  // the six-digit pairing code
  std::string cert_der_b64;
  std::string host;  // empty without a usable local network address
};

struct LanPeer {
  std::string name;
  std::string host;
  int port = 0;
  std::string fingerprint;
  friend bool operator==(const LanPeer&, const LanPeer&) = default;
};

struct LanPaired {
  std::string host;
  int port = 0;
  std::string cert_der_b64;
  base::SecretString token;
  std::string name;
};

struct LanPairedDevice {
  std::string id;
  std::string name;  // empty: shown as unnamed
  std::optional<QDateTime> paired_at{};
  std::optional<QDateTime> last_seen_at{};
  friend bool operator==(const LanPairedDevice&, const LanPairedDevice&) = default;
};

struct AdoptVaultResult {
  std::int64_t item_count = 0;
  std::optional<std::string> push_error{};  // the next sync catches up
  friend bool operator==(const AdoptVaultResult&, const AdoptVaultResult&) = default;
};

// Item id → "local" or "remote"; sent in the map's order.
using SyncDecisions = std::map<std::string, std::string>;

class SyncService {
 public:
  virtual ~SyncService() = default;

  virtual Task<SyncStatus> status() = 0;
  virtual Task<SyncProgress> progress() = 0;
  virtual Task<SyncRunResult> sync_now() = 0;
  virtual Task<SyncRunResult> sync_now_with_decisions(const SyncDecisions& decisions) = 0;
  virtual Task<void> configure_local_folder(const std::string& folder_path,
                                            const std::optional<std::string>& conflict_policy) = 0;
  virtual Task<void> configure_web_dav(const std::string& url, const std::string& username,
                                       const std::optional<base::SecretString>& password,
                                       const std::optional<std::string>& cert_fingerprint,
                                       const std::optional<std::string>& conflict_policy) = 0;
  virtual Task<void> test_web_dav_connection(const std::string& url, const std::string& username,
                                             const base::SecretString& password,
                                             const std::optional<std::string>& cert_fingerprint) = 0;
  virtual Task<void> configure_dropbox(const base::SecretString& access_token,
                                       const std::optional<base::SecretString>& refresh_token,
                                       const std::optional<std::string>& app_folder,
                                       const std::optional<std::string>& conflict_policy) = 0;
  virtual Task<void> disable() = 0;
  virtual Task<std::string> dropbox_oauth_start() = 0;
  virtual Task<DropboxTokens> dropbox_oauth_wait() = 0;
  virtual Task<DropboxTokens> dropbox_oauth_submit_code(const base::SecretString& code, const std::string& state) = 0;
  virtual Task<void> dropbox_oauth_cancel() = 0;
  virtual Task<LanServerInfo> start_lan_server(const std::optional<std::string>& folder) = 0;
  virtual Task<void> stop_lan_server() = 0;
  virtual Task<LanServerInfo> lan_server_status() = 0;
  virtual Task<bool> lan_pairing_open() = 0;
  virtual Task<void> close_lan_pairing() = 0;
  virtual Task<std::vector<LanPairedDevice>> lan_paired_devices() = 0;
  virtual Task<bool> lan_revoke_device(const std::string& device_id) = 0;
  virtual Task<std::vector<LanPeer>> lan_discover() = 0;
  virtual Task<LanPaired> lan_pair_by_code(const LanPeer& peer, const base::SecretString& code) = 0;
  virtual Task<base::SecretString> lan_pair(const std::string& host, int port, const base::SecretString& code,
                                            const std::string& cert_der_b64) = 0;
  virtual Task<void> configure_lan_sync_paired(const LanPaired& paired,
                                               const std::optional<std::string>& conflict_policy) = 0;
  virtual Task<AdoptVaultResult> adopt_remote_vault_and_merge(const base::SecretString& master_password) = 0;
  virtual Task<AdoptVaultResult> rejoin_rekeyed_vault(const base::SecretString& master_password) = 0;
  virtual Task<void> reset_remote_index_anchor() = 0;
};

inline constexpr std::string_view sync_not_wired_message = "SyncService not wired to FFI";

// Stands until the bindings run: the four reads answer "nothing
// configured"; everything else fails with sync_not_wired_message.
class UnconfiguredSyncService : public SyncService {
 public:
  Task<SyncStatus> status() override;
  Task<SyncProgress> progress() override;
  Task<SyncRunResult> sync_now() override;
  Task<SyncRunResult> sync_now_with_decisions(const SyncDecisions& decisions) override;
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
  Task<DropboxTokens> dropbox_oauth_wait() override;
  Task<DropboxTokens> dropbox_oauth_submit_code(const base::SecretString& code, const std::string& state) override;
  Task<void> dropbox_oauth_cancel() override;
  Task<LanServerInfo> start_lan_server(const std::optional<std::string>& folder) override;
  Task<void> stop_lan_server() override;
  Task<LanServerInfo> lan_server_status() override;
  Task<bool> lan_pairing_open() override;
  Task<void> close_lan_pairing() override;
  Task<std::vector<LanPairedDevice>> lan_paired_devices() override;
  Task<bool> lan_revoke_device(const std::string& device_id) override;
  Task<std::vector<LanPeer>> lan_discover() override;
  Task<LanPaired> lan_pair_by_code(const LanPeer& peer, const base::SecretString& code) override;
  Task<base::SecretString> lan_pair(const std::string& host, int port, const base::SecretString& code,
                                    const std::string& cert_der_b64) override;
  Task<void> configure_lan_sync_paired(const LanPaired& paired,
                                       const std::optional<std::string>& conflict_policy) override;
  Task<AdoptVaultResult> adopt_remote_vault_and_merge(const base::SecretString& master_password) override;
  Task<AdoptVaultResult> rejoin_rekeyed_vault(const base::SecretString& master_password) override;
  Task<void> reset_remote_index_anchor() override;
};

extern const state::ServiceProvider<SyncService> sync_service_provider;

// The active vault's status, read again whenever the vault or the service
// changes and whenever a run or a sync screen invalidates it.
extern const state::AsyncProvider<SyncStatus, ServiceError> sync_status_provider;

// Set while the master password is being changed; back to false whenever
// the unlocked state changes (bind_sync_flags).
extern const state::StateProvider<bool> changing_master_password_provider;
extern const state::StateProvider<bool> adopting_vault_provider;
extern const state::StateProvider<std::int64_t> master_password_changed_elsewhere_provider;

// Resets the master-password flag on every change of the unlocked state.
// Keep the subscription for the scope's life.
state::Subscription bind_sync_flags(state::Scope& scope);

}  // namespace app_core::services
