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

using FakeClock = base::testing::TestClock;

// Sets the thread's caller for the scope and clears it after.
class ScopedCaller {
 public:
  ScopedCaller(std::optional<std::string_view> name, bool verified) { session::set_thread_caller(name, verified); }
  ~ScopedCaller() { session::set_thread_caller(std::nullopt, false); }
  ScopedCaller(const ScopedCaller&) = delete;
  ScopedCaller& operator=(const ScopedCaller&) = delete;
};

}  // namespace safecore::test
