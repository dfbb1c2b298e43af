// Test stand-ins for the session layer: clocks that move when told, and a
// scoped caller identity for the current thread.
#pragma once

#include <atomic>
#include <chrono>
#include <optional>
#include <string_view>

#include "safecore/session/caller.hpp"
#include "safecore/session/clock.hpp"

namespace safecore::test {

class FakeClock final : public session::Clock {
 public:
  session::BootTime boot_now() const noexcept override { return {std::chrono::nanoseconds(boot_.load())}; }
  session::WallTime wall_now() const noexcept override {
    return session::WallTime(
        std::chrono::duration_cast<session::WallTime::duration>(std::chrono::nanoseconds(wall_.load())));
  }
  void advance_boot(std::chrono::nanoseconds d) { boot_ += d.count(); }
  void advance_wall(std::chrono::nanoseconds d) { wall_ += d.count(); }
  void advance(std::chrono::nanoseconds d) {
    advance_boot(d);
    advance_wall(d);
  }

 private:
  std::atomic<std::int64_t> boot_{1'000'000'000'000};
  std::atomic<std::int64_t> wall_{1'700'000'000'000'000'000};
};

// Sets the thread's caller for the scope and clears it after.
class ScopedCaller {
 public:
  ScopedCaller(std::optional<std::string_view> name, bool verified) { session::set_thread_caller(name, verified); }
  ~ScopedCaller() { session::set_thread_caller(std::nullopt, false); }
  ScopedCaller(const ScopedCaller&) = delete;
  ScopedCaller& operator=(const ScopedCaller&) = delete;
};

}  // namespace safecore::test
