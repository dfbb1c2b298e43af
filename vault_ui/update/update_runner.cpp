/*
 * Supplies the update runner callers get through a scope, one whose task is ready at once with
 * `unsupported`.
 */
#include "vault_ui/update/update_runner.hpp"

#include <memory>

#include "app_core/state/scope.hpp"

namespace vault_ui::update {

const app_core::state::ServiceProvider<UpdateRunner> update_runner_provider(
    "updateRunnerProvider", [](app_core::state::Watch&) -> std::shared_ptr<UpdateRunner> {
      // The unnamed Watch means this runner depends on no other provider.
      return std::make_shared<UnsupportedUpdateRunner>();
    });

}  // namespace vault_ui::update
