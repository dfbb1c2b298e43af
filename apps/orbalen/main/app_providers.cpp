// The state-store declarations of app_providers.hpp, defined once here.
#include "apps/orbalen/main/app_providers.hpp"

#include "app_core/state/scope.hpp"

namespace apps::orbalen {

const app_core::state::StateProvider<std::string> skipped_update_version_provider("skippedUpdateVersionProvider",
                                                                                  [](app_core::state::Watch&) {
                                                                                    return std::string();
                                                                                  });

const app_core::state::ServiceProvider<CrashReportService> crash_report_service_provider(
    "crashReportServiceProvider", app_core::state::unbound, "crashReportServiceProvider must be bound at start");

const app_core::state::ServiceProvider<AppConfigNotifier> app_config_provider(
    "appConfigProvider", app_core::state::unbound, "appConfigProvider must be bound at start");

const app_core::state::StateProvider<std::optional<std::string>> announcement_dismissed_id_provider(
    "announcementDismissedIdProvider", [](app_core::state::Watch&) { return std::optional<std::string>(); });

}  // namespace apps::orbalen

namespace apps::orbalen {

const app_core::state::AsyncProvider<BridgeVersionInfo, app_core::services::ServiceError> app_version_info_provider(
    "appVersionInfoProvider", [](app_core::state::Watch&) {
      return app_core::services::Task<BridgeVersionInfo>::failed(
          app_core::services::ServiceError{"appVersionInfoProvider is not bound"});
    });

}  // namespace apps::orbalen
