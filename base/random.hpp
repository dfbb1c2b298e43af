// The operating system's random source.
#pragma once

#include <cstdint>
#include <expected>
#include <span>

namespace base {

struct RandomError {
  int os_error = 0;  // errno of the failed call, 0 when the test seam forced the failure
};

// Fills the whole buffer from getrandom(2); a failure is a value, never an abort.
std::expected<void, RandomError> fill_random(std::span<std::uint8_t> out) noexcept;

namespace testing {
// While an instance lives, every fill_random call in the process fails.
class ScopedRandomFailure {
 public:
  ScopedRandomFailure() noexcept;
  ~ScopedRandomFailure();
  ScopedRandomFailure(const ScopedRandomFailure&) = delete;
  ScopedRandomFailure& operator=(const ScopedRandomFailure&) = delete;
};
}  // namespace testing

}  // namespace base
