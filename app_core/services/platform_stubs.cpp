// The state-store declarations of platform_stubs.hpp, defined once here.
#include "app_core/services/platform_stubs.hpp"

#include "app_core/state/scope.hpp"

namespace app_core::services {

const state::ServiceProvider<AutoFillService> auto_fill_service_provider("autoFillServiceProvider", [](state::Watch&) {
  return std::make_shared<NoopAutoFillService>();
});

const state::AsyncProvider<AutoFillState, ServiceError> auto_fill_state_provider(
    "autoFillStateProvider", [](state::Watch& watch) -> Task<AutoFillState> {
      auto service = watch(auto_fill_service_provider);
      // Without a service the error's message is carried into a failed task, so readers of the
      // state get a ServiceError and the pointer is not dereferenced.
      if (!service) return Task<AutoFillState>::failed(ServiceError{service.error().message});
      return (*service)->state();
    });

// The detection object is a temporary, gone when the lambda returns; that works because
// detect_all() hands back a finished task that refers to nothing in it.
const state::AsyncProvider<std::vector<BrowserStatus>, ServiceError> browser_statuses_provider(
    "browserStatusesProvider", [](state::Watch&) { return BrowserDetectionService().detect_all(); });

}  // namespace app_core::services
