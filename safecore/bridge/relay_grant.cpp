// api::relay::relay_end_grant_here: the bridge's own body. The user ends
// the phone-given grant at this desktop, which locks it again.
#include "generated/safecore/api/relay/functions.hpp"
#include "safecore/call_boundary.hpp"
#include "safecore/relay/registry.hpp"
#include "safecore/session/state.hpp"

namespace safecore::api::relay {

bool relay_end_grant_here() {
  session::CoreState& state = session::core_state();
  auto grant = ffi_value(state.gate().current_ai_grant());
  if (!grant) return false;
  ffi_value(safecore::relay::registry().end_grant_by_id(state, grant->grant_id, "locked_here"));
  return true;
}

}  // namespace safecore::api::relay
