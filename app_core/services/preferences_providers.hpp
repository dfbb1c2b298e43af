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

inline const state::StateProvider<AppLocale> locale_provider("localeProvider",
                                                             [](state::Watch&) { return AppLocale::Zh; });
inline const state::StateProvider<HotkeyChoice> hotkey_choice_provider("hotkeyChoiceProvider", [](state::Watch&) {
  return HotkeyChoice::Auto;
});
inline const state::StateProvider<MasterPasswordInterval> master_password_interval_provider(
    "masterPasswordIntervalProvider", [](state::Watch&) { return MasterPasswordInterval::Never; });
inline const state::StateProvider<bool> hibp_enabled_provider("hibpEnabledProvider",
                                                              [](state::Watch&) { return false; });
inline const state::StateProvider<bool> hibp_explainer_shown_provider("hibpExplainerShownProvider",
                                                                      [](state::Watch&) { return false; });
inline const state::StateProvider<bool> ai_entry_seen_provider("aiEntrySeenProvider",
                                                               [](state::Watch&) { return false; });
inline const state::StateProvider<bool> ai_intro_dismissed_provider("aiIntroDismissedProvider",
                                                                    [](state::Watch&) { return false; });
inline const state::StateProvider<bool> ai_hint_dismissed_provider("aiHintDismissedProvider",
                                                                   [](state::Watch&) { return false; });
inline const state::StateProvider<bool> autofill_hint_dismissed_provider("autofillHintDismissedProvider",
                                                                         [](state::Watch&) { return false; });
inline const state::StateProvider<bool> get_started_dismissed_provider("getStartedDismissedProvider",
                                                                       [](state::Watch&) { return false; });
// Null until the launch-at-login service has the host's answer.
inline const state::StateProvider<std::optional<bool>> launch_at_login_provider("launchAtLoginProvider",
                                                                                [](state::Watch&) {
                                                                                  return std::optional<bool>();
                                                                                });
inline const state::StateProvider<std::optional<std::string>> registered_hotkey_label_provider(
    "registeredHotkeyLabelProvider", [](state::Watch&) { return std::optional<std::string>(); });
inline const state::StateProvider<std::optional<std::string>> hotkey_wanted_label_provider(
    "hotkeyWantedLabelProvider", [](state::Watch&) { return std::optional<std::string>(); });
inline const state::StateProvider<std::optional<std::string>> hotkey_shared_with_provider(
    "hotkeySharedWithProvider", [](state::Watch&) { return std::optional<std::string>(); });
inline const state::StateProvider<std::optional<std::string>> hotkey_fallback_notice_provider(
    "hotkeyFallbackNoticeProvider", [](state::Watch&) { return std::optional<std::string>(); });

// Whether error reports are sent automatically; seeded from the preferences.
inline const state::StateProvider<bool> crash_reports_enabled_provider("crashReportsEnabledProvider",
                                                                       [](state::Watch&) { return false; });

inline const state::StateProvider<ThemeMode> theme_mode_provider("themeModeProvider",
                                                                 [](state::Watch&) { return ThemeMode::System; });
inline const state::StateProvider<AutoLockTimeout> auto_lock_timeout_provider("autoLockTimeoutProvider",
                                                                              [](state::Watch&) {
                                                                                return AutoLockTimeout::FiveMinutes;
                                                                              });
// 90 until seeded; the stored setting's own default is 30.
inline const state::StateProvider<std::int64_t> clipboard_clear_seconds_provider("clipboardClearSecondsProvider",
                                                                                 [](state::Watch&) {
                                                                                   return std::int64_t{90};
                                                                                 });

// Each later change of the theme, auto-lock timeout, clipboard seconds,
// language, breach-check switches, hotkey and check-in interval calls its
// setter without waiting (the value present now is not written again).
// The registrations end with the returned subscriptions.
std::vector<state::Subscription> bind_auto_persist(state::Scope& scope,
                                                   std::shared_ptr<PreferencesService> preferences);

}  // namespace app_core::services
