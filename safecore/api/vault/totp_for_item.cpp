// The api::vault end of a login's fill values with its current code.
#include "generated/safecore/api/vault/functions.hpp"
#include "safecore/call_boundary.hpp"
#include "safecore/login_fill/login_fill.hpp"
#include "safecore/session/state.hpp"

namespace safecore::api::vault {

std::expected<LoginFillDto, FfiError> generate_totp_for_item(std::string item_id) {
  return ffi_result(login_fill::fill_for_item(session::core_state(), item_id));
}

}  // namespace safecore::api::vault
