#include "apps/orbalen/main/platform_hooks.hpp"

#include "app_core/services/auth_service.hpp"
#include "app_core/services/auto_lock_service.hpp"
#include "app_core/services/deeplink_service.hpp"
#include "app_core/services/hotkey_service.hpp"
#include "app_core/services/launch_at_login_service.hpp"
#include "app_core/services/process_services.hpp"
#include "app_core/services/remote_approval.hpp"
#include "app_core/services/vault_providers.hpp"
#include "app_core/state/collaborator.hpp"
#include "apps/orbalen/main/app_providers.hpp"
#include "apps/orbalen/services/ffi_vault_service.hpp"
#include "apps/orbalen/services/service_task.hpp"
#include "apps/orbalen/shell/app_router.hpp"
#include "base/log.hpp"
#include "generated/apps/orbalen/bridge/zelvi_bridge_api.hpp"

namespace apps::orbalen {
namespace platform_hooks_detail {

namespace core = app_core::services;

struct PlatformServices {
  std::unique_ptr<core::DeeplinkService> deeplinks;
  std::unique_ptr<core::HotkeyService> hotkeys;
  std::unique_ptr<core::HotkeyConfigService> hotkey_config;
  std::unique_ptr<core::LaunchAtLoginService> launch_at_login;
};

// Enter pressed on the lock page, its answer not yet in: a lock asked now follows it.
bool unlock_under_way(app_core::state::Scope& scope) {
  auto auth = scope.read(core::auth_service_provider);
  return auth && (*auth)->unlocks_under_way() > 0;
}

core::DeeplinkActions deeplink_actions(app_core::state::Scope& scope) {
  return core::DeeplinkActions{
      .set_quick_action =
          [&scope](std::string action) {
            scope.set(pending_quick_action_provider, std::optional<std::string>(std::move(action)));
          },
      .unlocked_or_unlocking = [&scope] { return scope.read(core::is_unlocked_provider) || unlock_under_way(scope); },
      .lock_now =
          [&scope] { (void)app_core::state::collaborator(scope, core::auto_lock_service_provider)->lock_now(); },
      .handle_wake =
          [&scope](std::string id) {
            // A build without the relay binds the relay that does nothing.
            app_core::state::collaborator(scope, core::remote_approval_service_provider)
                ->handle_wake(id)
                .then(nullptr, [](core::Task<void>::Result done) {
                  if (!done) base::log_line("[Orbalen] remote wake failed: " + done.error().message);
                });
          },
  };
}

core::HotkeyActions hotkey_actions(app_core::state::Scope& scope, bridge::ZelviBridgeApi& api) {
  core::HotkeyActions actions{
      .core_is_unlocked = [&api] { return services::passed(api.is_unlocked()); },
      // The authentication service ends locked also when the core call fails.
      .lock = [&scope]() -> core::Task<void> {
        return services::across<void>(
            app_core::state::collaborator(scope, core::auth_service_provider)->lock(),
            [](core::AuthTask<void>::Result) { return std::expected<void, core::ServiceError>(); });
      },
      .open_settings =
          [&scope] {
            if (auto router = scope.read(shell::app_router_provider); router && *router) (*router)->go("/settings");
          },
      .unlock_under_way = [&scope] { return unlock_under_way(scope); },
  };
  const auto ffi_vault = [&scope]() -> services::FfiVaultService* {
    auto service = scope.read(core::vault_service_provider);
    return service ? dynamic_cast<services::FfiVaultService*>(service->get()) : nullptr;
  };
  if (ffi_vault()) {
    actions.reload_items = [ffi_vault] {
      auto* vault = ffi_vault();
      return vault ? vault->refresh() : core::done_task();
    };
    actions.clear_items = [ffi_vault] {
      if (auto* vault = ffi_vault()) vault->clear_on_lock();
    };
  }
  return actions;
}

}  // namespace platform_hooks_detail

std::shared_ptr<platform_hooks_detail::PlatformServices> install_platform_hooks(
    CoordinatorHooks& hooks, app_core::state::Scope& scope, platform::desktop::ChannelHub& hub,
    app_core::time::TimerScheduler& timers, bridge::ZelviBridgeApi& api,
    std::shared_ptr<app_core::services::PreferencesService> preferences) {
  namespace d = platform_hooks_detail;
  auto made = std::make_shared<d::PlatformServices>();
  made->deeplinks =
      std::make_unique<app_core::services::DeeplinkService>(scope, hub, timers, d::deeplink_actions(scope));
  made->hotkeys =
      std::make_unique<app_core::services::HotkeyService>(scope, hub, timers.clock(), d::hotkey_actions(scope, api));
  made->hotkey_config = std::make_unique<app_core::services::HotkeyConfigService>(scope, hub, std::move(preferences));
  made->launch_at_login = std::make_unique<app_core::services::LaunchAtLoginService>(scope, hub);
  auto* services = made.get();
  hooks.start_deep_links = [services] { services->deeplinks->attach(); };
  hooks.start_hotkeys = [services] { services->hotkeys->attach(); };
  hooks.hotkey_push_initial = [services] { (void)services->hotkey_config->push_initial(); };
  hooks.hotkey_set_choice = [services](app_core::services::HotkeyChoice choice) {
    (void)services->hotkey_config->set_choice(choice);
  };
  hooks.launch_at_login_refresh = [services] { (void)services->launch_at_login->refresh(); };
  hooks.launch_at_login_set_enabled = [services](bool enabled) {
    (void)services->launch_at_login->set_enabled(enabled);
  };
  return made;
}

std::function<void()> launch_at_login_default(std::shared_ptr<platform_hooks_detail::PlatformServices> services,
                                              std::shared_ptr<app_core::services::PreferencesService> preferences) {
  return [services = std::move(services), preferences = std::move(preferences)] {
    if (!preferences) return;
    auto done = app_core::services::enable_launch_at_login_by_default_once(
        *services->launch_at_login, *preferences, app_core::services::read_process_environment);
    done.then(nullptr, [](app_core::services::Task<void>::Result result) {
      if (!result) base::log_line("[Orbalen] turning start at login on failed: " + result.error().message);
    });
  };
}

void attach_push_delivery() {}

}  // namespace apps::orbalen
