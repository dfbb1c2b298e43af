// Change notifications on a whole directory tree over inotify: a watch on
// every directory of the tree, new subdirectories watched as they appear,
// removed ones dropped. The owner polls fd() for readability (the UI with
// a socket notifier) and calls read_events().
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace platform {

struct DirWatchEvent {
  std::string path;       // full path of what changed
  bool overflow = false;  // the kernel's queue overflowed: anything may have changed (path: the root)
  friend bool operator==(const DirWatchEvent&, const DirWatchEvent&) = default;
};

class DirWatch {
 public:
  // Watches every directory under `root` (a link as `root` is followed,
  // links inside the tree are not); events name paths under the resolved root.
  // Fails with a text when any directory cannot be watched, e.g. at the
  // user's watch limit.
  static std::expected<DirWatch, std::string> open(const std::filesystem::path& root);

  DirWatch(DirWatch&& other) noexcept;
  DirWatch& operator=(DirWatch&& other) noexcept;
  ~DirWatch();

  int fd() const noexcept { return fd_; }
  std::size_t watched_directories() const noexcept { return paths_.size(); }

  // Everything pending, without blocking. A directory made since the last
  // call is watched from now on, and what it already holds is reported.
  std::vector<DirWatchEvent> read_events();

 private:
  DirWatch(int fd, std::filesystem::path root) noexcept : fd_(fd), root_(std::move(root)) {}
  // Watches `dir` and the directories under it; the first refusal's text.
  std::expected<void, std::string> add_tree(const std::filesystem::path& dir, std::vector<DirWatchEvent>* found);
  std::expected<void, std::string> add_one(const std::filesystem::path& dir);

  int fd_ = -1;
  std::filesystem::path root_;
  std::map<int, std::string> paths_;  // watch descriptor → directory
};

}  // namespace platform
