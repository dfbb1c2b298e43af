// The reply text of a core error that ends a socket request: the error's
// kind as the code the clients decide by ("vault_locked", "not_found",
// "invalid_argument", "io_failed", "corrupted", "unavailable",
// "sync_conflict", "disk_failed"), its own text after the code for people;
// an internal error keeps its text (which may carry a refusal's code), and
// any other failure is an internal error naming the step it broke in. What
// failed, with the step, also goes to the log.
#pragma once

#include <string>
#include <string_view>

#include "safecore/core_result.hpp"
#include "safecore/ffi_error.hpp"

namespace vault_core {
class VaultError;
}

namespace safecore::socket_requests {

std::string failure_reply(std::string_view step, const FfiError& error);
std::string failure_reply(std::string_view step, const CoreFailure& failure);
std::string failure_reply(std::string_view step, const vault_core::VaultError& error);

}  // namespace safecore::socket_requests
