/*
 * Switches the active vault through a chain of tasks in which each step starts only after the one
 * before succeeded. Nothing is undone: a failure in a later step leaves the earlier ones in place
 * and skips the refresh. The scope is captured by reference and has to outlive the chain.
 */
#include "vault_ui/shell/activate_vault.hpp"

#include "app_core/services/preferences_service.hpp"
#include "app_core/services/process_services.hpp"
#include "app_core/services/sync_service.hpp"
#include "app_core/services/vault_info_service.hpp"
#include "app_core/services/vault_providers.hpp"
#include "app_core/services/watchtower.hpp"
#include "vault_ui/shell/sidebar_selection.hpp"

namespace vault_ui::shell {

namespace core = app_core::services;
using core::Task;

namespace {

// Turns a failed provider read into a service error that keeps only the message.
template <class T>
std::expected<std::shared_ptr<T>, core::ServiceError> activation_service(
    app_core::state::Scope& scope, const app_core::state::ServiceProvider<T>& provider) {
  auto found = scope.read(provider);
  if (!found) return std::unexpected(core::ServiceError{found.error().message});
  return *found;
}

// Runs `next` after `step` succeeded; a failure passes on unchanged.
template <class Next>
Task<void> after(Task<void> step, Next next) {
  // The continuation owns `next`, since the step may finish after `after` has returned.
  return step.then(nullptr, [next = std::move(next)](Task<void>::Result done) mutable -> Task<void> {
    if (!done) return Task<void>::failed(done.error());
    return next();
  });
}

void read_vault_again(app_core::state::Scope& scope) {
  scope.set(sidebar_selection_provider, SidebarSelection{});
  scope.invalidate(core::vault_list_provider);
  scope.invalidate(core::current_vault_id_provider);
  scope.invalidate(core::vault_info_provider);
  // Without a controller the rescan is skipped and the switch still succeeds.
  if (auto controller = scope.read(core::watchtower_controller_provider)) (*controller)->rescan();
  scope.invalidate(core::sync_status_provider);
}

}  // namespace

Task<void> activate_vault(app_core::state::Scope& scope, const std::string& vault_id) {
  auto info = activation_service(scope, core::vault_info_service_provider);
  if (!info) return Task<void>::failed(info.error());
  // The id is copied into the continuation, because the caller's string may be gone by then.
  return after((*info)->set_active_vault(vault_id), [&scope, vault_id] {
    // Looked up only now, so a missing service here is reported after the core has switched.
    auto preferences = activation_service(scope, core::preferences_service_provider);
    if (!preferences) return Task<void>::failed(preferences.error());
    return after((*preferences)->set_active_vault_id(vault_id), [&scope] {
      auto vault = activation_service(scope, core::vault_service_provider);
      if (!vault) return Task<void>::failed(vault.error());
      return after((*vault)->set_list_scope(), [&scope] {
        read_vault_again(scope);
        return app_core::async::ready_future<core::ServiceError>();
      });
    });
  });
}

}  // namespace vault_ui::shell
