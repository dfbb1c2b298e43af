// The live values of the settings, one state provider each, which start-up
// seeds from the preferences; and bind_auto_persist, which writes the
// main window's changes of eight of them back to the preferences.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app_core/services/preferences_service.hpp"
#include "app_core/state/providers.hpp"
#include "app_core/state/scope.hpp"

namespace app_core::services {

extern const state::StateProvider<AppLocale> locale_provider;
extern const state::StateProvider<HotkeyChoice> hotkey_choice_provider;
extern const state::StateProvider<MasterPasswordInterval> master_password_interval_provider;
extern const state::StateProvider<bool> hibp_enabled_provider;
extern const state::StateProvider<bool> hibp_explainer_shown_provider;
extern const state::StateProvider<bool> ai_entry_seen_provider;
extern const state::StateProvider<bool> ai_intro_dismissed_provider;
extern const state::StateProvider<bool> ai_hint_dismissed_provider;
extern const state::StateProvider<bool> get_started_dismissed_provider;
// Null until the launch-at-login service has the host's answer.
extern const state::StateProvider<std::optional<bool>> launch_at_login_provider;
extern const state::StateProvider<std::optional<std::string>> registered_hotkey_label_provider;
extern const state::StateProvider<std::optional<std::string>> hotkey_wanted_label_provider;
extern const state::StateProvider<std::optional<std::string>> hotkey_shared_with_provider;
extern const state::StateProvider<std::optional<std::string>> hotkey_fallback_notice_provider;

// Whether error reports are sent automatically; seeded from the preferences.
extern const state::StateProvider<bool> crash_reports_enabled_provider;

extern const state::StateProvider<ThemeMode> theme_mode_provider;
extern const state::StateProvider<AutoLockTimeout> auto_lock_timeout_provider;
// 90 until seeded; the stored setting's own default is 30.
extern const state::StateProvider<std::int64_t> clipboard_clear_seconds_provider;

// Each later change of the theme, auto-lock timeout, clipboard seconds,
// language, breach-check switches, hotkey and check-in interval calls its
// setter without waiting (the value present now is not written again).
// The registrations end with the returned subscriptions.
std::vector<state::Subscription> bind_auto_persist(state::Scope& scope,
                                                   std::shared_ptr<PreferencesService> preferences);

}  // namespace app_core::services
