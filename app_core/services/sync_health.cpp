/*
 * Reduces a sync status to one badge state: sync_state_of tries its conditions in a fixed order
 * and the first match wins, so the order of its lines is the order of precedence. The free
 * functions accept a null status and treat it as no sync.
 */
#include "app_core/services/sync_health.hpp"

#include <algorithm>

namespace app_core::services {

namespace {

bool last_error_is(const SyncStatus* status, SyncProblem problem) noexcept {
  return status != nullptr && status->last_error && status->last_error_kind == problem;
}

}  // namespace

bool SyncStatus::is_failing() const noexcept {
  if (!enabled || !last_error) return false;
  if (!last_success_at) return true;
  // Strictly later: an attempt and a success both at 10:00 are not failing, nor is an error
  // without an attempt time.
  return last_attempt_at && *last_attempt_at > *last_success_at;
}

bool is_foreign_vault(const SyncStatus* status) noexcept { return last_error_is(status, SyncProblem::ForeignVault); }

bool is_vault_rekeyed(const SyncStatus* status) noexcept { return last_error_is(status, SyncProblem::VaultRekeyed); }

bool lan_peer_offline(const SyncStatus* status) noexcept {
  return status != nullptr && status->provider == "lan" && last_error_is(status, SyncProblem::BackendUnavailable);
}

std::optional<std::chrono::milliseconds> since_last_success(const SyncStatus* status, const QDateTime& now) {
  if (status == nullptr || !status->last_success_at) return std::nullopt;
  return std::chrono::milliseconds(std::max<std::int64_t>(0, status->last_success_at->msecsTo(now)));
}

SyncState sync_state_of(const SyncStatus* status, bool syncing) noexcept {
  if (status == nullptr || !status->enabled) return SyncState::LocalOnly;
  if (syncing) return SyncState::Syncing;
  // Has to precede the is_failing line, which would report the same status as Error. A peer that
  // has never synced falls through to Error.
  if (lan_peer_offline(status) && status->last_success_at) return SyncState::Attention;
  if (is_foreign_vault(status) || is_vault_rekeyed(status)) return SyncState::Attention;
  if (status->is_failing() || !status->last_success_at) return SyncState::Error;
  if (status->pending_conflicts >= 1) return SyncState::Attention;
  const auto& warnings = status->warnings;
  // Warnings of kind Other alone leave the state at Synced.
  if (std::any_of(warnings.begin(), warnings.end(),
                  [](const SyncWarning& w) { return w.kind != SyncWarningKind::Other; }))
    return SyncState::Attention;
  return SyncState::Synced;
}

}  // namespace app_core::services
