// The state-store declarations of navigator.hpp, defined once here.
#include "vault_ui/router/navigator.hpp"

namespace vault_ui::router {

const app_core::state::ServiceProvider<Navigator> navigator_provider("navigatorProvider", app_core::state::unbound,
                                                                     "navigatorProvider must be bound at start");

}  // namespace vault_ui::router
