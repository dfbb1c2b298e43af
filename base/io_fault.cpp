#include "base/io_fault.hpp"

namespace base {

namespace {
// Only a test sets it, and only for its own thread.
thread_local testing::ScopedIoFault* armed = nullptr;
}  // namespace

bool io_fault::should_fail() noexcept {
  testing::ScopedIoFault* fault = armed;
  if (fault == nullptr) return false;
  return ++fault->seen_ == fault->nth_;
}

namespace testing {

ScopedIoFault::ScopedIoFault(std::uint64_t nth) noexcept : nth_(nth), outer_(armed) { armed = this; }

ScopedIoFault::~ScopedIoFault() { armed = outer_; }

}  // namespace testing

}  // namespace base
