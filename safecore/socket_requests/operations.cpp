#include "safecore/socket_requests/operations.hpp"

namespace safecore::native_socket {

bool is_inbox_write(RequestType type) noexcept { return traits_of(type).goes_to_inbox; }

}  // namespace safecore::native_socket
