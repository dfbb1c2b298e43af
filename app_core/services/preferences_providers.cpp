#include "app_core/services/preferences_providers.hpp"

#include <utility>

namespace app_core::services {

namespace {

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
