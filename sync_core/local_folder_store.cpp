/*
 * Serves store paths as files below one root folder. A path first goes through the text rule in
 * resolve; reads, writes, deletes and head then also walk the folders to refuse symbolic links.
 * Writes meet in one atomic helper, and the conditional put adds a folder lock and a hash
 * comparison around it. When get or head finds no file, one shared function tells an absent root
 * and an iCloud placeholder from a file that does not exist, because a caller may take not-found
 * for an empty store. The object keeps no state but the root path.
 */
#include "sync_core/local_folder_store.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <limits>
#include <system_error>

#include "base/atomic_file.hpp"
#include "base/encoding.hpp"
#include "base/utf8.hpp"
#include "crypto_core/blake3.hpp"

namespace sync_core {

namespace fs = std::filesystem;

namespace {

SyncError path_refused(std::string_view path) {
  return SyncError::InvalidInput{"path must be relative POSIX without '..': " + std::string(path)};
}

SyncError io_error(const std::error_code& code, std::string_view what, const fs::path& path) {
  return SyncError::io(code.value(), std::string(what) + " " + path.string());
}

SyncError folder_not_accessible(const fs::path& root) {
  return SyncError::Unavailable{"sync folder not accessible: " + root.string()};
}

bool is_folder(const fs::path& path) {
  std::error_code ignored;
  return fs::is_directory(path, ignored);
}

// The placeholder iCloud Drive leaves for a file it has not brought down.
std::optional<fs::path> placeholder_of(const fs::path& target) {
  // A target of docs/a.bin gives docs/.a.bin.icloud.
  if (!target.has_parent_path() || !target.has_filename()) return std::nullopt;
  return target.parent_path() / ("." + target.filename().string() + ".icloud");
}

// Looks at the entry itself, so a dangling symbolic link counts as existing. Errors read as
// absent.
bool exists_unfollowed(const fs::path& path) {
  std::error_code ignored;
  return fs::exists(fs::symlink_status(path, ignored));
}

bool ends_with(std::string_view text, std::string_view end) { return text.ends_with(end); }

// The store's own temporaries (also the atomic writer's ".<name>.tmp.<pid>.<n>")
// and iCloud placeholders are never listed.
bool is_hidden_name(const std::string& name) {
  // A leading dot is required, so notes.tmp is listed while .tmp, .a.tmp and .a.icloud are not.
  if (!base::is_valid_utf8(name) || !name.starts_with('.')) return false;
  if (name.size() > 3 && ends_with(name, ".tmp")) return true;
  if (name.size() > 6 && ends_with(name, ".icloud")) return true;
  return name.find(".tmp.") != std::string::npos;
}

SyncResult<std::string> relative_text(const fs::path& root, const fs::path& file) {
  const fs::path relative = file.lexically_relative(root);
  if (relative.empty()) return std::unexpected(SyncError::DataCorrupted{"path outside root: " + file.string()});
  std::string text;
  for (const fs::path& part : relative) {
    const std::string name = part.string();
    // A file outside the root would give a ".." part, which must not end up in a store path, as
    // resolve refuses it.
    if (name.empty() || name == "." || name == ".." || part.has_root_path())
      return std::unexpected(SyncError::DataCorrupted{"unexpected path segment"});
    if (!text.empty()) text += '/';
    text += base::lossy_utf8(name);
  }
  return text;
}

SyncResult<std::vector<std::uint8_t>> read_whole(const fs::path& target) {
  // O_NOFOLLOW makes the open fail if the last part of the path is a symbolic link, even when it
  // became one after resolve_unlinked looked.
  const int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::unexpected(SyncError::io(errno, "open " + target.string()));
  std::vector<std::uint8_t> bytes;
  std::uint8_t buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // close may change errno, so it is saved first.
      const int error = errno;
      ::close(fd);
      return std::unexpected(SyncError::io(error, "read " + target.string()));
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  ::close(fd);
  return bytes;
}

}  // namespace

std::int64_t unix_ms_of(fs::file_time_type time) {
  using namespace std::chrono;
  const auto since_epoch = fs::file_time_type::clock::to_sys(time).time_since_epoch();
  const auto ns = duration_cast<nanoseconds>(since_epoch).count();
  if (ns < 0) return 0;
  return ns / 1'000'000;
}

SyncResult<fs::path> LocalFolderStore::resolve(const fs::path& root, std::string_view path) {
  // The test for ".." is on the whole text, not by segment, so a name such as a..b is refused too.
  if (path.starts_with('/') || path.find("..") != std::string_view::npos || path.find('\\') != std::string_view::npos)
    return std::unexpected(path_refused(path));
  fs::path target = root;
  std::string_view rest = path;
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view segment = rest.substr(0, slash);
    // Empty segments are dropped, so a//b/ and a/b name the same file and an empty path names the
    // root itself.
    if (!segment.empty()) target /= fs::path(std::string(segment));
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return target;
}

// Walks from the root down and refuses the path at the first link; the root itself is not examined
// and may be a link. For a/b.bin with target_may_be_link the walk checks a and stops before b.bin;
// without it both are checked. Writers and deletion pass true because a rename or unlink acts on
// the link itself, not on what it points to; readers pass false.
SyncResult<fs::path> LocalFolderStore::resolve_unlinked(std::string_view path, bool target_may_be_link) const {
  auto target = resolve(root_, path);
  if (!target) return target;
  const fs::path relative = target->lexically_relative(root_);
  fs::path walked = root_;
  for (auto part = relative.begin(); part != relative.end(); ++part) {
    if (part->empty() || *part == ".") continue;
    walked /= *part;
    const bool last = std::next(part) == relative.end();
    if (last && target_may_be_link) break;
    std::error_code error;
    const auto status = fs::symlink_status(walked, error);
    // Below a part that does not exist there can be no link, and a write may still create the
    // rest.
    if (error || !fs::exists(status)) break;
    if (fs::is_symlink(status)) return std::unexpected(path_refused(path));
  }
  return target;
}

SyncError LocalFolderStore::missing_file_error(const fs::path& target, std::string_view path) const {
  // The root is tested first: a missing sync folder would otherwise look like a missing file, and
  // publish_keyset_bundle takes RemoteNotFound, when no version was seen, as leave to start at
  // version 1.
  if (!is_folder(root_)) return folder_not_accessible(root_);
  if (auto placeholder = placeholder_of(target); placeholder && exists_unfollowed(*placeholder))
    return SyncError::Unavailable{"file not materialized yet (iCloud placeholder): " + std::string(path)};
  return SyncError::RemoteNotFound{std::string(path)};
}

SyncResult<std::vector<RemoteFileEntry>> LocalFolderStore::list() const {
  if (!is_folder(root_)) return std::unexpected(folder_not_accessible(root_));
  std::vector<RemoteFileEntry> entries;
  std::error_code error;
  // With directory_options::none the walk does not enter folders reached through symbolic links.
  fs::recursive_directory_iterator walk(root_, fs::directory_options::none, error);
  if (error) return std::unexpected(io_error(error, "list", root_));
  for (const fs::recursive_directory_iterator end; walk != end; walk.increment(error)) {
    if (error) return std::unexpected(io_error(error, "list", root_));
    const fs::directory_entry& entry = *walk;
    const auto status = entry.symlink_status(error);
    if (error) return std::unexpected(io_error(error, "stat", entry.path()));
    if (!fs::is_regular_file(status) || is_hidden_name(entry.path().filename().string())) continue;
    const auto size = entry.file_size(error);
    // A successful last_write_time would clear the error left by file_size, so it is not called
    // after a failure.
    const auto modified = error ? fs::file_time_type{} : entry.last_write_time(error);
    if (error) return std::unexpected(io_error(error, "stat", entry.path()));
    auto path = relative_text(root_, entry.path());
    if (!path) return std::unexpected(std::move(path.error()));
    entries.push_back({std::move(*path), size, unix_ms_of(modified)});
  }
  // A failed increment turns walk into the end iterator, so the loop stops without reaching the
  // test inside it. Without this one a partial listing would pass as complete.
  if (error) return std::unexpected(io_error(error, "list", root_));
  std::sort(entries.begin(), entries.end(),
            [](const RemoteFileEntry& a, const RemoteFileEntry& b) { return a.path < b.path; });
  return entries;
}

SyncResult<std::vector<std::uint8_t>> LocalFolderStore::get(std::string_view path) const {
  auto target = resolve_unlinked(path, false);
  if (!target) return std::unexpected(std::move(target.error()));
  std::error_code error;
  const auto status = fs::symlink_status(*target, error);
  if (error || !fs::exists(status)) return std::unexpected(missing_file_error(*target, path));
  return read_whole(*target);
}

SyncResult<void> LocalFolderStore::put(std::string_view path, std::span<const std::uint8_t> bytes) const {
  return write(path, bytes, base::Durability::synced);
}

SyncResult<void> LocalFolderStore::put_staged(std::string_view path, std::span<const std::uint8_t> bytes) const {
  return write(path, bytes, base::Durability::deferred);
}

SyncResult<void> LocalFolderStore::flush_staged() const {
  auto synced = base::sync_file_system(root_);
  if (!synced) return std::unexpected(SyncError::Io{std::move(synced.error())});
  return {};
}

SyncResult<void> LocalFolderStore::write(std::string_view path, std::span<const std::uint8_t> bytes,
                                         base::Durability durability) const {
  auto target = resolve_unlinked(path, true);
  if (!target) return std::unexpected(std::move(target.error()));
  std::error_code error;
  if (target->has_parent_path()) {
    fs::create_directories(target->parent_path(), error);
    if (error) return std::unexpected(io_error(error, "create folder", target->parent_path()));
  }
  auto written = base::write_file_atomic(*target, bytes, durability);
  if (!written) return std::unexpected(SyncError::Io{std::move(written.error())});
  return {};
}

namespace {

std::string version_of(std::span<const std::uint8_t> bytes) {
  return base::hex_encode(crypto_core::blake3::hash(bytes));
}

// An flock on a folder, released with the object.
class FolderLock {
 public:
  // Blocks until the lock is granted. A failure is kept in error_ rather than thrown, so the
  // holder must test error() before relying on the lock; 0 means it is held.
  explicit FolderLock(const fs::path& folder) : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ < 0) {
      error_ = errno;
      return;
    }
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      return;
    }
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  int error() const noexcept { return error_; }

 private:
  int fd_ = -1;
  int error_ = 0;
};

}  // namespace

// Hashes the very bytes it returns, with no second read, so the token and the content belong
// together.
SyncResult<VersionedBytes> LocalFolderStore::get_versioned(std::string_view path) const {
  auto bytes = get(path);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  std::string version = version_of(*bytes);
  return VersionedBytes{std::move(*bytes), std::move(version)};
}

SyncResult<ConditionalPut> LocalFolderStore::put_if(std::string_view path, std::span<const std::uint8_t> bytes,
                                                    const std::optional<std::string>& expected) const {
  auto target = resolve_unlinked(path, true);
  if (!target) return std::unexpected(std::move(target.error()));
  const fs::path folder = target->has_parent_path() ? target->parent_path() : root_;
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return std::unexpected(io_error(error, "create folder", folder));
  // The lock sits on the folder because an atomic write renames a new file over the target, and a
  // lock on the old file would no longer guard the name. The folder has to exist before it can be
  // opened, hence the creation above.
  const FolderLock lock(folder);
  if (lock.error() != 0) return std::unexpected(SyncError::io(lock.error(), "lock " + folder.string()));
  std::optional<std::string> current;
  if (exists_unfollowed(*target)) {
    auto bytes_now = read_whole(*target);
    if (!bytes_now) return std::unexpected(std::move(bytes_now.error()));
    current = version_of(*bytes_now);
  }
  // An unset expected means the file must not exist: finding one is a conflict, just as a given
  // token conflicts when the file is gone or hashes differently.
  if (current != expected) return ConditionalPut::conflict;
  // write takes no folder lock of its own; a second FolderLock on this folder would wait for this
  // one for ever.
  if (auto written = write(path, bytes, base::Durability::synced); !written)
    return std::unexpected(std::move(written.error()));
  return ConditionalPut::written;
}

SyncResult<void> LocalFolderStore::delete_file(std::string_view path) const {
  auto target = resolve_unlinked(path, true);
  if (!target) return std::unexpected(std::move(target.error()));
  // A file that is already gone counts as deleted, so a repeated delete succeeds.
  if (!exists_unfollowed(*target)) return {};
  if (::unlink(target->c_str()) != 0) return std::unexpected(SyncError::io(errno, "delete " + target->string()));
  return {};
}

SyncResult<RemoteFileMeta> LocalFolderStore::head(std::string_view path) const {
  auto target = resolve_unlinked(path, false);
  if (!target) return std::unexpected(std::move(target.error()));
  std::error_code error;
  const auto status = fs::symlink_status(*target, error);
  if (error || !fs::exists(status)) return std::unexpected(missing_file_error(*target, path));
  const auto size = fs::file_size(*target, error);
  const auto modified = error ? fs::file_time_type{} : fs::last_write_time(*target, error);
  if (error) return std::unexpected(io_error(error, "stat", *target));
  return RemoteFileMeta{size, unix_ms_of(modified), std::nullopt};
}

// False just when the file is absent and its placeholder is there. A refused path and a file with
// neither give true, so true does not mean that get will succeed.
bool LocalFolderStore::is_materialized(std::string_view path) const {
  auto target = resolve(root_, path);
  if (!target) return true;
  if (exists_unfollowed(*target)) return true;
  auto placeholder = placeholder_of(*target);
  return !(placeholder && exists_unfollowed(*placeholder));
}

}  // namespace sync_core
