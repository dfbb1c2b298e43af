/*
 * Gives each live setting its starting value and connects eight of them to the stored preferences.
 * A change in the scope reaches a listener, which calls the matching setter of the shared
 * PreferencesService. The other providers, such as the AI flags, the hotkey labels and the crash
 * report switch, have no listener here, so changing one of them does not by itself store anything.
 */
#include "app_core/services/preferences_providers.hpp"

#include <utility>

namespace app_core::services {

namespace {

// Setter is a pointer to a member function of PreferencesService, whose parameter must accept a T.
// The lambda copies the shared pointer, which keeps the service alive for as long as the listener
// is held. The setter's task is discarded, so the listener neither waits for the write nor reports
// how it ended.
template <class T, class Setter>
state::Subscription persist(state::Scope& scope, const state::StateProvider<T>& provider,
                            const std::shared_ptr<PreferencesService>& preferences, Setter setter) {
  return scope.listen(provider,
                      [preferences, setter](const T&, const T& next) { (void)((*preferences).*setter)(next); });
}

}  // namespace

std::vector<state::Subscription> bind_auto_persist(state::Scope& scope,
                                                   std::shared_ptr<PreferencesService> preferences) {
  using P = PreferencesService;
  // One registration for each bound setting. The caller has to keep the vector for as long as
  // changes are to be stored; a new setting that should persist needs its own line here besides
  // its provider.
  std::vector<state::Subscription> subscriptions;
  subscriptions.push_back(persist(scope, theme_mode_provider, preferences, &P::set_theme_mode));
  subscriptions.push_back(persist(scope, auto_lock_timeout_provider, preferences, &P::set_auto_lock_timeout));
  subscriptions.push_back(
      persist(scope, clipboard_clear_seconds_provider, preferences, &P::set_clipboard_clear_seconds));
  subscriptions.push_back(persist(scope, locale_provider, preferences, &P::set_locale));
  subscriptions.push_back(persist(scope, hibp_enabled_provider, preferences, &P::set_hibp_enabled));
  subscriptions.push_back(persist(scope, hibp_explainer_shown_provider, preferences, &P::set_hibp_explainer_shown));
  subscriptions.push_back(persist(scope, hotkey_choice_provider, preferences, &P::set_hotkey_choice));
  subscriptions.push_back(
      persist(scope, master_password_interval_provider, preferences, &P::set_master_password_interval));
  return subscriptions;
}

}  // namespace app_core::services

namespace app_core::services {

// Zh holds only until seeding. PreferencesService::locale() can settle on En for a new install, so
// text shown before the seed may be in the other language.
const state::StateProvider<AppLocale> locale_provider("localeProvider", [](state::Watch&) { return AppLocale::Zh; });

const state::StateProvider<HotkeyChoice> hotkey_choice_provider("hotkeyChoiceProvider",
                                                                [](state::Watch&) { return HotkeyChoice::Auto; });

const state::StateProvider<MasterPasswordInterval> master_password_interval_provider(
    "masterPasswordIntervalProvider", [](state::Watch&) { return MasterPasswordInterval::Never; });

const state::StateProvider<bool> hibp_enabled_provider("hibpEnabledProvider", [](state::Watch&) { return false; });

const state::StateProvider<bool> hibp_explainer_shown_provider("hibpExplainerShownProvider",
                                                               [](state::Watch&) { return false; });

const state::StateProvider<bool> ai_entry_seen_provider("aiEntrySeenProvider", [](state::Watch&) { return false; });

const state::StateProvider<bool> ai_intro_dismissed_provider("aiIntroDismissedProvider",
                                                             [](state::Watch&) { return false; });

const state::StateProvider<bool> ai_hint_dismissed_provider("aiHintDismissedProvider",
                                                            [](state::Watch&) { return false; });

const state::StateProvider<bool> get_started_dismissed_provider("getStartedDismissedProvider",
                                                                [](state::Watch&) { return false; });

// The optional keeps an unanswered question apart from a plain false, so a reader must test it
// before using the value.
const state::StateProvider<std::optional<bool>> launch_at_login_provider("launchAtLoginProvider", [](state::Watch&) {
  return std::optional<bool>();
});

// This label and the three optional texts after it begin as nullopt, which stays distinct from an
// empty string.
const state::StateProvider<std::optional<std::string>> registered_hotkey_label_provider(
    "registeredHotkeyLabelProvider", [](state::Watch&) { return std::optional<std::string>(); });

const state::StateProvider<std::optional<std::string>> hotkey_wanted_label_provider(
    "hotkeyWantedLabelProvider", [](state::Watch&) { return std::optional<std::string>(); });

const state::StateProvider<std::optional<std::string>> hotkey_shared_with_provider(
    "hotkeySharedWithProvider", [](state::Watch&) { return std::optional<std::string>(); });

const state::StateProvider<std::optional<std::string>> hotkey_fallback_notice_provider(
    "hotkeyFallbackNoticeProvider", [](state::Watch&) { return std::optional<std::string>(); });

// Off before seeding, the same answer crash_reports_enabled() gives when no choice is stored.
const state::StateProvider<bool> crash_reports_enabled_provider("crashReportsEnabledProvider",
                                                                [](state::Watch&) { return false; });

const state::StateProvider<ThemeMode> theme_mode_provider("themeModeProvider",
                                                          [](state::Watch&) { return ThemeMode::System; });

// The same value parse_auto_lock_timeout() falls back to, so an install with nothing stored sees
// no change when seeded.
const state::StateProvider<AutoLockTimeout> auto_lock_timeout_provider("autoLockTimeoutProvider", [](state::Watch&) {
  return AutoLockTimeout::FiveMinutes;
});

const state::StateProvider<std::int64_t> clipboard_clear_seconds_provider("clipboardClearSecondsProvider",
                                                                          [](state::Watch&) {
                                                                            return std::int64_t{90};
                                                                          });

}  // namespace app_core::services
