#include "safecore/native_socket/frame.hpp"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <span>

#include "platform/unix_socket.hpp"

namespace safecore::native_socket {

namespace us = platform::unix_socket;

bool ByteBudget::take(std::size_t bytes) noexcept {
  std::size_t used = used_.load();
  do {
    if (bytes > limit_ || used > limit_ - bytes) return false;
  } while (!used_.compare_exchange_weak(used, used + bytes));
  return true;
}

void ByteBudget::give(std::size_t bytes) noexcept { used_.fetch_sub(bytes); }

bool BudgetShare::grow_to(std::size_t bytes) noexcept {
  if (budget_ == nullptr || bytes <= held_) return true;
  if (!budget_->take(bytes - held_)) return false;
  held_ = bytes;
  return true;
}

void BudgetShare::release() noexcept {
  if (budget_ != nullptr && held_ > 0) budget_->give(held_);
  held_ = 0;
}

namespace {

using Clock = std::chrono::steady_clock;

FrameError failed(std::string_view what) {
  return FrameError{FrameError::Kind::failed, std::string(what) + ": " + std::strerror(errno)};
}

// Reads what arrives into `out`, at most its size, waiting until `deadline`
// (none: for ever). Returns the count read, 0 at the end of the stream.
// The deadline comes by reference: GCC 12 takes a copied empty optional as a
// read of its unset time (a false positive).
std::expected<std::size_t, FrameError> read_some(int fd, std::span<char> out,
                                                 const std::optional<Clock::time_point>& deadline,
                                                 FrameError::Kind late, std::string_view late_message) {
  for (;;) {
    int wait = -1;
    if (deadline) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
      if (left <= 0) return std::unexpected(FrameError{late, std::string(late_message)});
      wait = static_cast<int>(std::min<long long>(left, std::numeric_limits<int>::max()));
    }
    pollfd entry{fd, POLLIN, 0};
    const int ready = ::poll(&entry, 1, wait);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(failed("poll"));
    }
    if (ready == 0) continue;  // the deadline is checked above
    const ssize_t n = ::recv(fd, out.data(), out.size(), MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      if (errno == ECONNRESET) return 0;
      return std::unexpected(failed("read"));
    }
    return static_cast<std::size_t>(n);
  }
}

const FrameError closed{FrameError::Kind::closed, {}};

}  // namespace

std::expected<base::SecretString, FrameError> read_frame(int fd, const FrameReading& reading) {
  std::array<char, 4> prefix{};
  std::size_t have = 0;
  std::optional<Clock::time_point> deadline;
  if (reading.idle.count() > 0) deadline = Clock::now() + reading.idle;
  while (have < prefix.size()) {
    auto read = have == 0 ? read_some(fd, std::span(prefix).subspan(have), deadline, FrameError::Kind::idle,
                                      "no request in time")
                          : read_some(fd, std::span(prefix).subspan(have), deadline, FrameError::Kind::slow,
                                      "request not finished in time");
    if (!read) return std::unexpected(std::move(read.error()));
    if (*read == 0) return std::unexpected(closed);
    if (have == 0) {
      deadline.reset();
      if (reading.whole_frame.count() > 0) deadline = Clock::now() + reading.whole_frame;
    }
    have += *read;
  }
  const std::uint32_t length = std::uint32_t{static_cast<std::uint8_t>(prefix[0])} |
                               std::uint32_t{static_cast<std::uint8_t>(prefix[1])} << 8 |
                               std::uint32_t{static_cast<std::uint8_t>(prefix[2])} << 16 |
                               std::uint32_t{static_cast<std::uint8_t>(prefix[3])} << 24;
  if (length > max_request_bytes) return std::unexpected(FrameError{FrameError::Kind::too_large, "message too large"});

  // The buffer grows with what arrives: first a small one, then doubling,
  // and past `before_token` only once the caller token was seen.
  base::SecretString payload;
  bool token_seen = !reading.carries_token;
  std::size_t filled = 0;
  while (filled < length) {
    if (filled == payload.size()) {
      std::size_t next = std::min<std::size_t>(length, std::max(reading.first_buffer, filled * 2));
      if (!token_seen && next > reading.before_token) {
        token_seen = reading.carries_token(payload.view());
        if (!token_seen) {
          if (filled < reading.before_token)
            next = reading.before_token;
          else
            return std::unexpected(
                FrameError{FrameError::Kind::too_large, "message too large before the caller token"});
        }
      }
      if (reading.share != nullptr && !reading.share->grow_to(next))
        return std::unexpected(FrameError{FrameError::Kind::busy, "server busy"});
      payload.reserve(next);
      payload.resize(next);
    }
    auto read = read_some(fd, std::span(payload.data() + filled, payload.size() - filled), deadline,
                          FrameError::Kind::slow, "request not finished in time");
    if (!read) return std::unexpected(std::move(read.error()));
    if (*read == 0) return std::unexpected(closed);
    filled += *read;
  }
  return payload;
}

std::expected<base::SecretString, FrameError> read_frame(int fd) {
  FrameReading reading;
  reading.whole_frame = std::chrono::milliseconds(0);
  return read_frame(fd, reading);
}

std::expected<void, FrameError> write_frame(int fd, std::string_view payload) {
  if (payload.size() > std::numeric_limits<std::uint32_t>::max())
    return std::unexpected(FrameError{FrameError::Kind::too_large, "response too large"});
  const auto length = static_cast<std::uint32_t>(payload.size());
  const std::array<std::uint8_t, 4> prefix{static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
                                           static_cast<std::uint8_t>(length >> 16),
                                           static_cast<std::uint8_t>(length >> 24)};
  const std::span<const std::uint8_t> parts[] = {
      prefix, std::span(reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size())};
  if (auto written = us::write_all(fd, parts); !written) {
    // Part of a frame may be out: no later frame could be told from it.
    ::shutdown(fd, SHUT_RDWR);
    return std::unexpected(FrameError{FrameError::Kind::failed, written.error().describe()});
  }
  return {};
}

}  // namespace safecore::native_socket
