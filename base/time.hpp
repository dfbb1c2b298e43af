// The clocks. Components take a `Clock` rather than reading the system's,
// so that tests can move time (trash expiry, grant deadlines).
#pragma once

#include <atomic>
#include <chrono>
#include <compare>
#include <cstdint>

namespace base {

// Time since boot on a clock that keeps counting while the computer sleeps
// (CLOCK_BOOTTIME), so a deadline cannot be outlived by a suspend.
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

  // Signed 64-bit Unix milliseconds (UTC) of the wall clock, the time unit
  // of every record.
  std::int64_t unix_ms() const noexcept;
};

// CLOCK_BOOTTIME and the system's wall clock.
const Clock& system_clock() noexcept;

// The system clock's Unix milliseconds, for what has no clock handed to it
// (the time part of new UUIDs).
std::int64_t now_ms() noexcept;

namespace testing {

// A clock that stands still until the test moves it.
class TestClock final : public Clock {
 public:
  TestClock() = default;
  explicit TestClock(WallTime wall) noexcept
      : wall_(std::chrono::duration_cast<std::chrono::nanoseconds>(wall.time_since_epoch()).count()) {}

  BootTime boot_now() const noexcept override { return {std::chrono::nanoseconds(boot_.load())}; }
  WallTime wall_now() const noexcept override {
    return WallTime(std::chrono::duration_cast<WallTime::duration>(std::chrono::nanoseconds(wall_.load())));
  }
  void advance_boot(std::chrono::nanoseconds d) noexcept { boot_ += d.count(); }
  void advance_wall(std::chrono::nanoseconds d) noexcept { wall_ += d.count(); }
  void advance(std::chrono::nanoseconds d) noexcept {
    advance_boot(d);
    advance_wall(d);
  }

 private:
  std::atomic<std::int64_t> boot_{1'000'000'000'000};
  std::atomic<std::int64_t> wall_{1'700'000'000'000'000'000};
};

}  // namespace testing

}  // namespace base
