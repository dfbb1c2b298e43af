#include "base/io_fault.hpp"

#include <signal.h>

#include <cerrno>

namespace base {

namespace {
// Only a test sets it, and only for its own thread.
thread_local testing::ScopedIoFault* armed = nullptr;
thread_local testing::ScopedFlushFault* armed_flushes = nullptr;
}  // namespace

bool io_fault::should_fail(Need need) noexcept {
  testing::ScopedIoFault* fault = armed;
  if (fault == nullptr) return false;
  using Action = testing::ScopedIoFault::Action;
  if (fault->action_ == Action::full) {
    ++fault->seen_;
    return fault->seen_ >= fault->nth_ && need == Need::space;
  }
  if (++fault->seen_ != fault->nth_) return false;
  if (fault->action_ == Action::kill) ::raise(SIGKILL);
  return true;
}

int io_fault::injected_errno() noexcept {
  const testing::ScopedIoFault* fault = armed;
  return fault != nullptr && fault->action_ == testing::ScopedIoFault::Action::full ? ENOSPC : EIO;
}

bool io_fault::flush_should_fail() noexcept {
  testing::ScopedFlushFault* fault = armed_flushes;
  return fault != nullptr && ++fault->seen_ == fault->nth_;
}

bool io_fault::armed_here() noexcept { return armed != nullptr || armed_flushes != nullptr; }

namespace testing {

ScopedIoFault::ScopedIoFault(std::uint64_t nth, Action action) noexcept : nth_(nth), action_(action), outer_(armed) {
  armed = this;
}

ScopedIoFault::~ScopedIoFault() { armed = outer_; }

ScopedFlushFault::ScopedFlushFault(std::uint64_t nth) noexcept : nth_(nth), outer_(armed_flushes) {
  armed_flushes = this;
}

ScopedFlushFault::~ScopedFlushFault() { armed_flushes = outer_; }

}  // namespace testing

}  // namespace base
