// The service container of one UI engine: the main window's or the
// quick-access panel's provider scope, over its own bridge API to the one
// core of the process. Both containers bind the process-wide services to
// the same objects; what is the engine's own (its bridge, and the item
// store with its list scope, all vaults in the panel) stays apart.
#pragma once

#include <memory>
#include <vector>

#include "app_core/services/process_services.hpp"
#include "app_core/state/providers.hpp"
#include "app_core/state/scope.hpp"
#include "generated/apps/orbalen/bridge/zelvi_bridge_api.hpp"

namespace apps::orbalen::shell {

enum class Engine { MainWindow, QuickAccessPanel };

struct EngineOptions {
  bool has_vault = false;
  bool has_account = true;
  // The item list holds the items of every vault instead of the active one.
  bool all_vaults_scope = false;
};

// The engine's way into the core, for the services built in its scope.
extern const app_core::state::ServiceProvider<bridge::ZelviBridgeApi> bridge_api_provider;

// The bindings every engine's scope starts with: the process-wide services
// and the engine's bridge API.
std::vector<app_core::state::Override> engine_overrides(const app_core::services::ProcessServices& process,
                                                        std::shared_ptr<bridge::ZelviBridgeApi> api);

class ServiceContainer {
 public:
  // `extra` bindings follow the engine's own (the caller's, as start-up adds them).
  ServiceContainer(Engine engine, EngineOptions options, const app_core::services::ProcessServices& process,
                   std::shared_ptr<bridge::ZelviBridgeApi> api, std::vector<app_core::state::Override> extra = {});

  Engine engine() const noexcept { return engine_; }
  const EngineOptions& options() const noexcept { return options_; }
  app_core::state::Scope& scope() noexcept { return *scope_; }

 private:
  Engine engine_;
  EngineOptions options_;
  std::unique_ptr<app_core::state::Scope> scope_;
};

// The main window: the detected vault and account, the active vault's items.
std::unique_ptr<ServiceContainer> make_main_window_container(const app_core::services::ProcessServices& process,
                                                             std::shared_ptr<bridge::ZelviBridgeApi> api,
                                                             bool has_vault, bool has_account);
// The quick-access panel: a vault and an account taken as present, the
// items of all vaults.
std::unique_ptr<ServiceContainer> make_quick_access_container(const app_core::services::ProcessServices& process,
                                                              std::shared_ptr<bridge::ZelviBridgeApi> api);

}  // namespace apps::orbalen::shell
