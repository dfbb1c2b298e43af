// The state-store declarations of modal_routes.hpp, defined once here.
#include "vault_ui/router/modal_routes.hpp"

#include "app_core/state/scope.hpp"

namespace vault_ui::router {

const app_core::state::StateProvider<int> open_modal_routes_provider("openModalRoutesProvider",
                                                                     [](app_core::state::Watch&) { return 0; });

}  // namespace vault_ui::router
