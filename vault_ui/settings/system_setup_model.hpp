// The system setup page apart from its widgets: the steps (biometric
// unlock, launch at login, an AI assistant) with their badges and buttons,
// the "all set" rule, and enabling biometric unlock from the first step.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app_core/services/biometric_service.hpp"
#include "design_system/icons/zelvi_icons.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"
#include "vault_ui/auth/auth_frame.hpp"
#include "vault_ui/utils/item_actions.hpp"

namespace vault_ui::settings {

enum class SetupStepKind { Biometric, LaunchAtLogin, AiAssistant };

struct SetupStep {
  SetupStepKind kind{};
  design_system::ZelviIcons icon{};
  std::string title;
  std::string description;
  bool done = false;
  std::string badge;                  // the done label in success tone, else the pending label
  std::optional<std::string> action;  // no button when none
  std::optional<design_system::ZelviIcons> action_icon;
  bool busy = false;
};

struct SystemSetupInputs {
  // None while the capability is loading or failed.
  std::optional<app_core::services::BiometricCapability> capability;
  std::optional<bool> launch_at_login;  // none: the host did not answer
  bool ai_configured = false;
  bool busy = false;  // the biometric action runs
  auth::BiometricMethod method = auth::BiometricMethod::Fingerprint;
};

std::vector<SetupStep> system_setup_steps(const app_core::l10n::AppLocalizations& texts, const SystemSetupInputs& in);
// Biometric unlock on, and launch at login on or not answered; the AI step does not count.
bool system_setup_all_set(const SystemSetupInputs& in);

struct SystemSetupTexts {
  std::string title, subtitle, all_set, enter;
};
SystemSetupTexts system_setup_texts(const app_core::l10n::AppLocalizations& texts);

struct BiometricEnableParts {
  utils::ActionView view;
  auth::BiometricMethod method = auth::BiometricMethod::Fingerprint;
  std::shared_ptr<app_core::services::BiometricService> service;
  std::function<void(bool)> set_busy;  // called only while the view is shown
  std::function<void()> reread;        // invalidates the capability
};
app_core::services::Task<void> enable_biometric_from_setup(const BiometricEnableParts& parts);

}  // namespace vault_ui::settings
