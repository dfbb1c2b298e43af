#include "base/staged_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <fmt/format.h>

#include "base/fd_write.hpp"
#include "base/io_fault.hpp"

namespace base {

namespace {

std::unexpected<IoError> overwrite_failure(std::string_view what, const std::filesystem::path& path) {
  return std::unexpected(IoError{errno, fmt::format("{} {}", what, path.string())});
}

}  // namespace

std::expected<void, IoError> overwrite_staged_file(const std::filesystem::path& target,
                                                   std::span<const std::uint8_t> content) {
  if (io_fault::should_fail()) {
    errno = EIO;
    return overwrite_failure("overwrite", target);
  }
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return overwrite_failure("open for overwrite", target);
  const bool written = write_all_to_fd(fd, content);
  const int saved = errno;
  const int closed = ::close(fd);
  if (!written) {
    errno = saved;
    return overwrite_failure("write", target);
  }
  if (closed != 0) return overwrite_failure("close", target);
  return {};
}

}  // namespace base
