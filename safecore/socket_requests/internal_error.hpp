// The reply text of a failure inside the core: "internal error: " and the text.
#pragma once

#include <string>
#include <utility>

#include "safecore/ffi_error.hpp"

namespace safecore::socket_requests {

inline std::string internal_error(std::string text) { return FfiError(FfiError::Internal{std::move(text)}).display(); }

}  // namespace safecore::socket_requests
