// What the settings rows do when tapped, apart from the page: quick unlock
// on and off, locking, clearing the clipboard, launch at login, error
// reports and the feature tour. Each flow checks after every wait that the
// page is still shown before it toasts or sets a provider.
#pragma once

#include <memory>

#include "app_core/services/biometric_service.hpp"
#include "app_core/services/clipboard_security_service.hpp"
#include "app_core/services/preferences_service.hpp"
#include "app_core/services/vault_service.hpp"
#include "app_core/state/scope.hpp"
#include "vault_ui/auth/auth_frame.hpp"
#include "vault_ui/utils/item_actions.hpp"

namespace vault_ui::settings {

// Takes the preferences, biometric and clipboard services from the scope
// when made.
class SettingsActions {
 public:
  // `root_toasts` outlives the page (the lock flow's failure shows after
  // the page is gone); none falls back to the page's toasts.
  explicit SettingsActions(utils::ActionView view, utils::ToastPresenter* root_toasts = nullptr);

  app_core::services::Task<void> toggle_biometric();
  app_core::services::Task<void> lock();
  app_core::services::Task<void> clear_clipboard();
  void toggle_launch_at_login();
  app_core::services::Task<void> toggle_error_reports();
  app_core::services::Task<void> replay_tour();

 private:
  app_core::services::Task<void> toggle_biometric_with(app_core::services::BiometricCapability capability);
  void toast(const std::string& message) const;
  app_core::state::Scope& scope() const { return *view_.scope; }

  utils::ActionView view_;
  utils::ToastPresenter* root_toasts_;
  std::shared_ptr<app_core::services::PreferencesService> preferences_;
  std::shared_ptr<app_core::services::BiometricService> biometric_;
  std::shared_ptr<app_core::services::ClipboardSecurityService> clipboard_;
};

}  // namespace vault_ui::settings
