// The main window's platform services (deep links, hotkeys, launch at
// login) and the coordinator hooks that start them.
#pragma once

#include <memory>

#include "app_core/services/preferences_service.hpp"
#include "app_core/state/scope.hpp"
#include "app_core/time/timers.hpp"
#include "apps/orbalen/main/auto_lock_coordinator.hpp"

namespace apps::orbalen::bridge {
class ZelviBridgeApi;
}

namespace apps::orbalen {

// Fills the hooks; the returned object owns the services and must outlive
// the coordinator's use of them.
std::shared_ptr<void> install_platform_hooks(CoordinatorHooks& hooks, app_core::state::Scope& scope,
                                             platform::desktop::ChannelHub& hub, app_core::time::TimerScheduler& timers,
                                             bridge::ZelviBridgeApi& api,
                                             std::shared_ptr<app_core::services::PreferencesService> preferences);

}  // namespace apps::orbalen
