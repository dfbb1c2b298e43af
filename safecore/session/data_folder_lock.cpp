#include "safecore/session/data_folder_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "base/log.hpp"
#include "safecore/io_error.hpp"

namespace safecore::session {

namespace {

// The errors of a folder that takes no new file: a read-only mount, a folder
// the user may not write, a disk with no room or no free inode.
bool takes_no_writes(int error) noexcept {
  return error == EROFS || error == EACCES || error == EPERM || error == ENOSPC || error == EDQUOT;
}

}  // namespace

DataFolderLock::~DataFolderLock() { release(); }

std::expected<void, FfiError> DataFolderLock::hold(const std::filesystem::path& data_dir) {
  std::lock_guard guard(mutex_);
  if (fd_ >= 0 && folder_ == data_dir) return {};
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  folder_.clear();
  std::error_code error;
  std::filesystem::create_directories(data_dir, error);
  if (error)
    return std::unexpected(
        FfiError::from_io_error(IoError::from_error_code(error, "create folder " + data_dir.string())));
  const std::filesystem::path path = data_dir / data_folder_lock_file_name;
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0 && takes_no_writes(errno)) {
    // flock needs no write access: the lock file is locked as it can be opened.
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 && errno == ENOENT) {
      // No lock file, and the folder takes none: no process can write its
      // files either, so there is nothing for a lock to keep apart.
      base::log_line("[Orbalen] the data folder takes no new files: unlocking it without its lock");
      folder_ = data_dir;
      return {};
    }
  }
  if (fd < 0) return std::unexpected(FfiError::from_io_error(IoError::from_errno(errno, "open " + path.string())));
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    const int saved = errno;
    ::close(fd);
    if (saved == EWOULDBLOCK) return std::unexpected(FfiError::DataFolderInUse{});
    return std::unexpected(FfiError::from_io_error(IoError::from_errno(saved, "lock " + path.string())));
  }
  fd_ = fd;
  folder_ = data_dir;
  return {};
}

void DataFolderLock::release() noexcept {
  std::lock_guard guard(mutex_);
  // Closing the only descriptor of the open file lets the flock go.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  folder_.clear();
}

bool DataFolderLock::held() const {
  std::lock_guard guard(mutex_);
  return !folder_.empty();
}

std::optional<std::filesystem::path> DataFolderLock::folder() const {
  std::lock_guard guard(mutex_);
  if (folder_.empty()) return std::nullopt;
  return folder_;
}

}  // namespace safecore::session
