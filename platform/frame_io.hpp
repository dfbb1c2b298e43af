// The native messaging framing on plain descriptors (the browser's pipes
// and the desktop program's socket alike): a 32-bit little-endian length,
// then that many bytes, at most 1 MiB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "base/secret.hpp"

namespace platform::frame_io {

inline constexpr std::uint32_t max_frame_bytes = 1'048'576;

struct FrameEnded {};  // the stream ended before a frame began
struct FrameTooLarge {
  std::uint32_t length = 0;
};
struct FrameFailed {
  std::string text;  // the system's text, or why the body stopped short
};
using FrameRead = std::variant<base::SecretString, FrameEnded, FrameTooLarge, FrameFailed>;

// Reads one frame; EINTR is retried.
FrameRead read_frame(int fd);

// Writes the length and the body in one gathered write where the kernel
// takes it; false when the descriptor failed (never SIGPIPE: the program
// ignores it).
bool write_frame(int fd, std::string_view body);

}  // namespace platform::frame_io
