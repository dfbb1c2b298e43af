/*
 * Reads whole files through POSIX calls and writes them through the vault store's atomic writer,
 * turning failures into a SyncError for the caller.
 */
#include "sync_core/engine/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "vault_core/store/files.hpp"

namespace sync_core::engine {

namespace {

// Takes errno as the failed call left it, so call this before anything else that may set it.
SyncError io_error(const std::filesystem::path& path, std::string_view what) {
  return SyncError::io(errno, std::string(what) + " " + path.string());
}

}  // namespace

SyncResult<std::vector<std::uint8_t>> read_whole_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(io_error(path, "open"));
  std::vector<std::uint8_t> bytes;
  struct stat info {};
  // The size is only a hint for the reservation: the loop reads until end of file, so a file that
  // grows or reports size 0 is still read whole.
  if (::fstat(fd, &info) == 0 && info.st_size > 0) bytes.reserve(static_cast<std::size_t>(info.st_size));
  std::uint8_t chunk[65536];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      // Built before close, which may overwrite errno.
      auto error = io_error(path, "read");
      ::close(fd);
      return std::unexpected(std::move(error));
    }
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  ::close(fd);
  return bytes;
}

SyncResult<void> write_atomic(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  auto written = vault_core::write_file_atomic(path, bytes);
  if (!written) return std::unexpected(SyncError::Vault{std::move(written.error())});
  return {};
}

SyncResult<void> write_atomic(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                              base::Durability durability) {
  auto written = vault_core::write_file_atomic(path, bytes, durability);
  if (!written) return std::unexpected(SyncError::Vault{std::move(written.error())});
  return {};
}

std::int64_t file_time_ms(const std::filesystem::path& path, std::int64_t now) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || info.st_mtim.tv_sec < 0) return now;
  // Nanoseconds are cut to whole milliseconds: 5 s and 1,999,999 ns give 5001.
  return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1'000'000;
}

}  // namespace sync_core::engine
