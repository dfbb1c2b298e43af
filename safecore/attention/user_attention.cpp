/*
 * Builds the wake-up signal on a non-blocking eventfd counter, and has a change flag raise it.
 */
#include "safecore/attention/user_attention.hpp"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace safecore::attention {

AttentionSignal::AttentionSignal() noexcept : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

AttentionSignal::~AttentionSignal() {
  if (fd_ >= 0) ::close(fd_);
}

void AttentionSignal::raise() noexcept {
  if (fd_ < 0) return;
  const std::uint64_t one = 1;
  // A full counter is still readable: nothing is lost when the write fails.
  [[maybe_unused]] const auto written = ::write(fd_, &one, sizeof one);
}

bool AttentionSignal::drain() noexcept {
  if (fd_ < 0) return false;
  std::uint64_t count = 0;
  // A read takes the whole counter and resets it: three raises before one drain give a single
  // true, and the next read fails and gives false.
  return ::read(fd_, &count, sizeof count) == static_cast<ssize_t>(sizeof count) && count > 0;
}

AttentionSignal& user_attention() noexcept {
  static AttentionSignal* const signal = new AttentionSignal();
  return *signal;
}

void OutsideChanges::mark() noexcept {
  // Set before the raise, so a window woken by it already finds the flag.
  changed_.store(true, std::memory_order_release);
  user_attention().raise();
}

OutsideChanges& outside_changes() noexcept {
  static OutsideChanges* const changes = new OutsideChanges();
  return *changes;
}

}  // namespace safecore::attention
