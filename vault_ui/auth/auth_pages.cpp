#include "vault_ui/auth/auth_pages.hpp"

#include "vault_ui/auth/create_page.hpp"
#include "vault_ui/auth/intro_page.hpp"
#include "vault_ui/auth/unlock_page.hpp"
#include "vault_ui/auth/welcome_pages.hpp"

namespace vault_ui::auth {

AuthPage make_auth_page(std::string_view route_name, const AuthPageContext& context, QWidget* parent) {
  if (context.scope == nullptr || context.timers == nullptr || context.table == nullptr) return {};
  if (route_name == "unlock") return {new UnlockPage(context, parent)};
  if (route_name == "create") return {new CreateMasterPasswordPage(context, parent)};
  if (route_name == "welcome") return {new WelcomePage(context, parent)};
  if (route_name == "restore") return {new RestoreAccountPage(context, parent)};
  if (route_name == "intro") return {new IntroPage(context, parent), false};
  return {};
}

}  // namespace vault_ui::auth
