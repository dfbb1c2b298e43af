// What the browser is told of a failure inside the core: a text chosen by
// its kind, in the reply language; what went wrong inside (a vault's error,
// a lock) goes to the desktop's log only.
#pragma once

#include <string>
#include <string_view>

#include "safecore/ffi_error.hpp"
#include "safecore/session/state.hpp"

namespace safecore::native_socket {

// The refusal of a locked vault, a code the extension acts on.
inline constexpr std::string_view browser_locked_refusal = "vault_locked";

std::string refusal_text(const FfiError& error);
std::string refusal_text(const CoreFailure& failure);
// An unexpected failure described by `inside`, which only the log sees.
std::string internal_refusal(std::string_view inside);

}  // namespace safecore::native_socket
