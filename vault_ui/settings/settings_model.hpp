// What the settings list shows, apart from its widgets: the groups and rows
// for the current values (which rows are present, their values, subtitles
// and accessible labels), the sync summary, the quick-panel subtitle, the
// account line, and the options of the picker sheets and the command-line
// dialog. Everything here is a function of its inputs.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QDateTime>

#include "app_core/services/biometric_service.hpp"
#include "app_core/services/preferences_service.hpp"
#include "app_core/services/sync_service.hpp"
#include "app_core/services/vault_info_service.hpp"
#include "app_core/state/providers.hpp"
#include "design_system/icons/zelvi_icons.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"
#include "vault_ui/auth/auth_frame.hpp"

namespace vault_ui::settings {

inline constexpr int settings_content_max_width = 720;

enum class RowId : std::uint8_t {
  change_master_password,
  biometric,
  master_check_in,
  auto_lock,
  lock_now,
  sync,
  import_export,
  trash,
  archived,
  shared_vaults,
  auto_clear,
  clear_clipboard,
  cli,
  ai,
  browser_extensions,
  launch_at_login,
  hotkey,
  shortcuts,
  theme,
  language,
  about,
  feedback,
  error_reports,
  tour,
  recommend,
};

struct SettingsRow {
  RowId id = RowId::change_master_password;
  design_system::ZelviIcons icon = design_system::ZelviIcons::lock;
  std::string title;
  std::optional<std::string> sub;
  std::optional<std::string> value;
  std::optional<bool> toggle;  // present: the row carries a switch
  bool chevron = false;
  bool highlight = false;
  friend bool operator==(const SettingsRow&, const SettingsRow&) = default;
};

struct SettingsGroup {
  std::string title;
  std::vector<SettingsRow> rows;
};

// The row's one accessible node: title, value and subtitle (those present) joined by ",".
std::string row_accessible_label(const SettingsRow& row);
// In the narrow layout a row with both a subtitle and a value shows the
// subtitle on its own line under the whole row.
bool subtitle_under_row(const SettingsRow& row, bool narrow) noexcept;

struct HotkeyLabels {
  std::optional<std::string> registered;
  std::optional<std::string> wanted;
  std::optional<std::string> shared_with;
};

struct SettingsInputs {
  const app_core::l10n::AppLocalizations* texts = nullptr;
  auth::BiometricMethod method = auth::BiometricMethod::Fingerprint;
  std::optional<app_core::services::BiometricCapability> capability;  // none while loading or unreadable
  app_core::services::MasterPasswordInterval interval = app_core::services::MasterPasswordInterval::Never;
  app_core::services::AutoLockTimeout auto_lock = app_core::services::AutoLockTimeout::FiveMinutes;
  std::int64_t clipboard_seconds = 30;
  bool sensitive_clipboard = false;
  std::optional<bool> launch_at_login;
  app_core::services::HotkeyChoice hotkey = app_core::services::HotkeyChoice::Auto;
  HotkeyLabels hotkey_labels;
  app_core::services::ThemeMode theme = app_core::services::ThemeMode::System;
  app_core::services::AppLocale locale = app_core::services::AppLocale::Zh;
  std::string sync_sub;
  std::optional<std::string> pending_update;
  std::optional<std::string> version;  // none until known
  bool crash_reports = false;
  // False in a build without the maker's service (no reports go anywhere).
  bool report_service = true;
  bool narrow = false;
};

std::vector<SettingsGroup> settings_groups(const SettingsInputs& in);

// The biometric name of this device's check ("Fingerprint", "System authentication").
std::string biometric_name(const app_core::l10n::AppLocalizations& texts, auth::BiometricMethod method);
// `message` built around `name`, as bioText leaves it: without the spaces
// around a name that has no Latin letters.
std::string with_biometric_name(std::string message, const std::string& name);
std::string biometric_row_title(const app_core::l10n::AppLocalizations& texts, auth::BiometricMethod method,
                                const std::optional<app_core::services::BiometricCapability>& capability);
std::string biometric_row_sub(const app_core::l10n::AppLocalizations& texts, auth::BiometricMethod method);
std::string biometric_unavailable_toast(const app_core::l10n::AppLocalizations& texts);
std::string biometric_not_enrolled_toast(const app_core::l10n::AppLocalizations& texts, auth::BiometricMethod method);

// "Off", or the number and " sec".
std::string clipboard_value(const app_core::l10n::AppLocalizations& texts, std::int64_t seconds);
// "New version available" while an update is pending, else "v " and the version.
std::string about_value(const app_core::l10n::AppLocalizations& texts, const std::optional<std::string>& pending,
                        const std::optional<std::string>& version);
std::string theme_label(const app_core::l10n::AppLocalizations& texts, app_core::services::ThemeMode mode);
std::string_view locale_label(app_core::services::AppLocale locale) noexcept;

// The subtitle of "Sync settings".
std::string provider_label(const app_core::l10n::AppLocalizations& texts, const std::optional<std::string>& backend);
std::string sync_row_sub(
    const app_core::l10n::AppLocalizations& texts,
    const app_core::state::AsyncValue<app_core::services::SyncStatus, app_core::services::ServiceError>& status,
    const QDateTime& now);

// The subtitle of "Quick panel shortcut"; none when it gives none.
std::optional<std::string> hotkey_effective_sub(const app_core::l10n::AppLocalizations& texts,
                                                app_core::services::HotkeyChoice choice, const HotkeyLabels& labels);

using VaultInfoValue = app_core::state::AsyncValue<app_core::services::VaultInfo, app_core::services::ServiceError>;
std::string account_title(const app_core::l10n::AppLocalizations& texts, const VaultInfoValue& info);
std::string account_line(const app_core::l10n::AppLocalizations& texts, const VaultInfoValue& info,
                         std::int64_t active_items);
std::optional<std::string> account_tooltip(const app_core::l10n::AppLocalizations& texts, const VaultInfoValue& info);

// One option of a picker sheet.
template <class V>
struct PickerOption {
  V value;
  std::string label;
  std::optional<std::string> sub;
  bool selected = false;
};

std::vector<PickerOption<app_core::services::ThemeMode>> theme_options(const app_core::l10n::AppLocalizations& texts,
                                                                       app_core::services::ThemeMode current);
std::vector<PickerOption<app_core::services::AppLocale>> locale_options(app_core::services::AppLocale current);
std::vector<PickerOption<app_core::services::HotkeyChoice>> hotkey_picker_options(
    const app_core::l10n::AppLocalizations& texts, app_core::services::HotkeyChoice current);
std::vector<PickerOption<std::int64_t>> clipboard_options(const app_core::l10n::AppLocalizations& texts,
                                                          std::int64_t current);
std::vector<PickerOption<app_core::services::AutoLockTimeout>> auto_lock_options(
    const app_core::l10n::AppLocalizations& texts, app_core::services::AutoLockTimeout current);
std::vector<PickerOption<app_core::services::MasterPasswordInterval>> interval_options(
    const app_core::l10n::AppLocalizations& texts, app_core::services::MasterPasswordInterval current);

// The command-line dialog's texts; `cli_path` is the program found beside the app, if any.
struct CliStep {
  std::string number;
  std::string text;
  std::string box;  // exactly what its copy button copies
};
struct CliDialogText {
  std::string title;
  std::string intro;
  std::vector<CliStep> steps;
  std::string note;
  std::string done;
};
CliDialogText cli_dialog_text(const app_core::l10n::AppLocalizations& texts,
                              const std::optional<std::string>& cli_path);

}  // namespace vault_ui::settings
