// The state-store declarations of sidebar_selection.hpp, defined once here.
#include "vault_ui/shell/sidebar_selection.hpp"

#include "app_core/state/scope.hpp"

namespace vault_ui::shell {

// The builder watches no other provider, so no change elsewhere can rebuild the selection and
// reset it. It starts as SidebarSelection{}: the all section, with no kind set.
const app_core::state::StateProvider<SidebarSelection> sidebar_selection_provider("sidebarSelectionProvider",
                                                                                  [](app_core::state::Watch&) {
                                                                                    return SidebarSelection{};
                                                                                  });

}  // namespace vault_ui::shell
