/*
 * Carries out the core's file operations and returns filesystem failures as base::IoError values
 * that name the step and the path. Steps that ask base::io_fault first can be made to fail: the
 * real call is then skipped and the injected error takes the same way out as a real one. A tree
 * copy is a mutual recursion, in which copy_tree lists a folder and copy_entry copies a file or
 * goes back to copy_tree for a subfolder.
 */
#include "safecore/files.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "base/atomic_file.hpp"
#include "base/io_fault.hpp"

namespace safecore {

namespace fs = std::filesystem;

namespace {

// The LAN sync share folder holds copies served to other devices; it never
// belongs in a copy of a vault.
constexpr std::string_view lan_share_folder = "lan-share";

// A path ending in a slash has an empty file name, and "." and ".." stand for folders, so none of
// them can be the target of a file write.
bool has_file_name(const fs::path& target) {
  const fs::path name = target.filename();
  return !name.empty() && name != "." && name != "..";
}

std::expected<void, base::IoError> create_folders(const fs::path& folder) {
  // A bare name such as "x.bin" has an empty parent, meaning the current folder, so there is
  // nothing to create.
  if (folder.empty()) return {};
  std::error_code error;
  if (base::io_fault::should_fail())
    error = base::io_fault::injected_error();
  else
    fs::create_directories(folder, error);
  if (error) return std::unexpected(base::IoError::from_error_code(error, "create folder " + folder.string()));
  return {};
}

std::expected<void, base::IoError> copy_entry(const fs::directory_entry& entry, const fs::path& destination);

std::expected<void, base::IoError> copy_tree(const fs::path& source, const fs::path& destination) {
  if (auto created = create_folders(destination); !created) return created;
  std::error_code error;
  fs::directory_iterator it(source, error);
  if (error) return std::unexpected(base::IoError::from_error_code(error, "list " + source.string()));
  for (const fs::directory_iterator end; it != end; it.increment(error)) {
    if (auto copied = copy_entry(*it, destination); !copied) return copied;
  }
  // A failed increment turns the iterator into the end one and so leaves the loop quietly. Without
  // this check a listing cut short would pass for a complete copy.
  if (error) return std::unexpected(base::IoError::from_error_code(error, "list " + source.string()));
  return {};
}

std::expected<void, base::IoError> copy_entry(const fs::directory_entry& entry, const fs::path& destination) {
  const fs::path name = entry.path().filename();
  // Compared by name before the type is looked at, so a file of this name is left out too. The
  // source folder's own name is not checked.
  if (name == lan_share_folder) return {};
  const fs::path target = destination / name;
  std::error_code error;
  // is_directory() follows links, so links are ruled out separately; one that points to a parent
  // folder would otherwise recurse without end. A link to a file is copied as the content it
  // points to.
  const bool is_folder = entry.is_directory(error) && !entry.is_symlink(error);
  if (is_folder) return copy_tree(entry.path(), target);
  if (base::io_fault::should_fail())
    error = base::io_fault::injected_error();
  else
    fs::copy_file(entry.path(), target, fs::copy_options::overwrite_existing, error);
  if (error) return std::unexpected(base::IoError::from_error_code(error, "copy " + entry.path().string()));
  return {};
}

}  // namespace

std::expected<void, base::IoError> write_file_atomic(const fs::path& target, std::span<const std::uint8_t> bytes) {
  // An empty path and "/" stop here; "data/" passes and is refused by the next check.
  if (!target.has_relative_path()) return std::unexpected(base::IoError::invalid_input("path has no parent directory"));
  if (!has_file_name(target)) return std::unexpected(base::IoError::invalid_input("path has no file name"));
  if (auto created = create_folders(target.parent_path()); !created) return created;
  auto written = base::write_file_atomic(target, bytes);
  if (!written) return std::unexpected(std::move(written.error()));
  return {};
}

std::expected<void, base::IoError> write_file_atomic(const fs::path& target, std::string_view text) {
  // Passing a span selects the byte overload, so this does not call itself.
  return write_file_atomic(target, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::expected<std::string, base::IoError> read_file(const fs::path& path) {
  // O_CLOEXEC keeps the descriptor from being inherited by a program started while the file is
  // open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(base::IoError::from_errno(errno, "open " + path.string()));
  std::string content;
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      // A signal interrupted the read before it delivered anything, so it is simply tried again.
      if (errno == EINTR) continue;
      // Saved first because close() may change errno.
      const int saved = errno;
      ::close(fd);
      return std::unexpected(base::IoError::from_errno(saved, "read " + path.string()));
    }
    // Only zero means the end; a short read does not. A file of 20000 bytes may come as 16384,
    // 3616 and then 0.
    if (n == 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return content;
}

std::expected<void, base::IoError> copy_dir_recursive(const fs::path& source, const fs::path& destination) {
  return copy_tree(source, destination);
}

std::expected<void, base::IoError> create_folder_tree(const fs::path& folder) { return create_folders(folder); }

// Works within one filesystem: a rename across two fails and does not fall back to copying.
std::expected<void, base::IoError> rename_path(const fs::path& from, const fs::path& to) {
  std::error_code error;
  if (base::io_fault::should_fail(base::io_fault::Need::names))
    error = base::io_fault::injected_error();
  else
    fs::rename(from, to, error);
  if (error)
    return std::unexpected(base::IoError::from_error_code(error, "rename " + from.string() + " to " + to.string()));
  return {};
}

// The kernel checks for an existing target and renames in one step, so nothing can appear at `to`
// in between, as it could after a separate existence test.
std::expected<void, base::IoError> rename_no_replace(const fs::path& from, const fs::path& to) {
  std::error_code error;
  if (base::io_fault::should_fail(base::io_fault::Need::names))
    error = base::io_fault::injected_error();
  else if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0)
    error = std::error_code(errno, std::generic_category());
  if (error)
    return std::unexpected(base::IoError::from_error_code(error, "rename " + from.string() + " to " + to.string()));
  // The rename has already happened here, so an error from the sync does not mean that `from` is
  // still in place.
  if (auto synced = base::sync_directory(to.parent_path()); !synced) return std::unexpected(std::move(synced.error()));
  return {};
}

std::expected<void, base::IoError> remove_path(const fs::path& path) {
  std::error_code error;
  if (base::io_fault::should_fail(base::io_fault::Need::names))
    error = base::io_fault::injected_error();
  else
    fs::remove(path, error);
  // A missing path sets no error; fs::remove reports it through its return value alone.
  if (error) return std::unexpected(base::IoError::from_error_code(error, "remove " + path.string()));
  return {};
}

std::expected<void, base::IoError> remove_tree(const fs::path& path) {
  std::error_code error;
  if (base::io_fault::should_fail(base::io_fault::Need::names))
    error = base::io_fault::injected_error();
  else
    fs::remove_all(path, error);
  // After a failure part of the tree may already be gone.
  if (error) return std::unexpected(base::IoError::from_error_code(error, "remove " + path.string()));
  return {};
}

std::expected<void, base::IoError> make_private_folder(const fs::path& folder) {
  // Parents get the default mode under the umask; 0700 applies to the last folder alone.
  if (auto parents = create_folders(folder.parent_path()); !parents) return parents;
  const auto failure = [&](int os_error, std::string_view what) {
    return std::unexpected(base::IoError::from_errno(os_error, std::string(what) + " " + folder.string()));
  };
  if (base::io_fault::should_fail()) return failure(EIO, "mkdir");
  // An existing entry is accepted for now; its type and mode are checked below.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return failure(errno, "mkdir");
  struct stat status {};
  // lstat() looks at a link itself and not at its target, so a link to a folder fails the S_ISDIR
  // test and is refused.
  if (::lstat(folder.c_str(), &status) != 0) return failure(errno, "lstat");
  if (!S_ISDIR(status.st_mode)) return failure(ENOTDIR, "lstat");
  // The mask includes the setuid, setgid and sticky bits, so 0755 and 02700 are both reset to
  // 0700. A umask that removed owner bits at mkdir is corrected here too.
  if ((status.st_mode & 07777) != 0700 && ::chmod(folder.c_str(), 0700) != 0) return failure(errno, "chmod");
  return {};
}

}  // namespace safecore
