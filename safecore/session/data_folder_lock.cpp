#include "safecore/session/data_folder_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "base/io_error.hpp"
#include "base/log.hpp"

namespace safecore::session {

namespace {

// What the lock file says: a holder has the folder (and may be writing it),
// or the last holder let it go with everything it wrote whole.
constexpr std::string_view held_word = "held\n";
constexpr std::string_view free_word = "free\n";

// The errors of a folder that takes no new file: a read-only mount, a folder
// the user may not write, a disk with no room or no free inode.
bool takes_no_writes(int error) noexcept {
  return error == EROFS || error == EACCES || error == EPERM || error == ENOSPC || error == EDQUOT;
}

}  // namespace

DataFolderLock::~DataFolderLock() { release(); }

std::expected<void, FfiError> DataFolderLock::hold(const std::filesystem::path& data_dir) {
  lock::MutexLock guard(mutex_);
  if (fd_ >= 0 && folder_ == data_dir) return {};
  let_go();
  std::error_code error;
  std::filesystem::create_directories(data_dir, error);
  if (error)
    return std::unexpected(
        FfiError::from_io_error(base::IoError::from_error_code(error, "create folder " + data_dir.string())));
  const std::filesystem::path path = data_dir / data_folder_lock_file_name;
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  const bool writable = fd >= 0;
  if (fd < 0 && takes_no_writes(errno)) {
    // flock needs no write access: the lock file is locked as it can be opened.
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 && errno == ENOENT) {
      // No lock file, and the folder takes none: no process can write its
      // files either, so there is nothing for a lock to keep apart.
      base::log_line("[Orbalen] the data folder takes no new files: unlocking it without its lock");
      folder_ = data_dir;
      stopped_before_ = false;
      return {};
    }
  }
  if (fd < 0)
    return std::unexpected(FfiError::from_io_error(base::IoError::from_errno(errno, "open " + path.string())));
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    const int saved = errno;
    ::close(fd);
    if (saved == EWOULDBLOCK) return std::unexpected(FfiError::DataFolderInUse{});
    return std::unexpected(FfiError::from_io_error(base::IoError::from_errno(saved, "lock " + path.string())));
  }
  fd_ = fd;
  writable_ = writable;
  folder_ = data_dir;
  // Anything but the word a holder leaves when it lets go (a new file, an
  // older build's empty one included) may have been left by a stop.
  char said[8] = {};
  stopped_before_ = ::pread(fd_, said, sizeof said, 0) != static_cast<ssize_t>(free_word.size()) ||
                    std::string_view(said, free_word.size()) != free_word;
  // Said before anything of the folder is written, and flushed: a power cut
  // after a write of this holder finds it said.
  if (writable_ && (::pwrite(fd_, held_word.data(), held_word.size(), 0) != static_cast<ssize_t>(held_word.size()) ||
                    ::ftruncate(fd_, static_cast<off_t>(held_word.size())) != 0 || ::fdatasync(fd_) != 0)) {
    base::log_line("[Orbalen] the data folder's lock file does not take its word: " +
                   std::string(std::strerror(errno)));
  } else if (writable_) {
    // The word just written stamps the lock file with the file system's own time.
    std::error_code timed;
    const auto written = std::filesystem::last_write_time(path, timed);
    if (!timed) held_since_ = written;
  }
  return {};
}

void DataFolderLock::let_go() noexcept {
  // A holder that found what a stop left says the folder is in order only
  // once that is repaired; otherwise the next holder looks again. Unflushed:
  // lost, the next holder only looks once more.
  if (fd_ >= 0 && writable_ && !stopped_before_)
    if (::pwrite(fd_, free_word.data(), free_word.size(), 0) != static_cast<ssize_t>(free_word.size()) ||
        ::ftruncate(fd_, static_cast<off_t>(free_word.size())) != 0)
      base::log_line("[Orbalen] the data folder's lock file does not take its word: " +
                     std::string(std::strerror(errno)));
  // Closing the only descriptor of the open file lets the flock go.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  writable_ = false;
  stopped_before_ = false;
  held_since_.reset();
  folder_.clear();
}

void DataFolderLock::release() noexcept {
  lock::MutexLock guard(mutex_);
  let_go();
}

bool DataFolderLock::left_by_a_stop() const {
  lock::MutexLock guard(mutex_);
  return !folder_.empty() && stopped_before_;
}

void DataFolderLock::note_repaired() {
  lock::MutexLock guard(mutex_);
  stopped_before_ = false;
}

std::optional<std::filesystem::file_time_type> DataFolderLock::held_since() const {
  lock::MutexLock guard(mutex_);
  return held_since_;
}

bool DataFolderLock::held() const {
  lock::MutexLock guard(mutex_);
  return !folder_.empty();
}

std::optional<std::filesystem::path> DataFolderLock::folder() const {
  lock::MutexLock guard(mutex_);
  if (folder_.empty()) return std::nullopt;
  return folder_;
}

}  // namespace safecore::session
