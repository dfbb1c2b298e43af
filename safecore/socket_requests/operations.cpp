#include "safecore/socket_requests/operations.hpp"

namespace safecore::socket_requests {

bool is_inbox_write(RequestType type) noexcept { return traits_of(type).goes_to_inbox; }

}  // namespace safecore::socket_requests
