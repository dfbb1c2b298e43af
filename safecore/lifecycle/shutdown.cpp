#include "safecore/lifecycle/shutdown.hpp"

#include "safecore/session/state.hpp"

namespace safecore::lifecycle {

void shut_down_core() { session::core_state().stop_background_work(); }

}  // namespace safecore::lifecycle
