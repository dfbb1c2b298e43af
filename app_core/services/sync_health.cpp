#include "app_core/services/sync_health.hpp"

#include <algorithm>
#include <array>

namespace app_core::services {

namespace {

bool sync_health_contains(std::string_view text, std::string_view part) noexcept {
  return text.find(part) != std::string_view::npos;
}

template <std::size_t N>
bool sync_health_begins_with_any(std::string_view text, const std::array<std::string_view, N>& prefixes) noexcept {
  return std::any_of(prefixes.begin(), prefixes.end(), [text](std::string_view p) { return text.starts_with(p); });
}

}  // namespace

bool SyncStatus::is_failing() const noexcept {
  if (!enabled || !last_error) return false;
  if (!last_success_at) return true;
  return last_attempt_at && *last_attempt_at > *last_success_at;
}

bool is_foreign_vault_error(std::optional<std::string_view> error_text) noexcept {
  const auto text = error_text.value_or(std::string_view());
  return sync_health_contains(text, "foreignVault") || sync_health_contains(text, "ForeignVault") ||
         sync_health_contains(text, "another account's vault");
}

bool is_vault_rekeyed_error(std::optional<std::string_view> error_text) noexcept {
  return sync_health_contains(error_text.value_or(std::string_view()), "vault_rekeyed");
}

std::optional<SyncWarningKind> sync_warning_kind(std::string_view warning) noexcept {
  static constexpr std::array<std::string_view, 2> not_uploaded{"upload ", "incomplete:"};
  static constexpr std::array<std::string_view, 5> not_downloaded{"download ", "fetch deleted ", "apply remote delete ",
                                                                  "purge local ", "preserve "};
  static constexpr std::array<std::string_view, 1> deferred{"remote manifest changed concurrently"};
  if (sync_health_contains(warning, "无法自动创建")) return SyncWarningKind::RemoteFolderMissing;
  if (sync_health_begins_with_any(warning, not_uploaded)) return SyncWarningKind::NotUploaded;
  if (sync_health_begins_with_any(warning, not_downloaded)) return SyncWarningKind::NotDownloaded;
  if (sync_health_begins_with_any(warning, deferred)) return SyncWarningKind::Deferred;
  return std::nullopt;
}

bool lan_peer_offline(const SyncStatus* status) noexcept {
  return status != nullptr && status->provider == "lan" && status->last_error &&
         sync_health_contains(*status->last_error, "backend unavailable");
}

std::optional<std::chrono::milliseconds> since_last_success(const SyncStatus* status, const QDateTime& now) {
  if (status == nullptr || !status->last_success_at) return std::nullopt;
  return std::chrono::milliseconds(std::max<std::int64_t>(0, status->last_success_at->msecsTo(now)));
}

SyncState sync_state_of(const SyncStatus* status, bool syncing) noexcept {
  if (status == nullptr || !status->enabled) return SyncState::LocalOnly;
  if (syncing) return SyncState::Syncing;
  if (lan_peer_offline(status) && status->last_success_at) return SyncState::Attention;
  if (is_foreign_vault_error(status->last_error)) return SyncState::Attention;
  if (is_vault_rekeyed_error(status->last_error)) return SyncState::Attention;
  if (status->is_failing() || !status->last_success_at) return SyncState::Error;
  if (status->pending_conflicts >= 1) return SyncState::Attention;
  const auto& warnings = status->warnings;
  if (std::any_of(warnings.begin(), warnings.end(), [](const std::string& w) { return sync_warning_kind(w); }))
    return SyncState::Attention;
  return SyncState::Synced;
}

}  // namespace app_core::services
