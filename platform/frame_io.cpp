#include "platform/frame_io.hpp"

#include <sys/uio.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace platform::frame_io {

namespace {

enum class Fill { complete, ended, failed };

Fill fill(int fd, char* out, std::size_t size, int& error) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd, out + done, size - done);
    if (n == 0) return Fill::ended;
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return Fill::failed;
    }
    done += static_cast<std::size_t>(n);
  }
  return Fill::complete;
}

}  // namespace

FrameRead read_frame(int fd) {
  std::array<unsigned char, 4> header{};
  int error = 0;
  switch (fill(fd, reinterpret_cast<char*>(header.data()), header.size(), error)) {
    case Fill::complete: break;
    case Fill::ended: return FrameEnded{};
    case Fill::failed: return FrameFailed{std::strerror(error)};
  }
  const std::uint32_t length = static_cast<std::uint32_t>(header[0]) | static_cast<std::uint32_t>(header[1]) << 8 |
                               static_cast<std::uint32_t>(header[2]) << 16 |
                               static_cast<std::uint32_t>(header[3]) << 24;
  if (length > max_frame_bytes) return FrameTooLarge{length};
  base::SecretString body;
  body.resize(length);
  switch (fill(fd, body.data(), body.size(), error)) {
    case Fill::complete: return body;
    case Fill::ended: return FrameFailed{"end of input inside a message"};
    case Fill::failed: return FrameFailed{std::strerror(error)};
  }
  return FrameFailed{"unreachable"};
}

bool write_frame(int fd, std::string_view body) {
  if (body.size() > UINT32_MAX) return false;
  const auto length = static_cast<std::uint32_t>(body.size());
  std::array<unsigned char, 4> header = {static_cast<unsigned char>(length), static_cast<unsigned char>(length >> 8),
                                         static_cast<unsigned char>(length >> 16),
                                         static_cast<unsigned char>(length >> 24)};
  std::array<iovec, 2> parts = {iovec{header.data(), header.size()},
                                iovec{const_cast<char*>(body.data()), body.size()}};
  std::size_t first = 0;
  while (first < parts.size()) {
    const ssize_t n = ::writev(fd, parts.data() + first, static_cast<int>(parts.size() - first));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    auto left = static_cast<std::size_t>(n);
    while (first < parts.size() && left >= parts[first].iov_len) left -= parts[first++].iov_len;
    if (first < parts.size()) {
      parts[first].iov_base = static_cast<char*>(parts[first].iov_base) + left;
      parts[first].iov_len -= left;
    }
  }
  return true;
}

}  // namespace platform::frame_io
