// Frames in both directions: a 4-byte little-endian length, then that many
// bytes of UTF-8 JSON.
#pragma once

#include <cstdint>
#include <expected>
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
  };
  Kind kind = Kind::failed;
  std::string message;
};

// The next request frame. Anything but a whole frame ends the connection:
// after a failure inside a frame no later byte could be trusted to start one.
std::expected<base::SecretString, FrameError> read_frame(int fd);

// One whole frame; the caller keeps others from writing on `fd` meanwhile.
std::expected<void, FrameError> write_frame(int fd, std::string_view payload);

}  // namespace safecore::native_socket
