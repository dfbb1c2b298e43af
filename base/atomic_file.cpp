#include "base/atomic_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/fd_write.hpp"
#include "base/io_fault.hpp"

namespace base {

namespace {

std::atomic<std::uint64_t> temp_counter{0};

std::unexpected<IoError> io_failure(std::string_view what, const std::filesystem::path& path) {
  const int saved = errno;
  return std::unexpected(IoError::from_errno(saved, fmt::format("{} {}", what, path.string())));
}

}  // namespace

std::expected<void, IoError> sync_directory(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return io_failure("open folder", folder);
  int rc = ::fsync(fd);
  if (rc == 0 && io_fault::flush_should_fail()) {
    rc = -1;
    errno = EIO;
  }
  const int saved = errno;
  ::close(fd);
  if (rc != 0) {
    errno = saved;
    return io_failure("fsync folder", folder);
  }
  return {};
}

std::filesystem::path temporary_beside(const std::filesystem::path& target) {
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  return folder / fmt::format(".{}.tmp.{}.{}", target.filename().string(), ::getpid(), temp_counter.fetch_add(1));
}

std::optional<long> temporary_writer(std::string_view name) {
  // ".", a name, ".tmp.", the pid, ".", the counter: read from the end.
  auto digits_before = [&](std::size_t end) {
    std::size_t start = end;
    while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9') --start;
    return start;
  };
  if (name.size() < 2 || name.front() != '.') return std::nullopt;
  const std::size_t counter = digits_before(name.size());
  if (counter == name.size() || counter == 0 || name[counter - 1] != '.') return std::nullopt;
  const std::size_t pid = digits_before(counter - 1);
  if (pid == counter - 1 || counter - 1 - pid > 9) return std::nullopt;
  constexpr std::string_view tag = ".tmp.";
  if (pid < tag.size() + 1 || name.substr(pid - tag.size(), tag.size()) != tag) return std::nullopt;
  long value = 0;
  for (std::size_t i = pid; i < counter - 1; ++i) value = value * 10 + (name[i] - '0');
  return value;
}

namespace {

// Whether the process that named a temporary may still be writing it.
bool writer_may_run(long pid) {
  if (pid <= 0) return false;
  if (pid == ::getpid()) return true;
  if (::kill(static_cast<pid_t>(pid), 0) != 0) return false;  // gone, or another user's
  // A reused id names another program, which writes none of our files.
  std::error_code ec;
  const auto ours = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return true;
  const auto theirs = std::filesystem::read_symlink(fmt::format("/proc/{}/exe", pid), ec);
  return ec || theirs == ours;
}

bool is_folder_entry(int folder_fd, const ::dirent& entry) {
  if (entry.d_type != DT_UNKNOWN) return entry.d_type == DT_DIR;
  struct stat st {};
  return ::fstatat(folder_fd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

// A vault folder holds a few files per item, so the walk reads names as
// the folder gives them (with their type) and builds a path only for what
// it removes or enters.
void remove_abandoned_below(const std::filesystem::path& folder, std::size_t& removed, const std::stop_token& stop) {
  ::DIR* listing = ::opendir(folder.c_str());
  if (listing == nullptr) return;
  std::vector<std::string> folders;
  while (const ::dirent* entry = ::readdir(listing)) {
    if (stop.stop_requested()) break;
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (auto writer = temporary_writer(name); writer && !writer_may_run(*writer)) {
      std::error_code gone;
      if (std::filesystem::remove_all(folder / name, gone) > 0 && !gone) ++removed;
      continue;
    }
    if (is_folder_entry(::dirfd(listing), *entry)) folders.emplace_back(name);
  }
  ::closedir(listing);
  for (const auto& inner : folders) {
    if (stop.stop_requested()) return;
    remove_abandoned_below(folder / inner, removed, stop);
  }
}

}  // namespace

std::size_t remove_abandoned_temporaries(const std::filesystem::path& folder, const std::stop_token& stop) {
  std::size_t removed = 0;
  remove_abandoned_below(folder, removed, stop);
  return removed;
}

std::expected<FileReplacement, IoError> FileReplacement::begin(const std::filesystem::path& target) {
  auto temp_path = temporary_beside(target);
  const int fd = ::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return io_failure("create", temp_path);
  return FileReplacement(fd, std::move(temp_path), target);
}

FileReplacement::FileReplacement(FileReplacement&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      temp_(std::exchange(other.temp_, {})),
      target_(std::move(other.target_)),
      written_(other.written_) {}

FileReplacement::~FileReplacement() {
  if (fd_ >= 0) ::close(fd_);
  if (!temp_.empty()) ::unlink(temp_.c_str());
}

std::expected<void, IoError> FileReplacement::append(std::span<const std::uint8_t> piece) {
  if (fd_ < 0 || temp_.empty()) return std::unexpected(IoError::from_errno(EBADF, "write " + target_.string()));
  if (!write_all_to_fd(fd_, piece)) return io_failure("write", temp_);
  // Writeback starts now, unwaited, so the closing flush finds little left.
  (void)::sync_file_range(fd_, static_cast<off_t>(written_), static_cast<off_t>(piece.size()), SYNC_FILE_RANGE_WRITE);
  written_ += piece.size();
  return {};
}

std::expected<void, IoError> FileReplacement::finish(bool synced, FileIdentity* identity) {
  if (fd_ < 0 || temp_.empty()) return std::unexpected(IoError::from_errno(EBADF, "write " + target_.string()));
  if (synced && ::fsync(fd_) != 0) return io_failure("fsync", temp_);
  if (synced && io_fault::flush_should_fail()) {
    errno = EIO;
    return io_failure("fsync", temp_);
  }
  if (identity == nullptr && close_fd() != 0) return io_failure("close", temp_);
  if (io_fault::should_fail()) {
    errno = io_fault::injected_errno();
    return io_failure("rename over", target_);
  }
  if (::rename(temp_.c_str(), target_.c_str()) != 0) return io_failure("rename over", target_);
  temp_.clear();
  if (identity != nullptr) {
    struct ::stat st {};
    if (::fstat(fd_, &st) != 0) return io_failure("stat", target_);
    *identity = identity_of(st);
    if (close_fd() != 0) return io_failure("close", target_);
  }
  if (!synced) return {};
  std::filesystem::path folder = target_.parent_path();
  if (folder.empty()) folder = ".";
  return sync_directory(folder);
}

int FileReplacement::close_fd() {
  const int rc = fd_ >= 0 ? ::close(fd_) : 0;
  fd_ = -1;
  return rc;
}

std::expected<FileIdentity, IoError> FileReplacement::commit() {
  FileIdentity identity;
  if (auto done = finish(true, &identity); !done) return std::unexpected(done.error());
  return identity;
}

std::expected<void, IoError> FileReplacement::commit_unsynced() { return finish(false, nullptr); }

namespace {

// The whole content as one piece; `identity`, when given, receives the
// identity of the file now in place.
std::expected<void, IoError> replace_file(const std::filesystem::path& target, std::span<const std::uint8_t> content,
                                          FileIdentity* identity, Durability durability = Durability::synced) {
  auto file = FileReplacement::begin(target);
  if (!file) return std::unexpected(file.error());
  if (auto written = file->append(content); !written) return written;
  if (durability == Durability::deferred) return file->commit_unsynced();
  auto committed = file->commit();
  if (!committed) return std::unexpected(committed.error());
  if (identity != nullptr) *identity = *committed;
  return {};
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
