#include "base/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "base/fd_write.hpp"
#include "base/io_fault.hpp"

namespace base {

std::string IoError::describe() const {
  if (os_error == 0) return message;
  return fmt::format("{}: {}", message, std::strerror(os_error));
}

namespace {

std::atomic<std::uint64_t> temp_counter{0};

std::unexpected<IoError> io_failure(std::string_view what, const std::filesystem::path& path) {
  return std::unexpected(IoError{errno, fmt::format("{} {}", what, path.string())});
}

// Closes the descriptor and removes the temporary unless released after the rename.
class TempFile {
 public:
  TempFile(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
  ~TempFile() {
    close_fd();
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  int fd() const { return fd_; }
  const std::filesystem::path& path() const { return path_; }
  int close_fd() {
    int rc = 0;
    if (fd_ >= 0) rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }
  void release() { path_.clear(); }

 private:
  int fd_;
  std::filesystem::path path_;
};

}  // namespace

std::expected<void, IoError> sync_directory(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return io_failure("open folder", folder);
  const int rc = ::fsync(fd);
  const int saved = errno;
  ::close(fd);
  if (rc != 0) {
    errno = saved;
    return io_failure("fsync folder", folder);
  }
  return {};
}

namespace {

// The shared steps; with `identity`, the descriptor stays open over the rename
// and is asked for the identity of the file now in place.
std::expected<void, IoError> replace_file(const std::filesystem::path& target, std::span<const std::uint8_t> content,
                                          FileIdentity* identity, Durability durability = Durability::synced) {
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  const auto temp_name =
      fmt::format(".{}.tmp.{}.{}", target.filename().string(), ::getpid(), temp_counter.fetch_add(1));
  const auto temp_path = folder / temp_name;

  const int fd = ::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return io_failure("create", temp_path);
  TempFile temp(fd, temp_path);

  if (!write_all_to_fd(temp.fd(), content)) return io_failure("write", temp_path);
  if (durability == Durability::synced && ::fsync(temp.fd()) != 0) return io_failure("fsync", temp_path);
  // Deferred: writeback starts now, unwaited, so the caller's one flush finds little left.
  if (durability == Durability::deferred) (void)::sync_file_range(temp.fd(), 0, 0, SYNC_FILE_RANGE_WRITE);
  if (identity == nullptr && temp.close_fd() != 0) return io_failure("close", temp_path);
  if (io_fault::should_fail()) {
    errno = EIO;
    return io_failure("rename over", target);
  }
  if (::rename(temp_path.c_str(), target.c_str()) != 0) return io_failure("rename over", target);
  temp.release();
  if (identity != nullptr) {
    struct ::stat st {};
    if (::fstat(temp.fd(), &st) != 0) return io_failure("stat", target);
    *identity = identity_of(st);
    if (temp.close_fd() != 0) return io_failure("close", target);
  }
  if (durability == Durability::deferred) return {};
  return sync_directory(folder);
}

}  // namespace

std::expected<void, IoError> write_file_atomic(const std::filesystem::path& target,
                                               std::span<const std::uint8_t> content) {
  return replace_file(target, content, nullptr);
}

std::expected<void, IoError> write_file_atomic(const std::filesystem::path& target,
                                               std::span<const std::uint8_t> content, Durability durability) {
  return replace_file(target, content, nullptr, durability);
}

std::expected<void, IoError> sync_file_system(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return io_failure("open", path);
  const int rc = ::syncfs(fd);
  const int saved = errno;
  ::close(fd);
  if (rc != 0) {
    errno = saved;
    return io_failure("syncfs", path);
  }
  return {};
}

std::expected<FileIdentity, IoError> write_file_atomic_identified(const std::filesystem::path& target,
                                                                  std::span<const std::uint8_t> content) {
  FileIdentity identity;
  if (auto written = replace_file(target, content, &identity); !written) return std::unexpected(written.error());
  return identity;
}

std::expected<void, IoError> write_file_atomic(const std::filesystem::path& target, std::string_view content) {
  return write_file_atomic(
      target, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()));
}

}  // namespace base
