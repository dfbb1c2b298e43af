#include "vault_ui/auth/auth_pages.hpp"

#include "vault_ui/auth/bootstrap_page.hpp"
#include "vault_ui/auth/create_page.hpp"
#include "vault_ui/auth/emergency_kit_page.hpp"
#include "vault_ui/auth/intro_page.hpp"
#include "vault_ui/auth/onboarding_pages.hpp"
#include "vault_ui/auth/unlock_page.hpp"
#include "vault_ui/auth/welcome_pages.hpp"
#include "vault_ui/settings/system_setup_page.hpp"

namespace vault_ui::auth {

AuthPage make_auth_page(std::string_view route_name, const AuthPageContext& context, QWidget* parent) {
  if (context.scope == nullptr || context.timers == nullptr || context.table == nullptr) return {};
  if (route_name == "unlock") return {new UnlockPage(context, parent)};
  if (route_name == "create") return {new CreateMasterPasswordPage(context, parent)};
  if (route_name == "welcome") return {new WelcomePage(context, parent)};
  if (route_name == "restore") return {new RestoreAccountPage(context, parent)};
  if (route_name == "intro") return {new IntroPage(context, parent), false};
  if (route_name == "kit") return {new EmergencyKitPage(context, parent)};
  if (route_name == "bootstrap") return {new BootstrapPage(context, parent)};
  if (route_name == "biometric") return {new EnableBiometricPage(context, parent)};
  if (route_name == "autofill") return {new EnableAutofillPage(context, parent)};
  if (route_name == "welcome-macos-setup") {
    std::shared_ptr<utils::ToastPresenter> toasts;
    if (context.toasts != nullptr) toasts = std::make_shared<utils::ToastManagerPresenter>(*context.toasts);
    return {new settings::SystemSetupPage(
        {.scope = context.scope, .toasts = nullptr, .scale = context.scale, .owned_toasts = std::move(toasts)}, true,
        parent)};
  }
  return {};
}

}  // namespace vault_ui::auth
