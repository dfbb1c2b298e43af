// Frames in both directions: a 4-byte little-endian length, then that many
// bytes of UTF-8 JSON.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "base/secret.hpp"

namespace safecore::native_socket {

// The longest request frame read; one byte more ends the connection.
inline constexpr std::uint32_t max_request_bytes = 1'048'576;

struct FrameError {
  enum class Kind {
    closed,     // the peer closed its end (at a frame boundary or inside one)
    too_large,  // "message too large" or "response too large"
    failed,     // a read or write failed; `message` says how
    idle,       // no frame began in time
    slow,       // a frame began but did not end in time
    busy,       // the server's buffers are spoken for
  };
  Kind kind = Kind::failed;
  std::string message;
};

// The bytes all connections together may hold in request buffers. Shared by
// the connections of one server.
class ByteBudget {
 public:
  explicit ByteBudget(std::size_t limit) noexcept : limit_(limit) {}
  bool take(std::size_t bytes) noexcept;
  void give(std::size_t bytes) noexcept;
  std::size_t used() const noexcept { return used_.load(); }
  std::size_t limit() const noexcept { return limit_; }

 private:
  std::size_t limit_;
  std::atomic<std::size_t> used_{0};
};

// A connection's share of a budget; handed back when the share goes.
class BudgetShare {
 public:
  explicit BudgetShare(ByteBudget* budget) noexcept : budget_(budget) {}
  BudgetShare(const BudgetShare&) = delete;
  BudgetShare& operator=(const BudgetShare&) = delete;
  ~BudgetShare() { release(); }
  // Grows the share to `bytes` in all; false (and unchanged) when the budget is spent.
  bool grow_to(std::size_t bytes) noexcept;
  void release() noexcept;

 private:
  ByteBudget* budget_;
  std::size_t held_ = 0;
};

// How one connection's next frame is read. Memory follows the bytes that
// arrive, never the length a frame announces.
struct FrameReading {
  // The wait for a frame's first byte; zero waits as long as it takes.
  std::chrono::milliseconds idle{0};
  // From a frame's first byte to its last; zero: no limit.
  std::chrono::milliseconds whole_frame{10'000};
  // The first buffer of every frame, and its largest step of growth.
  std::size_t first_buffer = 4096;
  // Beyond this many bytes of a frame, `carries_token` must have found the
  // caller token in what arrived so far; without it the connection ends.
  std::size_t before_token = 65'536;
  // Set for a connection that has not yet shown the caller token.
  std::function<bool(std::string_view)> carries_token;
  BudgetShare* share = nullptr;
};

// The next request frame. Anything but a whole frame ends the connection:
// after a failure inside a frame no later byte could be trusted to start one.
std::expected<base::SecretString, FrameError> read_frame(int fd, const FrameReading& reading);
std::expected<base::SecretString, FrameError> read_frame(int fd);

// One whole frame; the caller keeps others from writing on `fd` meanwhile.
// A frame that cannot be written whole ends the stream for both sides.
std::expected<void, FrameError> write_frame(int fd, std::string_view payload);

}  // namespace safecore::native_socket
