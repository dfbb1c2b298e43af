// The Wayland side of `__clear-clipboard`: `wl-copy` (package wl-clipboard)
// in the foreground owns the selection while this process watches it, and
// `wl-copy --clear` empties it at the clear time, unless `wl-copy` has
// already ended because another client took the clipboard.
#pragma once

#include <cstdint>

namespace cli {

// True when the session is a Wayland one (WAYLAND_DISPLAY set and not empty).
bool wayland_session();

// Reads the value from standard input, writes "ok" or "error: <why>" as one
// line to standard output, then holds the clipboard for `delay` seconds
// (0: until another client takes it). Returns the exit status.
int hold_with_wl_copy(std::uint64_t delay);

}  // namespace cli
