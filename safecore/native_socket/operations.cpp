#include "safecore/native_socket/operations.hpp"

namespace safecore::native_socket {

bool is_inbox_write(RequestType type) noexcept {
  switch (type) {
    case RequestType::cli_create:
    case RequestType::project_set_var:
    case RequestType::project_set_env:
    case RequestType::project_link:
    case RequestType::project_capture: return true;
    default: return false;
  }
}

}  // namespace safecore::native_socket
