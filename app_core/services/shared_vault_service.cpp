#include "app_core/services/shared_vault_service.hpp"

namespace app_core::services {

bool invite_confirmation(const SharedInvite& invite, bool box_checked) noexcept {
  return invite.from_self || box_checked;
}

}  // namespace app_core::services

namespace app_core::services {

const state::StateProvider<std::int64_t> shared_vault_removed_provider("sharedVaultRemovedProvider",
                                                                       [](state::Watch&) { return std::int64_t{0}; });

const state::ServiceProvider<SharedVaultService> shared_vault_service_provider(
    "sharedVaultServiceProvider", state::unbound, "sharedVaultServiceProvider must be overridden by host app");

}  // namespace app_core::services
