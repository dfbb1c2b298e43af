// The state-store declarations of quick_actions.hpp, defined once here.
#include "app_core/services/quick_actions.hpp"

#include "app_core/state/scope.hpp"

namespace app_core::services {

const state::StateProvider<std::optional<std::string>> pending_quick_action_provider(
    "pendingQuickActionProvider", [](state::Watch&) { return std::optional<std::string>(); });

}  // namespace app_core::services
