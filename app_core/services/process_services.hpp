// The services a process holds once, whichever UI engines it runs: the main
// window and the quick-access panel each have a container of their own
// (a state scope), but both are bound to these same objects, so a lock in
// either clears a secret copied from either, and the two never overwrite
// each other's preferences or usage statistics.
#pragma once

#include <memory>

#include "app_core/services/clipboard_security_service.hpp"
#include "app_core/services/preferences_service.hpp"
#include "app_core/services/remote_approval.hpp"
#include "app_core/services/usage_stats_service.hpp"
#include "app_core/state/providers.hpp"

namespace app_core::services {

struct ProcessServices {
  std::shared_ptr<PreferencesService> preferences;
  std::shared_ptr<UsageStatsService> usage_stats;
  std::shared_ptr<ClipboardSecurityService> clipboard;
  std::shared_ptr<RemoteApprovalService> approval_relay;
};

extern const state::ServiceProvider<PreferencesService> preferences_service_provider;
extern const state::ServiceProvider<UsageStatsService> usage_stats_service_provider;
// Process-wide, so bound by the host like the two above rather than built
// anew in each engine.
extern const state::ServiceProvider<ClipboardSecurityService> clipboard_security_service_provider;
extern const state::ServiceProvider<RemoteApprovalService> remote_approval_service_provider;

}  // namespace app_core::services
