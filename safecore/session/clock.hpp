// The two clocks an AI access grant's deadlines are read on. Injected, so
// tests can move time.
#pragma once

#include <chrono>
#include <compare>

namespace safecore::session {

// Time since boot on a clock that keeps counting while the computer sleeps
// (CLOCK_BOOTTIME), so a grant cannot outlive its duration by a suspend.
struct BootTime {
  std::chrono::nanoseconds since_boot{0};

  friend BootTime operator+(BootTime t, std::chrono::nanoseconds d) noexcept { return {t.since_boot + d}; }
  friend auto operator<=>(const BootTime&, const BootTime&) = default;
};

using WallTime = std::chrono::system_clock::time_point;

class Clock {
 public:
  virtual ~Clock() = default;
  virtual BootTime boot_now() const noexcept = 0;
  virtual WallTime wall_now() const noexcept = 0;
};

// CLOCK_BOOTTIME and the system clock.
const Clock& system_clocks() noexcept;

}  // namespace safecore::session
