/*
 * Carries the app's sync operations over the bridge and turns the answers into the app's own
 * models. The free functions at the top map records, enums and times; the methods below start a
 * bridge call and hand its answer either through `mapped`, with one of those conversions, or
 * through `passed`, where no record needs converting. The two sync runs take a longer path through
 * `recovering`, which may ask the recovery step and then make the same call a second time. The
 * service keeps only the bridge reference and that step, so results, tokens and pairings are the
 * caller's to hold.
 */
#include "apps/orbalen/services/ffi_sync_service.hpp"

#include <utility>

#include "apps/orbalen/services/service_task.hpp"
#include "generated/apps/orbalen/bridge/records/rekey.hpp"
#include "generated/apps/orbalen/bridge/records/sync.hpp"
#include "generated/apps/orbalen/bridge/records/sync_adopt.hpp"
#include "generated/apps/orbalen/bridge/zelvi_bridge_api.hpp"

namespace apps::orbalen::services {

namespace core = app_core::services;

// The task is complete from the start, so `recovering` goes straight on to report the sync's first
// failure.
core::Task<bool> no_sync_recovery() { return core::Task<bool>::ready(false); }

namespace {

// Makes no check of the value: 0 becomes the start of 1970 in UTC, shown in local time. Times
// where 0 means "never" go through `recorded_time_of` instead.
QDateTime sync_local_time(std::int64_t unix_ms) { return QDateTime::fromMSecsSinceEpoch(unix_ms); }

// Only an absent value reads as none here; a stored 0 is still a time, unlike in
// `recorded_time_of`.
std::optional<QDateTime> sync_ms_or_null(const std::optional<std::int64_t>& unix_ms) {
  if (!unix_ms) return std::nullopt;
  return sync_local_time(*unix_ms);
}

// The error table's names, as the core's status record carries them: the
// one reading of a stored code. A name this build lacks reads as none.
std::optional<core::ErrorKind> ffi_error_kind_named(const std::optional<std::string>& name) {
  // A missing name and an unknown one both end as none. The cast below carries over the number
  // alone, so both enums must keep their shared entries at the same positions: reordering one
  // would turn a stored name into another kind with no compile error.
  const auto kind = name ? base::ffi_error_kind_named(*name) : std::nullopt;
  if (!kind) return std::nullopt;
  // The kinds list the core's variants first, in tag order.
  return static_cast<core::ErrorKind>(*kind);
}

// A cause has its own `None` value, so unlike the kind above there is no optional: absent and
// unknown names both become `ErrorCause::None`.
core::ErrorCause ffi_error_cause_named(const std::optional<std::string>& name) {
  return name ? base::error_cause_named(*name).value_or(core::ErrorCause::None) : core::ErrorCause::None;
}

std::optional<core::SyncProblem> ffi_sync_problem_of(const std::optional<bridge::SyncProblemDto>& kind) {
  if (!kind) return std::nullopt;
  // There is no `default`, so a compiler that warns about unhandled enumerators can point here
  // when the bridge gains a problem.
  switch (*kind) {
    case bridge::SyncProblemDto::store_manifest_unreadable: return core::SyncProblem::StoreManifestUnreadable;
    case bridge::SyncProblemDto::clock_skewed: return core::SyncProblem::ClockSkewed;
    case bridge::SyncProblemDto::foreign_vault: return core::SyncProblem::ForeignVault;
    case bridge::SyncProblemDto::vault_rekeyed: return core::SyncProblem::VaultRekeyed;
    case bridge::SyncProblemDto::backend_unavailable: return core::SyncProblem::BackendUnavailable;
  }
  // Reached only by a value outside the cases above, which then reads as no known problem.
  return std::nullopt;
}

core::SyncWarningKind ffi_warning_kind_of(bridge::SyncWarningKindDto kind) noexcept {
  switch (kind) {
    // Leaves the switch for the shared return below, so `other` and a value not listed here give
    // the same answer.
    case bridge::SyncWarningKindDto::other: break;
    case bridge::SyncWarningKindDto::not_uploaded: return core::SyncWarningKind::NotUploaded;
    case bridge::SyncWarningKindDto::not_downloaded: return core::SyncWarningKind::NotDownloaded;
    case bridge::SyncWarningKindDto::deferred: return core::SyncWarningKind::Deferred;
    case bridge::SyncWarningKindDto::remote_folder_missing: return core::SyncWarningKind::RemoteFolderMissing;
  }
  return core::SyncWarningKind::Other;
}

// Each text with the kind at its position; a text beyond the kinds is `Other`.
std::vector<core::SyncWarning> ffi_warnings_of(const std::vector<std::string>& texts,
                                               const std::vector<bridge::SyncWarningKindDto>& kinds) {
  std::vector<core::SyncWarning> warnings;
  warnings.reserve(texts.size());
  // The texts decide the length. With three texts and two kinds, the third warning gets `Other`;
  // with one text and two kinds, the second kind is dropped. The bound is tested before
  // `kinds[at]` is read, so a shorter list of kinds is never overrun.
  for (std::size_t at = 0; at < texts.size(); ++at)
    warnings.push_back({at < kinds.size() ? ffi_warning_kind_of(kinds[at]) : core::SyncWarningKind::Other, texts[at]});
  return warnings;
}

core::DropboxTokens dropbox_tokens_of(const bridge::DropboxTokensDto& record) {
  return {record.access_token, record.refresh_token};
}

}  // namespace

// For times the core sends as plain numbers, such as a paired device's: 0 and -5 give none, while
// 1 gives one millisecond after the epoch.
std::optional<QDateTime> recorded_time_of(std::int64_t unix_ms) {
  if (unix_ms <= 0) return std::nullopt;
  return sync_local_time(unix_ms);
}

// The values are matched to the model's fields by position alone. Neighbours of one type, such as
// the last attempt and the last success, would swap without a compile error, so a field added to
// the model needs its value at the same place here.
core::SyncStatus sync_status_of(const bridge::SyncStatusDto& record) {
  // The device id is not carried: nothing in the UI reads it.
  return {record.enabled,
          record.provider,
          record.folder_path,
          record.webdav_url,
          record.webdav_username,
          record.conflict_policy,
          record.lan_cert_fingerprint,
          sync_ms_or_null(record.last_attempt_at),
          sync_ms_or_null(record.last_success_at),
          record.last_error,
          ffi_warnings_of(record.last_warnings, record.last_warning_kinds),
          static_cast<std::int64_t>(record.pending_conflicts),
          ffi_sync_problem_of(record.last_error_kind),
          record.clock_offset_minutes,
          ffi_error_kind_named(record.last_error_variant),
          ffi_error_cause_named(record.last_error_cause)};
}

// Filled by position like the status. The conflicts start as the empty braces in the middle and
// are added afterwards, since each one needs its two times converted.
core::SyncRunResult sync_run_result_of(const bridge::SyncLogDto& record) {
  core::SyncRunResult result{sync_local_time(record.started_at),
                             sync_local_time(record.finished_at),
                             record.uploaded,
                             record.downloaded,
                             record.local_trashed,
                             record.remote_trashed,
                             record.conflicts_resolved,
                             record.pending_conflicts,
                             {},
                             ffi_warnings_of(record.warnings, record.warning_kinds),
                             record.no_changes,
                             record.master_password_changed_elsewhere,
                             record.clock_offset_minutes};
  result.conflicts.reserve(record.conflicts.size());
  for (const auto& conflict : record.conflicts) {
    // The conflict's kind is not carried.
    result.conflicts.push_back({conflict.item_id, sync_local_time(conflict.local_modified_at),
                                sync_local_time(conflict.remote_modified_at), conflict.local_version,
                                conflict.remote_version});
  }
  return result;
}

// Positional too, with the host last; both starting the server and asking for its status answer
// through this mapping.
core::LanServerInfo lan_server_info_of(const bridge::LanServerInfoDto& record) {
  return {record.running, record.port, record.pairing_code, record.cert_der_b64, record.host};
}

// Makes the call at most twice. If the first answer is `Unavailable` and the recovery step says
// yes, `call` runs again and its answer is final: a second `Unavailable` goes to the caller
// without asking the step again. Any other first answer, success included, is passed on at once.
template <class Call>
core::Task<core::SyncRunResult> FfiSyncService::recovering(Call call) {
  using Outcome = bridge::Future<bridge::SyncLogDto>::Result;
  // The one place where a bridge answer becomes the app's result or error, shared by each way out
  // of the steps below.
  auto to_task = [](Outcome result) -> std::expected<core::SyncRunResult, core::ServiceError> {
    if (!result) return std::unexpected(service_error_of(result.error()));
    return sync_run_result_of(*result);
  };
  return across<core::SyncRunResult>(
      call(), [recover = recover_, call, to_task](Outcome result) mutable -> core::Task<core::SyncRunResult> {
        // The order of the tests matters: `error()` is read only on a failure, and an error that
        // carries no core error gives null, which must be ruled out before its variant is asked
        // for.
        const bool unavailable = !result && result.error().ffi_error() != nullptr &&
                                 result.error().ffi_error()->is<bridge::FfiError_Unavailable>();
        // An empty `std::function` would throw when called, so a service built without a step
        // simply reports the failure.
        if (!unavailable || !recover) return core::Task<core::SyncRunResult>::ready(to_task(std::move(result)));
        // The first failure is kept while the step runs, so that a refusal reports why the sync
        // failed.
        auto failure = std::move(result);
        return recover().then(nullptr,
                              [call, to_task, failure = std::move(failure)](
                                  core::Task<bool>::Result answer) mutable -> core::Task<core::SyncRunResult> {
                                // A step that fails counts as a no, and its own error is not
                                // reported. The failure test comes first, as the bool exists only
                                // in a successful answer.
                                if (!answer || !*answer)
                                  return core::Task<core::SyncRunResult>::ready(to_task(std::move(failure)));
                                // Goes directly to `to_task` and not through `recovering`, which
                                // is what limits the retry to one.
                                return across<core::SyncRunResult>(
                                    call(), [to_task](Outcome again) { return to_task(std::move(again)); });
                              });
      });
}

core::Task<core::SyncStatus> FfiSyncService::status() {
  return mapped<core::SyncStatus>(api_.get_sync_status(), [](bridge::SyncStatusDto r) { return sync_status_of(r); });
}

core::Task<core::SyncProgress> FfiSyncService::progress() {
  return mapped<core::SyncProgress>(api_.sync_progress(), [](bridge::SyncProgressDto r) {
    return core::SyncProgress{r.done, r.total};
  });
}

// The lambda calls through `this` and may run again after the recovery step, so the service must
// stay alive until the task has settled.
core::Task<core::SyncRunResult> FfiSyncService::sync_now() {
  return recovering([this] { return api_.sync_now(); });
}

core::Task<core::SyncRunResult> FfiSyncService::sync_now_with_decisions(const core::SyncDecisions& decisions) {
  // Copied out of the caller's reference, which may be gone by the time a retry runs; the lambda
  // keeps its own copy, so both calls send the same decisions.
  std::vector<std::pair<std::string, std::string>> pairs(decisions.begin(), decisions.end());
  return recovering([this, pairs] { return api_.sync_now_with_decisions(pairs); });
}

core::Task<void> FfiSyncService::configure_local_folder(const std::string& folder_path,
                                                        const std::optional<std::string>& conflict_policy) {
  return passed(api_.configure_local_sync(folder_path, conflict_policy));
}

// An absent password, fingerprint or policy goes on as absent; no default is filled in here.
core::Task<void> FfiSyncService::configure_web_dav(const std::string& url, const std::string& username,
                                                   const std::optional<base::SecretString>& password,
                                                   const std::optional<std::string>& cert_fingerprint,
                                                   const std::optional<std::string>& conflict_policy) {
  return passed(api_.configure_webdav_sync(url, username, password, cert_fingerprint, conflict_policy));
}

// Takes the password as a required value, unlike `configure_web_dav`, and gives no conflict
// policy.
core::Task<void> FfiSyncService::test_web_dav_connection(const std::string& url, const std::string& username,
                                                         const base::SecretString& password,
                                                         const std::optional<std::string>& cert_fingerprint) {
  return passed(api_.test_webdav_connection(url, username, password, cert_fingerprint));
}

core::Task<void> FfiSyncService::configure_dropbox(const base::SecretString& access_token,
                                                   const std::optional<base::SecretString>& refresh_token,
                                                   const std::optional<std::string>& app_folder,
                                                   const std::optional<std::string>& conflict_policy) {
  return passed(api_.configure_dropbox(access_token, refresh_token, app_folder, conflict_policy));
}

core::Task<void> FfiSyncService::disable() { return passed(api_.disable_sync()); }

core::Task<std::string> FfiSyncService::dropbox_oauth_start() { return passed(api_.dropbox_oauth_start()); }

// The tokens are only handed back: nothing here stores them, so the caller passes them to
// `configure_dropbox`. `dropbox_oauth_submit_code` answers with the same model.
core::Task<core::DropboxTokens> FfiSyncService::dropbox_oauth_wait() {
  return mapped<core::DropboxTokens>(api_.dropbox_oauth_wait(),
                                     [](bridge::DropboxTokensDto r) { return dropbox_tokens_of(r); });
}

core::Task<core::DropboxTokens> FfiSyncService::dropbox_oauth_submit_code(const base::SecretString& code,
                                                                          const std::string& state) {
  return mapped<core::DropboxTokens>(api_.dropbox_oauth_submit_code(code, state),
                                     [](bridge::DropboxTokensDto r) { return dropbox_tokens_of(r); });
}

core::Task<void> FfiSyncService::dropbox_oauth_cancel() { return passed(api_.dropbox_oauth_cancel()); }

core::Task<core::LanServerInfo> FfiSyncService::start_lan_server(const std::optional<std::string>& folder) {
  return mapped<core::LanServerInfo>(api_.start_lan_sync_server(folder),
                                     [](bridge::LanServerInfoDto r) { return lan_server_info_of(r); });
}

core::Task<void> FfiSyncService::stop_lan_server() { return passed(api_.stop_lan_sync_server()); }

core::Task<core::LanServerInfo> FfiSyncService::lan_server_status() {
  return mapped<core::LanServerInfo>(api_.lan_sync_server_status(),
                                     [](bridge::LanServerInfoDto r) { return lan_server_info_of(r); });
}

core::Task<bool> FfiSyncService::lan_pairing_open() { return passed(api_.lan_pairing_open()); }

core::Task<void> FfiSyncService::close_lan_pairing() { return passed(api_.close_lan_pairing()); }

// Device times arrive as plain numbers, so a `last_seen` of 0 becomes none and not a date in 1970.
core::Task<std::vector<core::LanPairedDevice>> FfiSyncService::lan_paired_devices() {
  return mapped<std::vector<core::LanPairedDevice>>(
      api_.lan_paired_devices(), [](std::vector<bridge::LanDeviceDto> records) {
        std::vector<core::LanPairedDevice> devices;
        devices.reserve(records.size());
        for (const auto& r : records)
          devices.push_back({r.id, r.name, recorded_time_of(r.paired_at), recorded_time_of(r.last_seen)});
        return devices;
      });
}

core::Task<bool> FfiSyncService::lan_revoke_device(const std::string& device_id) {
  return passed(api_.lan_revoke_device(device_id));
}

core::Task<std::vector<core::LanPeer>> FfiSyncService::lan_discover() {
  // The browse time (3000 ms) is fixed inside the bridge call.
  return mapped<std::vector<core::LanPeer>>(api_.lan_discover(), [](std::vector<bridge::LanPeerDto> records) {
    std::vector<core::LanPeer> peers;
    peers.reserve(records.size());
    // The fingerprint has to travel with the peer, as `lan_pair_by_code` sends it back to the
    // bridge along with the host and port.
    for (const auto& r : records) peers.push_back({r.name, r.host, r.port, r.cert_fingerprint});
    return peers;
  });
}

core::Task<core::LanPaired> FfiSyncService::lan_pair_by_code(const core::LanPeer& peer,
                                                             const base::SecretString& code) {
  // The model holds a wider port than the bridge takes, and the cast keeps the low 16 bits: the
  // port must lie within 0 to 65535, as 65537 would become 1.
  const auto port = static_cast<std::uint16_t>(peer.port);
  // The answer brings only the certificate and the token; host, port and name come from the peer.
  // It is captured by copy because the caller's reference may have ended before the answer
  // arrives.
  return mapped<core::LanPaired>(api_.lan_pair_by_code(peer.host, port, peer.fingerprint, code),
                                 [peer](bridge::LanPairedDto r) {
                                   return core::LanPaired{peer.host, peer.port, r.cert_der_b64, r.token, peer.name};
                                 });
}

// Here the caller already has the certificate and gets back just the secret, where
// `lan_pair_by_code` starts from a fingerprint and returns the certificate too. The bridge takes
// the certificate before the code, the reverse of this signature. The port range is the same as
// there.
core::Task<base::SecretString> FfiSyncService::lan_pair(const std::string& host, int port,
                                                        const base::SecretString& code,
                                                        const std::string& cert_der_b64) {
  return passed(api_.lan_pair(host, static_cast<std::uint16_t>(port), cert_der_b64, code));
}

// Takes the whole result of `lan_pair_by_code`, but the peer's name is not sent on.
core::Task<void> FfiSyncService::configure_lan_sync_paired(const core::LanPaired& paired,
                                                           const std::optional<std::string>& conflict_policy) {
  return passed(api_.configure_lan_sync_paired(paired.host, static_cast<std::uint16_t>(paired.port),
                                               paired.cert_der_b64, paired.token, conflict_policy));
}

// A push error arrives inside a successful answer, next to the number of merged items, so a caller
// must check that field as well as the task's own failure.
core::Task<core::AdoptVaultResult> FfiSyncService::adopt_remote_vault_and_merge(
    const base::SecretString& master_password) {
  return mapped<core::AdoptVaultResult>(api_.adopt_remote_vault_and_merge(master_password), [](bridge::AdoptResult r) {
    return core::AdoptVaultResult{r.merged_items, r.push_error};
  });
}

// Shares the result type with the adoption above: the carried changes fill the place of the merged
// items, and the push error is always none, as this mapping sets it so.
core::Task<core::AdoptVaultResult> FfiSyncService::rejoin_rekeyed_vault(const base::SecretString& master_password) {
  return mapped<core::AdoptVaultResult>(api_.rejoin_rekeyed_vault(master_password), [](bridge::RejoinResult r) {
    return core::AdoptVaultResult{r.carried_changes, std::nullopt};
  });
}

core::Task<void> FfiSyncService::reset_remote_index_anchor() { return passed(api_.reset_remote_index_anchor()); }

}  // namespace apps::orbalen::services
