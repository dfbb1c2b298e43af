/*
 * Reads the file in chunks through one descriptor, closed at the loop's single way out, whether
 * that is the end, an error or the limit.
 */
#include "base/small_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace base {

std::optional<std::string> read_small_file(const std::string& path, std::size_t limit) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char chunk[4096];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    // Exactly `limit` bytes still pass; one more fails.
    if (n <= 0 || text.size() + static_cast<std::size_t>(n) > limit) {
      ::close(fd);
      if (n == 0) return text;
      return std::nullopt;
    }
    text.append(chunk, static_cast<std::size_t>(n));
  }
}

}  // namespace base
