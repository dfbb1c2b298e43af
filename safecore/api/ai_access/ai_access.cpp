// api::ai_access: the active vault's AI access log for the UI.
#include "generated/safecore/api/ai_access/functions.hpp"
#include "safecore/call_boundary.hpp"
#include "safecore/items/access_log.hpp"
#include "safecore/session/state.hpp"

namespace safecore::api::ai_access {

std::expected<std::vector<AiAccessEntryDto>, FfiError> ai_access_list(std::uint32_t limit) {
  return ffi_result(items::ai_access_list(session::core_state(), limit));
}

std::expected<void, FfiError> ai_access_clear() { return ffi_result(items::ai_access_clear(session::core_state())); }

}  // namespace safecore::api::ai_access
