// What the sync page's health and last-run cards say, apart from their
// widgets: the fix that fits a sync error, the card's tone, title, text and
// button, and the last run's warning rows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QDateTime>

#include "app_core/services/sync_health.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"

namespace vault_ui::settings {

enum class SyncFix : std::uint8_t { Retry, Adopt, Reconnect, Reindex, Upgrade, Contact };

// The remote rejected this device's sign-in: the core's cause for it, or
// refused credentials where the provider has an account of its own.
bool is_sync_auth_failure(std::optional<app_core::services::ErrorKind> kind, app_core::services::ErrorCause cause,
                          std::optional<std::string_view> provider) noexcept;
// The fix of a failure that is no recovery: first match wins, by the kind
// and cause the core recorded for the last error (none: no error, or one
// recorded without them). The merge and the rejoin are offered by the
// status's problem kind (the health card), never here.
SyncFix sync_fix_for(std::optional<app_core::services::ErrorKind> kind, app_core::services::ErrorCause cause,
                     std::optional<std::string_view> provider) noexcept;

enum class HealthTone : std::uint8_t { Muted, Accent, Danger, Warning, Success };

struct SyncHealthButton {
  std::optional<SyncFix> fix{};  // none: "Sync now"
  std::string label;
  std::string icon;  // design-system icon name
  bool primary = false;
  bool under_text = false;  // else at the card's right end
};

struct SyncHealthCardModel {
  app_core::services::SyncState state = app_core::services::SyncState::LocalOnly;
  HealthTone tone = HealthTone::Muted;
  std::string title;
  std::string text;  // empty: no text line
  bool rekeyed = false;
  bool foreign = false;
  std::optional<SyncHealthButton> button;  // only while sync is enabled
  bool retry_link = false;                 // under the text, beside a "Contact us" fix
};

SyncHealthCardModel sync_health_card_model(const app_core::services::SyncStatus* status, bool busy,
                                           const app_core::l10n::AppLocalizations& texts, const QDateTime& now);

// "Last succeeded …" after an error text: one blank after closing
// punctuation, else the UI language's full stop.
std::string append_last_succeeded(std::string text, std::string_view label,
                                  const app_core::l10n::AppLocalizations& texts);

// One row per known warning kind, in order of first appearance.
std::vector<std::string> last_run_warning_rows(const std::vector<app_core::services::SyncWarning>& warnings,
                                               const app_core::l10n::AppLocalizations& texts);

struct LastRunStat {
  std::string label;
  std::int64_t value = 0;
  bool warning = false;
};
std::vector<LastRunStat> last_run_stats(const app_core::services::SyncRunResult& run,
                                        const app_core::l10n::AppLocalizations& texts);

}  // namespace vault_ui::settings
