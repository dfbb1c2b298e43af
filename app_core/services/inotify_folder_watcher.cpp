// The folder watch of automatic sync on platform::DirWatch: the inotify
// descriptor read on the GUI thread's event loop whenever it is readable.
#include <QSocketNotifier>

#include "app_core/services/auto_sync.hpp"
#include "platform/dir_watch.hpp"

namespace app_core::services {

namespace {

class InotifyFolderWatch final : public FolderWatch {
 public:
  InotifyFolderWatch(platform::DirWatch watch, FolderWatcher::EventSink sink)
      : watch_(std::move(watch)), sink_(std::move(sink)), notifier_(watch_.fd(), QSocketNotifier::Read) {
    QObject::connect(&notifier_, &QSocketNotifier::activated, [this] { deliver(); });
  }

 private:
  void deliver() {
    for (const auto& event : watch_.read_events()) sink_(event.path, event.overflow);
  }

  platform::DirWatch watch_;
  FolderWatcher::EventSink sink_;
  QSocketNotifier notifier_;
};

class InotifyFolderWatcher final : public FolderWatcher {
 public:
  std::expected<std::unique_ptr<FolderWatch>, std::string> watch(const std::string& folder, EventSink sink) override {
    auto opened = platform::DirWatch::open(folder);
    if (!opened) return std::unexpected(opened.error());
    return std::make_unique<InotifyFolderWatch>(std::move(*opened), std::move(sink));
  }
};

}  // namespace

std::shared_ptr<FolderWatcher> make_inotify_folder_watcher() { return std::make_shared<InotifyFolderWatcher>(); }

}  // namespace app_core::services
