/*
 * Reads the system's boot and wall clocks behind the Clock interface, and derives Unix
 * milliseconds from whichever clock is asked.
 */
#include "base/time.hpp"

#include <time.h>

namespace base {

namespace {

class SystemClock final : public Clock {
 public:
  BootTime boot_now() const noexcept override {
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return {std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec)};
  }
  WallTime wall_now() const noexcept override { return std::chrono::system_clock::now(); }
};

}  // namespace

std::int64_t Clock::unix_ms() const noexcept {
  using namespace std::chrono;
  // The cast drops the fraction: 1.9 ms after the epoch gives 1.
  return duration_cast<milliseconds>(wall_now().time_since_epoch()).count();
}

const Clock& system_clock() noexcept {
  // Built on the first call, so other static initializers may use it.
  static const SystemClock clock;
  return clock;
}

std::int64_t now_ms() noexcept { return system_clock().unix_ms(); }

}  // namespace base
