// The clocks an AI access grant's deadlines are read on: base's injectable
// ones, under the session layer's names.
#pragma once

#include "base/time.hpp"

namespace safecore::session {

using BootTime = base::BootTime;
using WallTime = base::WallTime;
using Clock = base::Clock;

inline const Clock& system_clocks() noexcept { return base::system_clock(); }

}  // namespace safecore::session
