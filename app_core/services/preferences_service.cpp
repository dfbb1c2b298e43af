/*
 * Gives typed access to settings kept in a key-value store. A getter reads its key and puts a
 * default in place of a missing value; a setter turns its argument into a stored value and returns
 * the store's task. Enumerations are stored as short names or codes and parsed back through the
 * tables below, with unknown text treated like missing text. The object itself holds no setting,
 * only the store and a function that lists the system's languages. One getter, locale(), also
 * writes: it stores the language it decides on.
 */
#include "app_core/services/preferences_service.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

#include <QLocale>
#include <QStringList>

namespace app_core::services {

namespace {

namespace key {
// These strings are the names under which values are stored. Changing one makes the value saved
// under the old name unreachable, and the setting reads as absent again.
constexpr std::string_view active_vault_id = "pref.active_vault_id";
constexpr std::string_view intro_seen = "pref.intro_seen";
constexpr std::string_view unlock_count = "pref.unlock_count";
constexpr std::string_view master_unlock_count = "pref.master_unlock_count";
constexpr std::string_view locale = "pref.locale";
constexpr std::string_view theme_mode = "pref.theme_mode";
constexpr std::string_view auto_lock_timeout = "pref.auto_lock_timeout";
constexpr std::string_view clipboard_clear_seconds = "pref.clipboard_clear_seconds";
constexpr std::string_view master_password_interval = "pref.master_password_interval";
constexpr std::string_view last_master_password_at = "pref.last_master_password_at";
constexpr std::string_view master_password_changed_elsewhere = "pref.master_password_changed_elsewhere";
constexpr std::string_view hotkey_choice = "pref.hotkey_choice";
constexpr std::string_view hotkey_change_notice_shown = "pref.hotkey_change_notice_shown";
constexpr std::string_view hotkey_notice_shown_for = "pref.hotkey_notice_shown_for";
constexpr std::string_view hibp_enabled = "pref.hibp_enabled";
constexpr std::string_view hibp_explainer_shown = "pref.hibp_explainer_shown";
constexpr std::string_view ai_entry_seen = "pref.ai_entry_seen";
constexpr std::string_view ai_intro_dismissed = "pref.ai_intro_dismissed";
constexpr std::string_view ai_hint_dismissed = "pref.ai_hint_dismissed";
constexpr std::string_view get_started_dismissed = "pref.get_started_dismissed";
constexpr std::string_view tour_home_seen = "pref.tour_home_seen";
constexpr std::string_view tour_ai_seen = "pref.tour_ai_seen";
constexpr std::string_view notify_nudge_dismissed = "pref.notify_nudge_dismissed";
constexpr std::string_view biometric_nudge_at = "pref.biometric_nudge_at";
constexpr std::string_view biometric_nudge_never = "pref.biometric_nudge_never";
constexpr std::string_view enjoy_asked_major = "pref.enjoy_asked_major";
constexpr std::string_view enjoy_asked_at = "pref.enjoy_asked_at";
constexpr std::string_view enjoy_never = "pref.enjoy_never";
constexpr std::string_view first_launch_at = "pref.first_launch_at";
constexpr std::string_view whats_new_seen_version = "pref.whats_new_seen_version";
constexpr std::string_view ai_rules_prompt_dismissed = "pref.ai_rules_prompt_dismissed";
constexpr std::string_view skipped_update_version = "pref.skipped_update_version";
constexpr std::string_view app_config_json = "pref.app_config_json";
constexpr std::string_view app_config_fetched_at = "pref.app_config_fetched_at";
constexpr std::string_view announcement_dismissed_id = "pref.announcement_dismissed_id";
constexpr std::string_view crash_reports_enabled = "pref.crash_reports_enabled";
constexpr std::string_view crash_queue = "pref.crash_queue";
constexpr std::string_view lan_share_on = "pref.lan_share_on";
constexpr std::string_view remote_grant_minutes = "pref.remote_grant_minutes";
constexpr std::string_view ui_zoom = "pref.ui_zoom";
constexpr std::string_view launch_at_login_defaulted = "pref.launch_at_login_defaulted";
}  // namespace key

// Indexed by the enumerator's numeric value in both directions: name_of() looks up the entry,
// parse_named() casts the index back. The order must therefore match the enumeration. The texts
// are also the stored form, so a reworded entry turns saved values into the default.
constexpr std::array<std::string_view, 7> auto_lock_names = {
    "immediate", "oneMinute", "fiveMinutes", "fifteenMinutes", "thirtyMinutes", "oneHour", "never"};
constexpr std::array<std::string_view, 4> interval_names = {"week", "twoWeeks", "month", "never"};
// Only name_of() uses this table; parse_theme_mode() compares with literals of its own, so a new
// or renamed theme has to be changed in both places.
constexpr std::array<std::string_view, 3> theme_names = {"system", "light", "dark"};
// The codes are the stored form and hotkey_glyphs holds the texts for the same positions, so both
// tables must keep one order. At index 5, for example, ctrl-opt-cmd-o is stored and
// Ctrl+Alt+Shift+O is its text.
constexpr std::array<std::string_view, 8> hotkey_codes = {
    "auto",           "opt-cmd-backslash", "cmd-shift-space", "cmd-shift-backslash", "ctrl-opt-backslash",
    "ctrl-opt-cmd-o", "opt-shift-space",   "ctrl-opt-cmd-bsl"};
// The first entry, at the position of the code auto, is empty, so a caller showing the text must
// be ready for an empty one. Entries 1 and 4 read the same although their codes differ, so a text
// cannot be turned back into a choice.
constexpr std::array<std::string_view, 8> hotkey_glyphs = {"",
                                                           "Ctrl+Alt+\\",
                                                           "Ctrl+Shift+Space",
                                                           "Ctrl+Shift+\\",
                                                           "Ctrl+Alt+\\",
                                                           "Ctrl+Alt+Shift+O",
                                                           "Alt+Shift+Space",
                                                           "Ctrl+Alt+Shift+\\"};
// The order codes are compared in when parsed.
constexpr std::array<HotkeyChoice, 7> hotkey_parse_order = {
    HotkeyChoice::OptCmdBackslash,    HotkeyChoice::CmdShiftBackslash, HotkeyChoice::CtrlOptBackslash,
    HotkeyChoice::CtrlOptCmdO,        HotkeyChoice::CmdShiftSpace,     HotkeyChoice::OptShiftSpace,
    HotkeyChoice::CtrlOptCmdBackslash};

// Matches exactly, including case. Among interval_names, "month" is found at index 2 and becomes
// the enumerator with value 2, while "Month" matches nothing. Missing and unknown text both give
// absent, so a stored name that is no longer in the table does no more than reset the setting.
template <class E, std::size_t N>
E parse_named(const std::array<std::string_view, N>& names, std::optional<std::string_view> text, E absent) {
  if (!text) return absent;
  for (std::size_t i = 0; i < N; ++i)
    if (names[i] == *text) return static_cast<E>(i);
  return absent;
}

// The language part of a locale name ("zh" of "zh-TW" or "zh_Hant_TW").
std::string language_code(std::string_view locale) {
  // Without a separator the search gives npos and substr() then takes the whole text: "zh" stays
  // "zh", and "en_US.UTF-8" is cut at the underscore to "en".
  auto end = locale.find_first_of("-_.@");
  return std::string(locale.substr(0, end));
}

}  // namespace

// Holds every key of the namespace above. A new key has to be added here too and the size raised
// with it: an entry too many does not compile, whereas a size too large leaves an empty name at
// the end.
const std::array<std::string_view, 41> preference_keys = {
    key::active_vault_id,
    key::intro_seen,
    key::unlock_count,
    key::master_unlock_count,
    key::locale,
    key::theme_mode,
    key::auto_lock_timeout,
    key::clipboard_clear_seconds,
    key::master_password_interval,
    key::last_master_password_at,
    key::master_password_changed_elsewhere,
    key::hotkey_choice,
    key::hotkey_change_notice_shown,
    key::hotkey_notice_shown_for,
    key::hibp_enabled,
    key::hibp_explainer_shown,
    key::ai_entry_seen,
    key::ai_intro_dismissed,
    key::ai_hint_dismissed,
    key::get_started_dismissed,
    key::tour_home_seen,
    key::tour_ai_seen,
    key::notify_nudge_dismissed,
    key::biometric_nudge_at,
    key::biometric_nudge_never,
    key::enjoy_asked_major,
    key::enjoy_asked_at,
    key::enjoy_never,
    key::first_launch_at,
    key::whats_new_seen_version,
    key::ai_rules_prompt_dismissed,
    key::skipped_update_version,
    key::app_config_json,
    key::app_config_fetched_at,
    key::announcement_dismissed_id,
    key::crash_reports_enabled,
    key::crash_queue,
    key::lan_share_on,
    key::remote_grant_minutes,
    key::ui_zoom,
    key::launch_at_login_defaulted,
};

// The value is used as an index without a check, so it must be a declared enumerator. The returned
// view points at constant text and stays valid for the whole run.
std::string_view name_of(AutoLockTimeout value) noexcept { return auto_lock_names[static_cast<std::size_t>(value)]; }
std::string_view name_of(MasterPasswordInterval value) noexcept {
  return interval_names[static_cast<std::size_t>(value)];
}
std::string_view name_of(ThemeMode value) noexcept { return theme_names[static_cast<std::size_t>(value)]; }

// Missing or unknown text gives five minutes and not "never", so a damaged setting still leaves
// the timeout on.
AutoLockTimeout parse_auto_lock_timeout(std::optional<std::string_view> text) noexcept {
  return parse_named(auto_lock_names, text, AutoLockTimeout::FiveMinutes);
}
// Missing or unknown text means no regular check at all, since master_password_due() answers false
// for Never.
MasterPasswordInterval parse_master_password_interval(std::optional<std::string_view> text) noexcept {
  return parse_named(interval_names, text, MasterPasswordInterval::Never);
}
// An empty optional compares unequal to a literal, so no separate test is needed; missing text,
// "system" and unknown text all reach the last return.
ThemeMode parse_theme_mode(std::optional<std::string_view> text) noexcept {
  if (text == "light") return ThemeMode::Light;
  if (text == "dark") return ThemeMode::Dark;
  return ThemeMode::System;
}

std::string_view hotkey_code(HotkeyChoice choice) noexcept { return hotkey_codes[static_cast<std::size_t>(choice)]; }
std::string_view hotkey_glyph(HotkeyChoice choice) noexcept { return hotkey_glyphs[static_cast<std::size_t>(choice)]; }

// The code "auto" is not in hotkey_parse_order. It matches nothing in the loop and gets Auto from
// the final return, just as an unknown code does.
HotkeyChoice hotkey_from_code(std::optional<std::string_view> code) noexcept {
  if (!code) return HotkeyChoice::Auto;
  for (auto choice : hotkey_parse_order)
    if (hotkey_code(choice) == *code) return choice;
  return HotkeyChoice::Auto;
}

std::vector<HotkeyChoice> hotkey_options_for(HostPlatform platform) {
  std::vector<HotkeyChoice> options;
  // The table's order is the order in which the choices are offered, beginning with the one coded
  // "auto".
  for (std::size_t i = 0; i < hotkey_codes.size(); ++i) {
    const auto choice = static_cast<HotkeyChoice>(i);
    // Windows is offered seven of the eight choices; other platforms get all of them. Parsing does
    // not apply this filter, so a stored code for the omitted choice still reads back as that
    // choice.
    if (platform == HostPlatform::Windows && choice == HotkeyChoice::OptCmdBackslash) continue;
    options.push_back(choice);
  }
  return options;
}

// Never returns before the time is computed, so the last check does not matter in that case. A
// month is a fixed 30 days, whatever its calendar length.
bool master_password_due(MasterPasswordInterval interval, base::WallTime last, base::WallTime now) noexcept {
  int days = 0;
  switch (interval) {
    case MasterPasswordInterval::Week: days = 7; break;
    case MasterPasswordInterval::TwoWeeks: days = 14; break;
    case MasterPasswordInterval::Month: days = 30; break;
    case MasterPasswordInterval::Never: return false;
  }
  // Counts spans of 24 hours, not calendar days, and includes the bound: with Week it is not yet
  // due 167 hours after the last check and due at 168. If the clock is set back to before the last
  // check, nothing is due until it has caught up.
  return now >= last + std::chrono::hours(24 * days);
}

std::vector<std::string> system_ui_languages() {
  std::vector<std::string> languages;
  // Qt lists the languages by preference, the most wanted first. locale() depends on that order,
  // as it looks at the first entry alone.
  for (const auto& name : QLocale::system().uiLanguages()) languages.push_back(name.toStdString());
  return languages;
}

// The store must not be null, because the methods use it without a check. The language function
// may be empty; locale() tests it before calling.
PreferencesService::PreferencesService(std::shared_ptr<PreferencesStore> store, PreferredLanguages languages)
    : store_(std::move(store)), languages_(std::move(languages)) {}

// A missing flag and a stored false read alike. Where the difference matters, the store has to be
// asked directly, as crash_reports_choice() does.
bool PreferencesService::flag(std::string_view key) const { return store_->get_bool(key).value_or(false); }

// The default is supplied on reading and is not stored, so a new default also takes effect for
// installs that have never set the value.
std::int64_t PreferencesService::count(std::string_view key, std::int64_t absent) const {
  return store_->get_int(key).value_or(absent);
}

// The type passed in has to fit the getter that reads the key back: a boolean for flag(), an
// integer for count(), a string for get_string().
Task<void> PreferencesService::put(std::string_view key, PrefValue value) { return store_->set(key, std::move(value)); }

std::string PreferencesService::active_vault_id() const {
  return store_->get_string(key::active_vault_id).value_or("default");
}
Task<void> PreferencesService::set_active_vault_id(const std::string& id) { return put(key::active_vault_id, {id}); }

bool PreferencesService::intro_seen() const { return flag(key::intro_seen); }
// Goes one way: true is the only value written, and no method here takes it back. The key's mere
// presence also matters, since locale() treats it as a sign of an earlier install.
Task<void> PreferencesService::set_intro_seen() { return put(key::intro_seen, {true}); }

std::int64_t PreferencesService::unlock_count() const { return count(key::unlock_count, 0); }
// The first bump stores 0 + 1 = 1 and so creates the key, which locale() also takes for an earlier
// install. Reading and writing are two steps, so bumps should come one after the other.
Task<void> PreferencesService::bump_unlock_count() { return put(key::unlock_count, {unlock_count() + 1}); }

std::int64_t PreferencesService::master_unlock_count() const { return count(key::master_unlock_count, 0); }
Task<void> PreferencesService::bump_master_unlock_count() {
  return put(key::master_unlock_count, {master_unlock_count() + 1});
}

// Not const, because the first call without a stored language decides on one and stores it; later
// changes of the system language then have no effect. On a new install it must run before
// set_intro_seen() and bump_unlock_count(), as either key makes it choose Zh.
AppLocale PreferencesService::locale() {
  // Only the exact text "en" means En; any other stored text reads as Zh.
  if (auto stored = store_->get_string(key::locale)) return *stored == "en" ? AppLocale::En : AppLocale::Zh;
  AppLocale decided = AppLocale::En;
  // An install from before the language setting existed was Chinese.
  if (store_->contains(key::intro_seen) || store_->contains(key::unlock_count)) {
    decided = AppLocale::Zh;
  } else {
    // Only the first language counts: zh-TW before en-US gives Zh, en-US before zh-CN gives En.
    // Without a language function, or with an empty list, the choice stays En.
    const auto languages = languages_ ? languages_() : std::vector<std::string>{};
    if (!languages.empty() && language_code(languages.front()) == "zh") decided = AppLocale::Zh;
  }
  // The task is not waited for, so the answer is returned whether or not the write succeeds.
  set_locale(decided);
  return decided;
}
Task<void> PreferencesService::set_locale(AppLocale locale) {
  return put(key::locale, {std::string(locale == AppLocale::En ? "en" : "zh")});
}

ThemeMode PreferencesService::theme_mode() const { return parse_theme_mode(store_->get_string(key::theme_mode)); }
Task<void> PreferencesService::set_theme_mode(ThemeMode mode) {
  return put(key::theme_mode, {std::string(name_of(mode))});
}

AutoLockTimeout PreferencesService::auto_lock_timeout() const {
  return parse_auto_lock_timeout(store_->get_string(key::auto_lock_timeout));
}
Task<void> PreferencesService::set_auto_lock_timeout(AutoLockTimeout timeout) {
  return put(key::auto_lock_timeout, {std::string(name_of(timeout))});
}

std::int64_t PreferencesService::clipboard_clear_seconds() const { return count(key::clipboard_clear_seconds, 30); }
Task<void> PreferencesService::set_clipboard_clear_seconds(std::int64_t seconds) {
  return put(key::clipboard_clear_seconds, {seconds});
}

MasterPasswordInterval PreferencesService::master_password_interval() const {
  return parse_master_password_interval(store_->get_string(key::master_password_interval));
}
Task<void> PreferencesService::set_master_password_interval(MasterPasswordInterval interval) {
  return put(key::master_password_interval, {std::string(name_of(interval))});
}

std::optional<base::WallTime> PreferencesService::last_master_password_at() const {
  // Stored as milliseconds since 1970. Absence is a nullopt and not 0, because 0 would be a valid
  // time.
  auto ms = store_->get_int(key::last_master_password_at);
  if (!ms) return std::nullopt;
  return base::WallTime(std::chrono::duration_cast<base::WallTime::duration>(std::chrono::milliseconds(*ms)));
}
Task<void> PreferencesService::set_last_master_password_at(base::WallTime at) {
  // Integer division cuts toward zero, which would round times before 1970 upwards, so the
  // negative branch rounds the magnitude up instead: 1500 microseconds give 1 ms, -1500 give
  // -((1500 + 999) / 1000) = -2, and -1000 give exactly -1.
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(at.time_since_epoch()).count();
  // Floor, also before 1970.
  const std::int64_t ms = micros >= 0 ? micros / 1000 : -((-micros + 999) / 1000);
  return put(key::last_master_password_at, {ms});
}

bool PreferencesService::master_password_changed_elsewhere() const {
  return flag(key::master_password_changed_elsewhere);
}
Task<void> PreferencesService::set_master_password_changed_elsewhere(bool changed) {
  // False is stored as the absence of the key, which flag() reads as false again.
  if (!changed) return store_->remove(key::master_password_changed_elsewhere);
  return put(key::master_password_changed_elsewhere, {true});
}

HotkeyChoice PreferencesService::hotkey_choice() const {
  return hotkey_from_code(store_->get_string(key::hotkey_choice));
}
// The stored code without parsing. It tells apart what hotkey_choice() merges into Auto: nothing
// stored, "auto" itself, and a code that is not known.
std::optional<std::string> PreferencesService::hotkey_choice_raw() const {
  return store_->get_string(key::hotkey_choice);
}
Task<void> PreferencesService::set_hotkey_choice(HotkeyChoice choice) {
  return put(key::hotkey_choice, {std::string(hotkey_code(choice))});
}

bool PreferencesService::hotkey_change_notice_shown() const { return flag(key::hotkey_change_notice_shown); }
Task<void> PreferencesService::set_hotkey_change_notice_shown() { return put(key::hotkey_change_notice_shown, {true}); }

std::optional<std::string> PreferencesService::hotkey_notice_shown_for() const {
  return store_->get_string(key::hotkey_notice_shown_for);
}
Task<void> PreferencesService::set_hotkey_notice_shown_for(const std::string& label) {
  return put(key::hotkey_notice_shown_for, {label});
}

bool PreferencesService::hibp_enabled() const { return flag(key::hibp_enabled); }
Task<void> PreferencesService::set_hibp_enabled(bool enabled) { return put(key::hibp_enabled, {enabled}); }
bool PreferencesService::hibp_explainer_shown() const { return flag(key::hibp_explainer_shown); }
Task<void> PreferencesService::set_hibp_explainer_shown(bool shown) { return put(key::hibp_explainer_shown, {shown}); }

bool PreferencesService::ai_entry_seen() const { return flag(key::ai_entry_seen); }
Task<void> PreferencesService::set_ai_entry_seen() { return put(key::ai_entry_seen, {true}); }
bool PreferencesService::ai_intro_dismissed() const { return flag(key::ai_intro_dismissed); }
Task<void> PreferencesService::set_ai_intro_dismissed() { return put(key::ai_intro_dismissed, {true}); }
bool PreferencesService::ai_hint_dismissed() const { return flag(key::ai_hint_dismissed); }
Task<void> PreferencesService::set_ai_hint_dismissed() { return put(key::ai_hint_dismissed, {true}); }
bool PreferencesService::get_started_dismissed() const { return flag(key::get_started_dismissed); }
Task<void> PreferencesService::set_get_started_dismissed() { return put(key::get_started_dismissed, {true}); }

bool PreferencesService::tour_home_seen() const { return flag(key::tour_home_seen); }
// Unlike the setters that only store true, this one takes the value, so a tour can be marked as
// not seen again.
Task<void> PreferencesService::set_tour_home_seen(bool seen) { return put(key::tour_home_seen, {seen}); }
bool PreferencesService::tour_ai_seen() const { return flag(key::tour_ai_seen); }
Task<void> PreferencesService::set_tour_ai_seen(bool seen) { return put(key::tour_ai_seen, {seen}); }
bool PreferencesService::notify_nudge_dismissed() const { return flag(key::notify_nudge_dismissed); }
Task<void> PreferencesService::set_notify_nudge_dismissed(bool dismissed) {
  return put(key::notify_nudge_dismissed, {dismissed});
}

// Milliseconds as the caller passed them, or 0 when none were stored; 0 therefore cannot serve as
// a real time here.
std::int64_t PreferencesService::biometric_nudge_at() const { return count(key::biometric_nudge_at, 0); }
Task<void> PreferencesService::set_biometric_nudge_at(std::int64_t at_ms) {
  return put(key::biometric_nudge_at, {at_ms});
}
bool PreferencesService::biometric_nudge_never() const { return flag(key::biometric_nudge_never); }
Task<void> PreferencesService::set_biometric_nudge_never() { return put(key::biometric_nudge_never, {true}); }

std::optional<std::string> PreferencesService::enjoy_asked_major() const {
  return store_->get_string(key::enjoy_asked_major);
}
std::int64_t PreferencesService::enjoy_asked_at() const { return count(key::enjoy_asked_at, 0); }
// Makes two separate writes and returns the task of the second, so waiting on it tells nothing
// about the first. The version text is stored as given; nothing here cuts it down to its major
// part.
Task<void> PreferencesService::set_enjoy_asked(const std::string& version, std::int64_t at_ms) {
  (void)put(key::enjoy_asked_major, {version});
  return put(key::enjoy_asked_at, {at_ms});
}
bool PreferencesService::enjoy_never() const { return flag(key::enjoy_never); }

std::int64_t PreferencesService::first_launch_at() const { return count(key::first_launch_at, 0); }
Task<void> PreferencesService::note_first_launch(std::int64_t at_ms) {
  // Keeps the earliest recorded time: once a value other than 0 is stored, later calls finish at
  // once and write nothing. As 0 means not recorded, passing 0 leaves the next call free to write.
  if (first_launch_at() != 0) return Task<void>::ready({});
  return put(key::first_launch_at, {at_ms});
}

std::optional<std::string> PreferencesService::whats_new_seen_version() const {
  return store_->get_string(key::whats_new_seen_version);
}
Task<void> PreferencesService::set_whats_new_seen_version(const std::string& version) {
  return put(key::whats_new_seen_version, {version});
}
std::optional<std::string> PreferencesService::ai_rules_prompt_dismissed() const {
  return store_->get_string(key::ai_rules_prompt_dismissed);
}
Task<void> PreferencesService::set_ai_rules_prompt_dismissed(const std::string& version) {
  return put(key::ai_rules_prompt_dismissed, {version});
}
// Gives an empty string when no version was skipped, so a caller can compare it with a version
// directly, without testing an optional first.
std::string PreferencesService::skipped_update_version() const {
  return store_->get_string(key::skipped_update_version).value_or("");
}
Task<void> PreferencesService::set_skipped_update_version(const std::string& version) {
  return put(key::skipped_update_version, {version});
}

std::optional<std::string> PreferencesService::app_config_json() const {
  return store_->get_string(key::app_config_json);
}
Task<void> PreferencesService::set_app_config_json(const std::string& json) {
  return put(key::app_config_json, {json});
}
// 0 when no time was stored, which puts the last fetch in 1970 for a caller that computes its age.
std::int64_t PreferencesService::app_config_fetched_at() const { return count(key::app_config_fetched_at, 0); }
Task<void> PreferencesService::set_app_config_fetched_at(std::int64_t at_ms) {
  return put(key::app_config_fetched_at, {at_ms});
}
std::optional<std::string> PreferencesService::announcement_dismissed_id() const {
  return store_->get_string(key::announcement_dismissed_id);
}
Task<void> PreferencesService::set_announcement_dismissed_id(const std::string& id) {
  return put(key::announcement_dismissed_id, {id});
}

// Has three answers: yes, no, and nullopt while no choice is stored. crash_reports_enabled() folds
// the last two into false, so code that must know whether the user has decided needs this one.
std::optional<bool> PreferencesService::crash_reports_choice() const {
  return store_->get_bool(key::crash_reports_enabled);
}
bool PreferencesService::crash_reports_enabled() const { return crash_reports_choice().value_or(false); }
Task<void> PreferencesService::set_crash_reports_enabled(bool enabled) {
  // Switching off also drops the queued reports, so they are not there if reports are switched on
  // again. The choice is written first; when switching off, the returned task is that of the
  // queue's removal and not of the choice.
  auto stored = put(key::crash_reports_enabled, {enabled});
  if (enabled) return stored;
  return store_->remove(key::crash_queue);
}
std::optional<std::string> PreferencesService::crash_queue() const { return store_->get_string(key::crash_queue); }
Task<void> PreferencesService::set_crash_queue(const std::string& queue) {
  // An empty queue removes the key, so crash_queue() then answers nullopt and its callers need not
  // treat an empty text as a second form of "nothing queued".
  if (queue.empty()) return store_->remove(key::crash_queue);
  return put(key::crash_queue, {queue});
}

bool PreferencesService::lan_share_on() const { return flag(key::lan_share_on); }
Task<void> PreferencesService::set_lan_share_on(bool on) { return put(key::lan_share_on, {on}); }

std::int64_t PreferencesService::remote_grant_minutes() const {
  // Limited on reading, while the stored number stays as it is: nothing stored gives 10, a stored
  // 0 gives 1, and 45 gives 30.
  return std::clamp<std::int64_t>(count(key::remote_grant_minutes, 10), 1, 30);
}

// Nothing stored means a factor of 1.0. The number is neither limited here nor in the setter, so a
// range is for the callers to apply.
double PreferencesService::ui_zoom() const { return store_->get_double(key::ui_zoom).value_or(1.0); }
Task<void> PreferencesService::set_ui_zoom(double zoom) { return put(key::ui_zoom, {zoom}); }

bool PreferencesService::launch_at_login_defaulted() const { return flag(key::launch_at_login_defaulted); }
Task<void> PreferencesService::set_launch_at_login_defaulted() { return put(key::launch_at_login_defaulted, {true}); }

}  // namespace app_core::services
