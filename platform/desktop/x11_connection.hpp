// Qt's own X11 connection, for the few things Qt does not do itself:
// passive key grabs, the root window's properties and _NET_WM_USER_TIME.
// Every function is a no-op (or answers none) off X11.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform::desktop::x11 {

// Null unless the application runs on the xcb platform.
xcb_connection_t* connection();
xcb_window_t root_window();

xcb_atom_t atom(std::string_view name);

// Whether a compositing manager owns the screen's _NET_WM_CM_S<n>.
bool compositing();

// Stamps the window with the time of the input that asked for it, so that
// the window manager's focus-stealing prevention lets it take the focus.
void set_user_time(std::uint32_t window, std::uint32_t timestamp);

// Asks the window manager to keep a mapped window above the others (its
// _NET_WM_STATE_ABOVE), or to stop; a mapped window's own property change
// is not one the window manager reads.
void keep_above(std::uint32_t window, bool above);

}  // namespace platform::desktop::x11
