// The main window's platform services (deep links, hotkeys, launch at
// login) and the coordinator hooks that start them.
#pragma once

#include <functional>
#include <memory>

#include "app_core/services/preferences_service.hpp"
#include "app_core/state/scope.hpp"
#include "app_core/time/timers.hpp"
#include "apps/orbalen/main/auto_lock_coordinator.hpp"

namespace apps::orbalen::bridge {
class ZelviBridgeApi;
}

namespace apps::orbalen {

namespace platform_hooks_detail {
struct PlatformServices;
}

// Fills the hooks; the returned object owns the services and must outlive
// the coordinator's use of them.
std::shared_ptr<platform_hooks_detail::PlatformServices> install_platform_hooks(
    CoordinatorHooks& hooks, app_core::state::Scope& scope, platform::desktop::ChannelHub& hub,
    app_core::time::TimerScheduler& timers, bridge::ZelviBridgeApi& api,
    std::shared_ptr<app_core::services::PreferencesService> preferences);

// Onboarding's one-time turning on of start at login, through the services
// above (and not when the data folder is set by the environment).
std::function<void()> launch_at_login_default(std::shared_ptr<platform_hooks_detail::PlatformServices> services,
                                              std::shared_ptr<app_core::services::PreferencesService> preferences);

// Push delivery of approval requests: this platform has none, so attaching
// it does nothing; approval requests arrive by polling.
void attach_push_delivery();

}  // namespace apps::orbalen
