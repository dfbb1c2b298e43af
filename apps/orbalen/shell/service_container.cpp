/*
 * Builds the provider scope of one UI engine. The process services and the engine's bridge API
 * become bindings, the caller's extra ones are appended, and the scope is created from the whole
 * list. The two factories differ only in the engine kind and the options they pass.
 */
#include "apps/orbalen/shell/service_container.hpp"

#include <utility>

namespace apps::orbalen::shell {

namespace services = app_core::services;
using app_core::state::override_value;

std::vector<app_core::state::Override> engine_overrides(const services::ProcessServices& process,
                                                        std::shared_ptr<bridge::ZelviBridgeApi> api) {
  return {
      override_value(services::preferences_service_provider, process.preferences),
      override_value(services::usage_stats_service_provider, process.usage_stats),
      override_value(services::clipboard_security_service_provider, process.clipboard),
      override_value(services::remote_approval_service_provider, process.approval_relay),
      override_value(bridge_api_provider, std::move(api)),
  };
}

// The options are only stored, for options() to return; this constructor does not put them into
// the scope.
ServiceContainer::ServiceContainer(Engine engine, EngineOptions options, const services::ProcessServices& process,
                                   std::shared_ptr<bridge::ZelviBridgeApi> api,
                                   std::vector<app_core::state::Override> extra)
    : engine_(engine), options_(options) {
  auto overrides = engine_overrides(process, std::move(api));
  // Extra bindings come last, and nothing here checks whether one names a provider already bound
  // above.
  for (auto& binding : extra) overrides.push_back(std::move(binding));
  // Created in the body because the list must be complete first. scope() dereferences this
  // pointer, which is set from here on.
  scope_ = std::make_unique<app_core::state::Scope>(std::move(overrides));
}

std::unique_ptr<ServiceContainer> make_main_window_container(const services::ProcessServices& process,
                                                             std::shared_ptr<bridge::ZelviBridgeApi> api,
                                                             bool has_vault, bool has_account) {
  // The options are positional: vault, account, then all-vaults scope, which is false here to keep
  // the list to the active vault. No extra bindings are passed, so the scope starts with the five
  // from engine_overrides.
  return std::make_unique<ServiceContainer>(Engine::MainWindow, EngineOptions{has_vault, has_account, false}, process,
                                            std::move(api));
}

std::unique_ptr<ServiceContainer> make_quick_access_container(const services::ProcessServices& process,
                                                              std::shared_ptr<bridge::ZelviBridgeApi> api) {
  // All three options are fixed to true, so callers have no detection result to pass.
  return std::make_unique<ServiceContainer>(Engine::QuickAccessPanel, EngineOptions{true, true, true}, process,
                                            std::move(api));
}

}  // namespace apps::orbalen::shell

namespace apps::orbalen::shell {

const app_core::state::ServiceProvider<bridge::ZelviBridgeApi> bridge_api_provider(
    "bridgeApiProvider", app_core::state::unbound, "bridgeApiProvider must be overridden by host app");

}  // namespace apps::orbalen::shell
