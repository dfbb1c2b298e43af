// The bridge's entries of the shared-vault functions, on the process's state.
#include "generated/safecore/api/shared_vault/functions.hpp"

#include "safecore/api/shared_vault/identity.hpp"
#include "safecore/api/shared_vault/pins.hpp"
#include "safecore/call_boundary.hpp"
#include "safecore/session/state.hpp"

namespace safecore::api::shared_vault {

std::expected<IdentityInfo, FfiError> enable_sharing(std::string user_id, base::SecretString master_password,
                                                     std::optional<std::string> display_name,
                                                     std::optional<std::string> device_hint) {
  return ffi_result(enable_sharing(session::core_state(), user_id, master_password.view(), std::move(display_name),
                                   std::move(device_hint)));
}

std::expected<std::optional<IdentityInfo>, FfiError> get_self_identity() {
  return ffi_result(get_self_identity(session::core_state()));
}

std::expected<IdentityInfo, FfiError> rotate_self_identity(base::SecretString master_password) {
  return ffi_result(rotate_self_identity(session::core_state(), master_password.view()));
}

std::expected<void, FfiError> clear_identity_pin(std::string user_id) {
  return ffi_result(clear_identity_pin(session::core_state(), user_id));
}

std::expected<std::vector<PinnedIdentity>, FfiError> list_pinned_identities() {
  return ffi_result(list_pinned_identities(session::core_state()));
}

}  // namespace safecore::api::shared_vault
