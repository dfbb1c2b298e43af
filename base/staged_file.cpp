/*
 * Builds a staging folder in steps joined only by paths: a walk makes the folders and lists the
 * other entries, an overwrite gives a file new content, and linking fills in listed files from the
 * source. The walk comes first, since neither of the others makes a folder. Linking takes a name
 * that exists as done, so rewriting before it spares making a link that the overwrite would have
 * to break. Failures come back as values that carry the step and the path.
 */
#include "base/staged_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "base/fd_write.hpp"
#include "base/io_fault.hpp"

namespace base {

namespace fs = std::filesystem;

namespace {

// Takes errno before formatting the message, which may allocate and change it, so call this
// straight after the failed call.
std::unexpected<IoError> overwrite_failure(std::string_view what, const fs::path& path) {
  const int saved = errno;
  return std::unexpected(IoError::from_errno(saved, fmt::format("{} {}", what, path.string())));
}

std::unexpected<IoError> listing_failure(std::string_view what, const fs::path& path, const std::error_code& error) {
  return std::unexpected(IoError::from_error_code(error, fmt::format("{} {}", what, path.string())));
}

// A descriptor on a file of its own, empty: a file shared with another name
// is unlinked here and made anew rather than truncated through the link.
int open_unshared_empty(const fs::path& target) {
  // No O_TRUNC here: it would empty a hard-linked source file before the link count could be
  // checked.
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // close may set errno, and the caller builds its error from it.
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return -1;
  }
  // With one link the inode is this name's alone and can be emptied in place; a file just created
  // has size 0 and skips the truncation.
  if (st.st_nlink <= 1) {
    if (st.st_size == 0 || ::ftruncate(fd, 0) == 0) return fd;
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return -1;
  }
  ::close(fd);
  // Unlinking drops this name only, so the other name keeps its bytes. O_EXCL then makes the open
  // fail if the name has reappeared.
  if (::unlink(target.c_str()) != 0) return -1;
  return ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

// Matches whole paths only: leaving out "a" skips "a/b" because the walk never enters "a".
bool is_left_out(const fs::path& relative, std::span<const fs::path> left_out) {
  return std::find(left_out.begin(), left_out.end(), relative) != left_out.end();
}

std::expected<void, IoError> create_staged_folder(const fs::path& folder) {
  std::error_code error;
  if (io_fault::should_fail())
    error = io_fault::injected_error();
  else
    fs::create_directory(folder, error);
  if (error) return listing_failure("create folder", folder, error);
  return {};
}

// Makes each folder before going into it, so parents exist for their children. In folder "a", an
// entry "b" is listed as "a/b"; the root starts from an empty relative path.
std::expected<void, IoError> stage_folder_into(const fs::path& source, const fs::path& target, const fs::path& relative,
                                               std::span<const fs::path> left_out, std::vector<fs::path>& files) {
  if (auto made = create_staged_folder(target / relative); !made) return made;
  const fs::path folder = source / relative;
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) return listing_failure("list", folder, error);
  // A failed increment turns the iterator into the end, so the loop just stops; the check after it
  // tells that from a finished listing.
  for (const fs::directory_iterator end; it != end; it.increment(error)) {
    fs::path entry = relative / it->path().filename();
    if (is_left_out(entry, left_out)) continue;
    std::error_code status_error;
    // Does not follow links, so a link to a folder is listed like a file and cannot lead the walk
    // into a cycle.
    const auto status = it->symlink_status(status_error);
    if (status_error) return listing_failure("stat", it->path(), status_error);
    if (!fs::is_directory(status)) {
      files.push_back(std::move(entry));
      continue;
    }
    if (auto deeper = stage_folder_into(source, target, entry, left_out, files); !deeper) return deeper;
  }
  if (error) return listing_failure("list", folder, error);
  return {};
}

// The file systems where a hard link cannot be made, or not here.
bool link_unsupported(int error) {
  return error == EXDEV || error == EPERM || error == EMLINK || error == EOPNOTSUPP || error == ENOSYS;
}

std::expected<void, IoError> stage_one_file(const fs::path& from, const fs::path& to) {
  if (io_fault::should_fail(io_fault::Need::names)) {
    errno = io_fault::injected_errno();
    return overwrite_failure("link", from);
  }
  if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) == 0) return {};
  if (errno == EEXIST) return {};  // the staging rewrote it
  if (!link_unsupported(errno)) return overwrite_failure("link", from);
  std::error_code error;
  fs::copy_file(from, to, fs::copy_options::none, error);
  if (error) return listing_failure("copy", from, error);
  return {};
}

}  // namespace

std::expected<void, IoError> overwrite_staged_file(const fs::path& target, std::span<const std::uint8_t> content) {
  if (io_fault::should_fail()) {
    errno = io_fault::injected_errno();
    return overwrite_failure("overwrite", target);
  }
  const int fd = open_unshared_empty(target);
  if (fd < 0) return overwrite_failure("open for overwrite", target);
  const bool written = write_all_to_fd(fd, content);
  // Kept because the writeback hint and the close below may both change errno.
  const int saved = errno;
  // Starts the file's writeback without waiting for it, so that the one
  // flush before the commit finds little left to write. Only a hint: the
  // flush still makes the file durable.
  if (written) (void)::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  const int closed = ::close(fd);
  if (!written) {
    errno = saved;
    return overwrite_failure("write", target);
  }
  if (closed != 0) return overwrite_failure("close", target);
  return {};
}

std::expected<std::vector<fs::path>, IoError> stage_folder_tree(const fs::path& source, const fs::path& target,
                                                                std::span<const fs::path> left_out) {
  std::vector<fs::path> files;
  if (auto staged = stage_folder_into(source, target, fs::path(), left_out, files); !staged)
    return std::unexpected(std::move(staged.error()));
  return files;
}

std::expected<void, IoError> link_unstaged_files(const fs::path& source, const fs::path& target,
                                                 std::span<const fs::path> files) {
  // Stops at the first failure and leaves the files already linked in place.
  for (const fs::path& file : files)
    if (auto staged = stage_one_file(source / file, target / file); !staged) return staged;
  return {};
}

}  // namespace base
