#include "safecore/native_socket/frame.hpp"

#include <array>
#include <limits>
#include <span>

#include "platform/unix_socket.hpp"

namespace safecore::native_socket {

namespace us = platform::unix_socket;

namespace {

std::expected<void, FrameError> read_whole(int fd, std::span<std::uint8_t> out) {
  auto read = us::read_exact(fd, out);
  if (!read) return std::unexpected(FrameError{FrameError::Kind::failed, read.error().describe()});
  if (*read == us::ReadEnd::end_of_file) return std::unexpected(FrameError{FrameError::Kind::closed, {}});
  return {};
}

}  // namespace

std::expected<base::SecretString, FrameError> read_frame(int fd) {
  std::array<std::uint8_t, 4> prefix{};
  if (auto read = read_whole(fd, prefix); !read) return std::unexpected(std::move(read.error()));
  const std::uint32_t length = std::uint32_t{prefix[0]} | std::uint32_t{prefix[1]} << 8 |
                               std::uint32_t{prefix[2]} << 16 | std::uint32_t{prefix[3]} << 24;
  if (length > max_request_bytes) return std::unexpected(FrameError{FrameError::Kind::too_large, "message too large"});
  base::SecretString payload;
  payload.append(length, '\0');
  auto bytes = std::span(reinterpret_cast<std::uint8_t*>(payload.data()), payload.size());
  if (auto read = read_whole(fd, bytes); !read) return std::unexpected(std::move(read.error()));
  return payload;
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
  if (auto written = us::write_all(fd, parts); !written)
    return std::unexpected(FrameError{FrameError::Kind::failed, written.error().describe()});
  return {};
}

}  // namespace safecore::native_socket
