// The active vault id as the UI reads it ("default" when none was chosen).
#include "generated/safecore/api/vaults/functions.hpp"
#include "safecore/call_boundary.hpp"
#include "safecore/session/state.hpp"

namespace safecore::api::vaults {

std::expected<std::string, FfiError> current_vault_id() {
  auto current = session::core_state().current_vault_id();
  if (!current) return ffi_result(CoreResult<std::string>(std::unexpected(std::move(current.error()))));
  return std::move(*current);
}

}  // namespace safecore::api::vaults
