/*
 * Reads the system's boot and wall clocks; CLOCK_BOOTTIME counts on through suspend and ignores
 * changes to the wall time.
 */
#include "safecore/session/clock.hpp"

#include <time.h>

namespace safecore::session {

namespace {

class SystemClocks final : public Clock {
 public:
  BootTime boot_now() const noexcept override {
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    // 5 seconds and 250 nanoseconds become 5,000,000,250 nanoseconds.
    return {std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec)};
  }
  WallTime wall_now() const noexcept override { return std::chrono::system_clock::now(); }
};

}  // namespace

const Clock& system_clocks() noexcept {
  static const SystemClocks clocks;
  return clocks;
}

}  // namespace safecore::session
