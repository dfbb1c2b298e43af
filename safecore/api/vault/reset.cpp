// The bridge's function of resetting local data, on the process's state.
#include "generated/safecore/api/vault/functions.hpp"
#include "safecore/call_boundary.hpp"
#include "safecore/reset/local_data_reset.hpp"

namespace safecore::api::vault {

std::expected<void, FfiError> reset_local_data() { return ffi_result(reset::reset_local_data(session::core_state())); }

}  // namespace safecore::api::vault
