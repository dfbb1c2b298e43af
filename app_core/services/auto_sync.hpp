// Automatic sync: shortly after item changes (a 4 s debounce), on resume and
// start (throttled to one a minute), on changes in a watched sync folder
// and every five minutes while sync is configured. One run at a time;
// requests during a run become one more run after it.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QObject>

#include "app_core/services/sync_service.hpp"
#include "app_core/state/providers.hpp"
#include "app_core/state/scope.hpp"
#include "app_core/time/timers.hpp"

namespace app_core::services {

// A running watch of a folder tree; destroying it ends the watch.
class FolderWatch {
 public:
  virtual ~FolderWatch() = default;
};

// Starts recursive watches. Events arrive as full paths on the GUI thread;
// an overflow of the system's event queue arrives as the folder's own path
// with `overflow` set.
class FolderWatcher {
 public:
  using EventSink = std::function<void(const std::string& path, bool overflow)>;
  virtual ~FolderWatcher() = default;
  // Fails with a file-system error text (the folder is gone, the user's
  // watch limit is reached).
  virtual std::expected<std::unique_ptr<FolderWatch>, std::string> watch(const std::string& folder, EventSink sink) = 0;
};

// The real watcher: inotify on every directory of the tree.
std::shared_ptr<FolderWatcher> make_inotify_folder_watcher();

// Stores the notice and then raises the counter when the run saw the master
// password changed on another device; nothing otherwise.
Task<void> note_master_password_changed_elsewhere(const SyncRunResult& result, state::Scope& scope);

// Whether a watched-folder event names a file a sync must look at.
bool is_sync_relevant_path(std::string_view path) noexcept;

class AutoSyncCoordinator {
 public:
  static constexpr std::chrono::milliseconds debounce_delay{4000};
  static constexpr std::chrono::milliseconds throttle_interval{60'000};
  static constexpr std::chrono::milliseconds poll_interval{300'000};

  AutoSyncCoordinator(state::Scope& scope, time::TimerScheduler& timers, std::shared_ptr<FolderWatcher> watcher);
  ~AutoSyncCoordinator();
  AutoSyncCoordinator(const AutoSyncCoordinator&) = delete;
  AutoSyncCoordinator& operator=(const AutoSyncCoordinator&) = delete;

  // Restarts the 4 s debounce.
  void schedule();
  // A run unless the last successful one is less than a minute old.
  Task<void> run_now_throttled();
  // Arms the folder watch and the poll for a folder and provider (none:
  // sync is off, nothing armed); the same pair again changes nothing.
  void attach_remote_watch(const std::optional<std::string>& path, const std::optional<std::string>& provider);

  bool running() const noexcept { return running_; }
  bool watching() const noexcept { return watch_ != nullptr; }
  bool polling() const noexcept { return poll_timer_.is_active(); }

 private:
  Task<void> run(std::chrono::milliseconds min_interval);
  using StepDone = std::function<void(std::optional<ServiceError>)>;
  void sync_after_status(const std::shared_ptr<SyncService>& service, const SyncStatus& status, StepDone done);
  void after_sync(const SyncRunResult& result, StepDone done);
  // Step 12 and the finish: logs, raises the removal counter, reloads the list.
  void after_failure(const ServiceError& error, async::Promise<void, ServiceError> promise);
  void finish(async::Promise<void, ServiceError> promise, std::optional<ServiceError> passed_on);

  state::Scope& scope_;
  time::TimerScheduler& timers_;
  std::shared_ptr<FolderWatcher> watcher_;
  time::Timer debounce_timer_;
  time::Timer poll_timer_;
  std::unique_ptr<FolderWatch> watch_;
  std::optional<std::string> watch_key_;
  bool running_ = false;
  bool rerun_requested_ = false;
  std::optional<base::WallTime> last_run_at_;
  std::unique_ptr<QObject> anchor_ = std::make_unique<QObject>();
};

extern const state::ServiceProvider<AutoSyncCoordinator> auto_sync_provider;

}  // namespace app_core::services
