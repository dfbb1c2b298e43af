// The state-store declarations of process_services.hpp, defined once here.
#include "app_core/services/process_services.hpp"

#include "app_core/state/scope.hpp"

namespace app_core::services {

// Has no builder of its own: the host must bind the service in each container, and the text names
// the provider to override.
const state::ServiceProvider<PreferencesService> preferences_service_provider(
    "preferencesServiceProvider", state::unbound, "preferencesServiceProvider must be overridden by host app");

const state::ServiceProvider<UsageStatsService> usage_stats_service_provider(
    "usageStatsServiceProvider", state::unbound, "usageStatsServiceProvider must be overridden by host app");

const state::ServiceProvider<ClipboardSecurityService> clipboard_security_service_provider(
    "clipboardSecurityServiceProvider", state::unbound,
    "clipboardSecurityServiceProvider must be overridden by host app");

// Unlike the three above it has a builder, so a container without a relay client still gets a
// service.
const state::ServiceProvider<RemoteApprovalService> remote_approval_service_provider(
    "remoteApprovalServiceProvider", [](state::Watch&) -> std::shared_ptr<RemoteApprovalService> {
      // The no-op service holds no state, so separate instances in two containers behave as one.
      return std::make_shared<NoopRemoteApprovalService>();
    });

}  // namespace app_core::services
