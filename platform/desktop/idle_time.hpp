// Seconds since the user's last input: the X server's screensaver
// extension on X11, Mutter's idle monitor on GNOME under Wayland. Absent
// when neither answers, so that an unknown idle time is never read as
// "just active".
#pragma once

#include <optional>

namespace platform::desktop {

std::optional<double> idle_seconds();

}  // namespace platform::desktop
