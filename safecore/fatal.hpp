// Ending the process on an internal fault of the bridge: a malformed call,
// an impossible state. Nothing is unwound, so no lock is left half-held and
// no reply is posted; the UI, in the same process, ends with it.
#pragma once

#include <string_view>

namespace safecore {

// Writes the message and a newline to standard error in one write, then aborts.
[[noreturn]] void fatal_error(std::string_view message) noexcept;

}  // namespace safecore
