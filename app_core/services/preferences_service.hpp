// The UI's one typed front to its settings and remembered facts: every
// value under its fixed key in the preferences store, with the key's
// default when absent (or of another type). Getters read the store's
// memory; setters complete when the store has written the change.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_core/services/preferences_store.hpp"
#include "base/time.hpp"

namespace app_core::services {

enum class AutoLockTimeout : std::uint8_t {
  Immediate,
  OneMinute,
  FiveMinutes,
  FifteenMinutes,
  ThirtyMinutes,
  OneHour,
  Never
};
enum class MasterPasswordInterval : std::uint8_t { Week, TwoWeeks, Month, Never };
enum class HotkeyChoice : std::uint8_t {
  Auto,
  OptCmdBackslash,
  CmdShiftSpace,
  CmdShiftBackslash,
  CtrlOptBackslash,
  CtrlOptCmdO,
  OptShiftSpace,
  CtrlOptCmdBackslash
};
enum class AppLocale : std::uint8_t { Zh, En };
enum class ThemeMode : std::uint8_t { System, Light, Dark };
enum class ExtensionSetupStatus : std::uint8_t { Ok, CliNotFound, Failed };
enum class HostPlatform : std::uint8_t { Windows, MacOs, Linux };

// The stored texts ("fiveMinutes", "week", "system").
std::string_view name_of(AutoLockTimeout value) noexcept;
std::string_view name_of(MasterPasswordInterval value) noexcept;
std::string_view name_of(ThemeMode value) noexcept;
AutoLockTimeout parse_auto_lock_timeout(std::optional<std::string_view> text) noexcept;
MasterPasswordInterval parse_master_password_interval(std::optional<std::string_view> text) noexcept;
ThemeMode parse_theme_mode(std::optional<std::string_view> text) noexcept;

// The hotkey codes ("opt-cmd-backslash") and the key labels of this
// platform (empty for Auto, whose label is localised).
std::string_view hotkey_code(HotkeyChoice choice) noexcept;
std::string_view hotkey_glyph(HotkeyChoice choice) noexcept;
HotkeyChoice hotkey_from_code(std::optional<std::string_view> code) noexcept;
// Every choice in declaration order; on Windows without OptCmdBackslash,
// whose keys equal CtrlOptBackslash's there. This build offers the
// Windows answer (hotkey_options).
std::vector<HotkeyChoice> hotkey_options_for(HostPlatform platform);
inline std::vector<HotkeyChoice> hotkey_options() { return hotkey_options_for(HostPlatform::Windows); }

// Due when `now` is not before the last master-password unlock plus the
// interval's whole days; Never is never due.
bool master_password_due(MasterPasswordInterval interval, base::WallTime last, base::WallTime now) noexcept;

// The system's preferred UI languages, first preferred first ("zh-TW").
using PreferredLanguages = std::function<std::vector<std::string>()>;
// QLocale::uiLanguages().
std::vector<std::string> system_ui_languages();

class PreferencesService {
 public:
  explicit PreferencesService(std::shared_ptr<PreferencesStore> store,
                              PreferredLanguages languages = system_ui_languages);

  PreferencesStore& store() noexcept { return *store_; }

  std::string active_vault_id() const;
  Task<void> set_active_vault_id(const std::string& id);
  bool intro_seen() const;
  Task<void> set_intro_seen();
  std::int64_t unlock_count() const;
  Task<void> bump_unlock_count();
  std::int64_t master_unlock_count() const;
  Task<void> bump_master_unlock_count();
  // The stored language; on first read (none stored) decided and stored.
  AppLocale locale();
  Task<void> set_locale(AppLocale locale);
  ThemeMode theme_mode() const;
  Task<void> set_theme_mode(ThemeMode mode);
  AutoLockTimeout auto_lock_timeout() const;
  Task<void> set_auto_lock_timeout(AutoLockTimeout timeout);
  std::int64_t clipboard_clear_seconds() const;
  Task<void> set_clipboard_clear_seconds(std::int64_t seconds);
  MasterPasswordInterval master_password_interval() const;
  Task<void> set_master_password_interval(MasterPasswordInterval interval);
  std::optional<base::WallTime> last_master_password_at() const;
  Task<void> set_last_master_password_at(base::WallTime at);
  bool master_password_changed_elsewhere() const;
  // False removes the key.
  Task<void> set_master_password_changed_elsewhere(bool changed);
  HotkeyChoice hotkey_choice() const;
  std::optional<std::string> hotkey_choice_raw() const;
  Task<void> set_hotkey_choice(HotkeyChoice choice);
  bool hotkey_change_notice_shown() const;
  Task<void> set_hotkey_change_notice_shown();
  std::optional<std::string> hotkey_notice_shown_for() const;
  Task<void> set_hotkey_notice_shown_for(const std::string& label);
  bool hibp_enabled() const;
  Task<void> set_hibp_enabled(bool enabled);
  bool hibp_explainer_shown() const;
  Task<void> set_hibp_explainer_shown(bool shown);
  bool ai_entry_seen() const;
  Task<void> set_ai_entry_seen();
  bool ai_intro_dismissed() const;
  Task<void> set_ai_intro_dismissed();
  bool ai_hint_dismissed() const;
  Task<void> set_ai_hint_dismissed();
  bool get_started_dismissed() const;
  Task<void> set_get_started_dismissed();
  bool tour_home_seen() const;
  Task<void> set_tour_home_seen(bool seen);
  bool tour_ai_seen() const;
  Task<void> set_tour_ai_seen(bool seen);
  bool notify_nudge_dismissed() const;
  Task<void> set_notify_nudge_dismissed(bool dismissed);
  std::int64_t biometric_nudge_at() const;
  Task<void> set_biometric_nudge_at(std::int64_t at_ms);
  bool biometric_nudge_never() const;
  Task<void> set_biometric_nudge_never();
  std::optional<std::string> enjoy_asked_major() const;
  std::int64_t enjoy_asked_at() const;
  Task<void> set_enjoy_asked(const std::string& version, std::int64_t at_ms);
  bool enjoy_never() const;
  std::int64_t first_launch_at() const;
  // Stores the time only when none is stored yet.
  Task<void> note_first_launch(std::int64_t at_ms);
  std::optional<std::string> whats_new_seen_version() const;
  Task<void> set_whats_new_seen_version(const std::string& version);
  std::optional<std::string> ai_rules_prompt_dismissed() const;
  Task<void> set_ai_rules_prompt_dismissed(const std::string& version);
  std::string skipped_update_version() const;
  Task<void> set_skipped_update_version(const std::string& version);
  std::optional<std::string> app_config_json() const;
  Task<void> set_app_config_json(const std::string& json);
  std::int64_t app_config_fetched_at() const;
  Task<void> set_app_config_fetched_at(std::int64_t at_ms);
  std::optional<std::string> announcement_dismissed_id() const;
  Task<void> set_announcement_dismissed_id(const std::string& id);
  std::optional<bool> crash_reports_choice() const;
  bool crash_reports_enabled() const;
  // Off also removes the queued reports.
  Task<void> set_crash_reports_enabled(bool enabled);
  std::optional<std::string> crash_queue() const;
  // An empty text removes the key.
  Task<void> set_crash_queue(const std::string& queue);
  bool lan_share_on() const;
  Task<void> set_lan_share_on(bool on);
  // Within 1..30.
  std::int64_t remote_grant_minutes() const;
  double ui_zoom() const;
  Task<void> set_ui_zoom(double zoom);
  bool launch_at_login_defaulted() const;
  Task<void> set_launch_at_login_defaulted();

 private:
  bool flag(std::string_view key) const;
  std::int64_t count(std::string_view key, std::int64_t absent) const;
  Task<void> put(std::string_view key, PrefValue value);

  std::shared_ptr<PreferencesStore> store_;
  PreferredLanguages languages_;
};

// The 41 keys this service reads and writes, in table order.
extern const std::array<std::string_view, 41> preference_keys;

}  // namespace app_core::services
