#include "base/random.hpp"

#include <sys/random.h>

#include <atomic>
#include <cerrno>

namespace base {

namespace {
std::atomic<int> forced_failures{0};
}

std::expected<void, RandomError> fill_random(std::span<std::uint8_t> out) noexcept {
  if (forced_failures.load() > 0) return std::unexpected(RandomError{0});
  std::size_t filled = 0;
  while (filled < out.size()) {
    const ssize_t n = ::getrandom(out.data() + filled, out.size() - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(RandomError{errno});
    }
    filled += static_cast<std::size_t>(n);
  }
  return {};
}

namespace testing {
ScopedRandomFailure::ScopedRandomFailure() noexcept { forced_failures.fetch_add(1); }
ScopedRandomFailure::~ScopedRandomFailure() { forced_failures.fetch_sub(1); }
}  // namespace testing

}  // namespace base
