/*
 * Turns taps on settings rows into service calls and provider writes, and tells most outcomes in a
 * toast. Flows that go on after a wait carry a copy of the view and ask it whether the page is
 * still mounted. Locking is the exception: it carries plain pointers to the scope, toasts and
 * texts, so it can finish after the page has gone. Quick unlock invalidates its capability
 * provider after a change, so that the new state is read.
 */
#include "vault_ui/settings/settings_actions.hpp"

#include "app_core/services/auth_service.hpp"
#include "app_core/services/biometric_service.hpp"
#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/process_services.hpp"
#include "app_core/services/quick_actions.hpp"
#include "app_core/state/collaborator.hpp"
#include "vault_ui/auth/unlock_controller.hpp"
#include "vault_ui/router/navigator.hpp"
#include "vault_ui/settings/settings_model.hpp"
#include "vault_ui/utils/friendly_error.hpp"

namespace vault_ui::settings {

namespace core = app_core::services;

namespace {

// Prefers the error carried inside the failure; otherwise the bare message is wrapped, so both
// take the same route to a friendly text.
utils::Failure settings_lock_failure(const core::AuthFailure& failure) {
  if (failure.auth_error) return utils::failure_of(failure.auth_error->error);
  return utils::failure_of(core::ServiceError{failure.message});
}

}  // namespace

SettingsActions::SettingsActions(utils::ActionView view, utils::ToastPresenter* root_toasts)
    : view_(std::move(view)),
      root_toasts_(root_toasts),
      preferences_(app_core::state::collaborator(*view_.scope, core::preferences_service_provider)),
      biometric_(app_core::state::collaborator(*view_.scope, core::biometric_service_provider)),
      clipboard_(app_core::state::collaborator(*view_.scope, core::clipboard_security_service_provider)) {}

void SettingsActions::toast(const std::string& message) const {
  // Toasts are optional in the view; without them the message is dropped.
  if (view_.toasts != nullptr) view_.toasts->show(message);
}

// Acts at once on a known capability and does nothing on a failed one. While the provider is still
// loading, the service is asked directly, and a failed answer there ends the flow too.
core::Task<void> SettingsActions::toggle_biometric() {
  const auto value = scope().read(auth::biometric_capability_provider);
  if (const auto* known = value.data()) return toggle_biometric_with(*known);
  if (value.error() != nullptr) return core::done_task();
  auto view = view_;
  return biometric_->capability().then(nullptr, [this, view](core::Task<core::BiometricCapability>::Result asked) {
    if (!asked || !view.mounted()) return core::done_task();
    return toggle_biometric_with(*asked);
  });
}

core::Task<void> SettingsActions::toggle_biometric_with(core::BiometricCapability capability) {
  const auto& texts = *view_.table;
  const auto method = scope().read(auth::biometric_method_provider);
  // Availability comes before enrolment, so a device with neither gets the unavailable toast
  // alone.
  if (!capability.available) {
    toast(biometric_unavailable_toast(texts));
    return core::done_task();
  }
  if (!capability.enrolled) {
    toast(biometric_not_enrolled_toast(texts, method));
    return core::done_task();
  }
  const auto& service = biometric_;
  const auto name = biometric_name(texts, method);
  auto view = view_;
  auto* scope = view_.scope;
  auto reread = [scope] { scope->invalidate(auth::biometric_capability_provider); };
  if (capability.enabled)
    return service->disable().then(nullptr, [this, view, name, reread](core::Task<void>::Result) {
      if (!view.mounted()) return;
      toast(with_biometric_name(view.table->settings_biometric_disabled_toast(name), name));
      reread();
    });
  // A refusal (false) and an error share one toast, and the capability is read again in either
  // case.
  return service->enable().then(nullptr, [this, view, name, reread](core::Task<bool>::Result enabled) {
    if (!view.mounted()) return;
    toast(enabled && *enabled ? with_biometric_name(view.table->settings_biometric_enabled_toast(name), name)
                              : std::string(view.table->biometric_nudge_enable_failed()));
    reread();
  });
}

// The UI locks first, as every lock path does, so a core that fails to
// lock never leaves the vault on screen; the failure is told from the root,
// which outlives this page.
core::Task<void> SettingsActions::lock() {
  auto* scope = view_.scope;
  scope->set(core::is_unlocked_provider, false);
  auto* toasts = root_toasts_ != nullptr ? root_toasts_ : view_.toasts;
  auto go_to_unlock = [scope] {
    if (auto navigator = scope->read(router::navigator_provider); navigator && *navigator) (*navigator)->go("/unlock");
  };
  // Without the auth service there is nothing to call, yet the unlock screen still follows the
  // error.
  auto auth = scope->read(core::auth_service_provider);
  if (!auth) {
    if (toasts != nullptr)
      toasts->show_error(utils::friendly_error(utils::text_failure(auth.error().message), {"lock", view_.table}));
    go_to_unlock();
    return core::done_task();
  }
  const auto* table = view_.table;
  app_core::async::Promise<void, core::ServiceError> done;
  (*auth)->lock().then(nullptr, [toasts, table, go_to_unlock, done](core::AuthTask<void>::Result locked) mutable {
    if (!locked && toasts != nullptr)
      toasts->show_error(utils::friendly_error(settings_lock_failure(locked.error()), {"lock", table}));
    go_to_unlock();
    // Completed without an error even when locking failed: the caller learns only that the flow is
    // over.
    done.complete({});
  });
  return done.future();
}

core::Task<void> SettingsActions::clear_clipboard() {
  auto view = view_;
  return clipboard_->clear_if_still_owned().then(nullptr, [this, view](core::Task<bool>::Result cleared) {
    if (!view.mounted()) return;
    toast(cleared && *cleared ? std::string(view.table->clipboard_cleared())
                              : std::string(view.table->settings_clipboard_already_replaced()));
  });
}

void SettingsActions::toggle_launch_at_login() {
  // An unknown setting counts as off, so the first tap on it asks for on.
  const bool on = scope().read(core::launch_at_login_provider).value_or(false);
  scope().set(core::launch_at_login_provider, std::optional<bool>(!on));
}

core::Task<void> SettingsActions::toggle_error_reports() {
  const bool next = !scope().read(core::crash_reports_enabled_provider);
  // The provider changes before the write, so its readers see the new choice without waiting for
  // storage.
  scope().set(core::crash_reports_enabled_provider, next);
  return preferences_->set_crash_reports_enabled(next);
}

core::Task<void> SettingsActions::replay_tour() {
  // The shared pointer keeps the service alive across both writes, even if this object goes away
  // in between.
  std::shared_ptr<core::PreferencesService> held = preferences_;
  auto view = view_;
  return held->set_tour_home_seen(false)
      .then(nullptr, [held](core::Task<void>::Result) { return held->set_tour_ai_seen(false); })
      .then(nullptr, [view](core::Task<void>::Result) {
        // Set last, so both writes have been tried before the tour is asked for; a failed one does
        // not stop it.
        if (view.mounted()) view.scope->set(core::pending_quick_action_provider, std::optional<std::string>("tour"));
      });
}

}  // namespace vault_ui::settings
