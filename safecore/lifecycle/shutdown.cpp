#include "safecore/lifecycle/shutdown.hpp"

#include <chrono>

#include "safecore/native_socket/server.hpp"
#include "safecore/session/state.hpp"

namespace safecore::lifecycle {

void shut_down_core() {
  // The connections first: a request they serve may use the workers below.
  native_socket::end_connections(std::chrono::seconds(5));
  session::core_state().stop_background_work();
}

}  // namespace safecore::lifecycle
