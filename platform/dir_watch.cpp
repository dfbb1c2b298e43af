#include "platform/dir_watch.hpp"

#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

namespace platform {

namespace {

constexpr std::uint32_t dir_watch_mask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM |
                                         IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW;

std::string dir_watch_errno_text(std::string_view what, const std::filesystem::path& path, int error) {
  return std::string(what) + " " + path.string() + ": " + std::strerror(error);
}

}  // namespace

std::expected<DirWatch, std::string> DirWatch::open(const std::filesystem::path& root) {
  const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return std::unexpected(dir_watch_errno_text("cannot watch", root, errno));
  // The chosen folder itself may be a link (to a cloud drive's folder, say):
  // it is followed; links inside the tree are not.
  std::error_code error;
  auto resolved = std::filesystem::canonical(root, error);
  if (error) resolved = root;
  DirWatch watch(fd, resolved);
  if (auto added = watch.add_tree(resolved, nullptr); !added) return std::unexpected(added.error());
  return watch;
}

DirWatch::DirWatch(DirWatch&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), root_(std::move(other.root_)), paths_(std::move(other.paths_)) {}

DirWatch& DirWatch::operator=(DirWatch&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    root_ = std::move(other.root_);
    paths_ = std::move(other.paths_);
  }
  return *this;
}

DirWatch::~DirWatch() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<void, std::string> DirWatch::add_one(const std::filesystem::path& dir) {
  const int wd = inotify_add_watch(fd_, dir.c_str(), dir_watch_mask);
  if (wd < 0) return std::unexpected(dir_watch_errno_text("cannot watch", dir, errno));
  // A directory moved within the tree keeps its descriptor: its path is renewed.
  paths_[wd] = dir.string();
  return {};
}

std::expected<void, std::string> DirWatch::add_tree(const std::filesystem::path& dir,
                                                    std::vector<DirWatchEvent>* found) {
  if (auto added = add_one(dir); !added) return added;
  std::error_code error;
  auto it = std::filesystem::recursive_directory_iterator(
      dir, std::filesystem::directory_options::skip_permission_denied, error);
  if (error) return {};  // gone again already: its IN_IGNORED drops it
  for (const auto end = std::filesystem::recursive_directory_iterator(); it != end; it.increment(error)) {
    if (error) break;
    if (found != nullptr) found->push_back({it->path().string(), false});
    if (it->is_symlink(error)) {
      it.disable_recursion_pending();
      continue;
    }
    if (!it->is_directory(error)) continue;
    if (auto added = add_one(it->path()); !added) return added;
  }
  return {};
}

std::vector<DirWatchEvent> DirWatch::read_events() {
  std::vector<DirWatchEvent> events;
  alignas(inotify_event) std::array<char, 64 * 1024> buffer{};
  while (true) {
    const ssize_t length = ::read(fd_, buffer.data(), buffer.size());
    if (length <= 0) break;  // EAGAIN: nothing more pending
    for (ssize_t offset = 0; offset < length;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + offset);
      offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if ((event->mask & IN_Q_OVERFLOW) != 0) {
        events.push_back({root_.string(), true});
        continue;
      }
      const auto dir = paths_.find(event->wd);
      if (dir == paths_.end()) continue;
      if ((event->mask & IN_IGNORED) != 0) {
        paths_.erase(dir);
        continue;
      }
      std::filesystem::path path = dir->second;
      if (event->len > 0) path /= event->name;
      events.push_back({path.string(), false});
      const bool new_directory = (event->mask & IN_ISDIR) != 0 && (event->mask & (IN_CREATE | IN_MOVED_TO)) != 0;
      // A subdirectory refused by the watch limit is left out; the owner's
      // poll still finds its changes.
      if (new_directory) (void)add_tree(path, &events);
    }
  }
  return events;
}

}  // namespace platform
