#include "app_core/services/shared_vault_service.hpp"

namespace app_core::services {

bool invite_confirmation(const SharedInvite& invite, bool box_checked) noexcept {
  return invite.from_self || box_checked;
}

}  // namespace app_core::services
