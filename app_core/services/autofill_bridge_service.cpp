// The state-store declarations of autofill_bridge_service.hpp, defined once here.
#include "app_core/services/autofill_bridge_service.hpp"

#include "app_core/state/scope.hpp"

namespace app_core::services {

const state::ServiceProvider<AutofillBridgeService> autofill_bridge_service_provider(
    "autofillBridgeServiceProvider", [](state::Watch&) { return std::make_shared<AutofillBridgeService>(); });

}  // namespace app_core::services
