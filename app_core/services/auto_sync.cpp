/*
 * Runs vault syncs in the background, started by a debounced change, a folder watch or a regular
 * poll. A run checks the sync status, syncs, stores a notice if the master password changed
 * elsewhere, and refreshes the vault when local items changed. Failures are logged and also lead
 * to a refresh. At most one run is active: running_ is set in run and cleared in finish, which
 * also schedules the rerun requested meanwhile.
 */
#include "app_core/services/auto_sync.hpp"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "app_core/services/auth_service.hpp"
#include "app_core/services/process_services.hpp"
#include "app_core/services/shared_vault_service.hpp"
#include "app_core/services/vault_providers.hpp"
#include "app_core/services/watchtower.hpp"
#include "base/log.hpp"

namespace app_core::services {

namespace {

std::vector<std::string> warning_texts(const std::vector<SyncWarning>& warnings) {
  std::vector<std::string> texts;
  texts.reserve(warnings.size());
  for (const auto& warning : warnings) texts.push_back(warning.text);
  return texts;
}

// For other providers, or with an empty path, changes made elsewhere are found by the poll alone.
bool auto_sync_watchable(const std::optional<std::string>& path, const std::optional<std::string>& provider) {
  if (!provider || !path || path->empty()) return false;
  return *provider == "local_folder" || *provider == "icloud" || *provider == "lan_share";
}

// Joins both values so that a change in either gives a new key, such as "local_folder|/data/sync";
// with both absent it is "null|null".
std::string auto_sync_watch_key(const std::optional<std::string>& path, const std::optional<std::string>& provider) {
  return provider.value_or("null") + "|" + path.value_or("null");
}

Task<void> auto_sync_refresh(state::Scope& scope) {
  auto vault = scope.read(vault_service_provider);
  if (!vault) return Task<void>::failed(ServiceError{vault.error().message});
  return (*vault)->refresh();
}

}  // namespace

bool is_sync_relevant_path(std::string_view path) noexcept {
  // Plain substring tests: "/data/items/a1" matches, while the folder "/data/items" itself does
  // not, as the closing slash is missing.
  return path.find("sync.manifest") != std::string_view::npos || path.find("/items/") != std::string_view::npos;
}

Task<void> note_master_password_changed_elsewhere(const SyncRunResult& result, state::Scope& scope) {
  if (!result.master_password_changed_elsewhere) return done_task();
  // A counter rather than a flag, so a repeated notice still changes the value. The scope is held
  // by reference and must outlive the storing task.
  auto raise = [&scope] {
    scope.update(master_password_changed_elsewhere_provider, [](std::int64_t n) { return n + 1; });
  };
  auto preferences = scope.read(preferences_service_provider);
  if (!preferences) {
    base::log_line("[Orbalen] master password notice not stored: " + preferences.error().message);
    raise();
    return done_task();
  }
  // The notice is stored first, so a restart after the counter rose still shows it.
  return (*preferences)->set_master_password_changed_elsewhere(true).then(nullptr, [raise](Task<void>::Result stored) {
    if (!stored) base::log_line("[Orbalen] master password notice not stored: " + stored.error().message);
    raise();
  });
}

AutoSyncCoordinator::AutoSyncCoordinator(state::Scope& scope, time::TimerScheduler& timers,
                                         std::shared_ptr<FolderWatcher> watcher)
    : scope_(scope), timers_(timers), watcher_(std::move(watcher)), debounce_timer_(timers), poll_timer_(timers) {}

AutoSyncCoordinator::~AutoSyncCoordinator() {
  // The timer and watch callbacks hold a bare pointer to this object, so they are stopped before
  // its members go.
  debounce_timer_.cancel();
  poll_timer_.cancel();
  watch_.reset();
}

void AutoSyncCoordinator::schedule() {
  // An interval of zero switches the throttle off, so a noted change is synced however recent the
  // last run was.
  debounce_timer_.start_once(debounce_delay, [this] { run(std::chrono::milliseconds(0)); });
}

Task<void> AutoSyncCoordinator::run_now_throttled() { return run(throttle_interval); }

Task<void> AutoSyncCoordinator::run(std::chrono::milliseconds min_interval) {
  // The pending debounce is cancelled only by a run that goes ahead or marks
  // a rerun: a throttled or refused run leaves it to fire, so a change made
  // just before never waits for the next trigger.
  if (running_) {
    debounce_timer_.cancel();
    // However many requests arrive during a run, they become one rerun. Their callers get a
    // finished task at once, not the outcome of the active run.
    rerun_requested_ = true;
    return done_task();
  }
  const auto now = timers_.clock().wall_now();
  // last_run_at_ is set only after a successful sync, so a failed run does not hold back the next
  // attempt.
  if (min_interval.count() > 0 && last_run_at_ && now - *last_run_at_ < min_interval) return done_task();
  // A locked vault or a master password change under way refuses the run, which the caller sees as
  // an ordinary success.
  if (!scope_.read(is_unlocked_provider)) return done_task();
  if (scope_.read(changing_master_password_provider)) return done_task();
  debounce_timer_.cancel();
  // From here each path has to end in finish. One that did not would leave running_ set, and later
  // calls would only mark a rerun.
  running_ = true;

  async::Promise<void, ServiceError> promise;
  auto service = scope_.read(sync_service_provider);
  if (!service) {
    after_failure(ServiceError{service.error().message}, promise);
    return promise.future();
  }
  auto held = *service;
  held->status().then(anchor_.get(), [this, held, promise](Task<SyncStatus>::Result status) {
    if (!status) return after_failure(status.error(), promise);
    // Sync being switched off is no failure: the run ends here without a sync or a refresh.
    if (!status->enabled) return finish(promise, std::nullopt);
    sync_after_status(held, *status, [this, promise](std::optional<ServiceError> error) {
      if (error) return after_failure(*error, promise);
      finish(promise, std::nullopt);
    });
  });
  return promise.future();
}

void AutoSyncCoordinator::sync_after_status(const std::shared_ptr<SyncService>& service, const SyncStatus&,
                                            StepDone done) {
  // A vault whose provider is "icloud" was configured on another platform;
  // this one has no iCloud channel, so its index always counts as current
  // and the vault is synced at once.
  service->sync_now().then(anchor_.get(), [this, done](Task<SyncRunResult>::Result result) {
    if (!result) return done(result.error());
    last_run_at_ = timers_.clock().wall_now();
    base::log_line(fmt::format("[Orbalen] auto sync: up={} down={} conflictsResolved={} pending={} warnings={}",
                               result->uploaded, result->downloaded, result->conflicts_resolved,
                               result->pending_conflicts, warning_texts(result->warnings)));
    after_sync(*result, done);
  });
}

void AutoSyncCoordinator::after_sync(const SyncRunResult& result, StepDone done) {
  // Uploads alone leave the local items as they were: with uploaded 3, downloaded 0 and
  // local_trashed 0 there is no refresh and no rescan.
  const bool changed_locally = result.downloaded > 0 || result.local_trashed > 0;
  // The notice comes before the refresh, so a failing refresh cannot suppress it.
  note_master_password_changed_elsewhere(result, scope_)
      .then(anchor_.get(), [this, changed_locally, done](Task<void>::Result noted) {
        if (!noted) return done(noted.error());
        if (!changed_locally) return done(std::nullopt);
        auto_sync_refresh(scope_).then(anchor_.get(), [this, done](Task<void>::Result refreshed) {
          if (!refreshed) return done(refreshed.error());
          // Scheduled only after the refresh succeeded, so that the rescan follows the updated
          // items. If the provider gives no rescanner, the run still succeeds.
          if (auto rescan = scope_.read(watchtower_auto_rescan_provider)) (*rescan)->schedule();
          done(std::nullopt);
        });
      });
}

void AutoSyncCoordinator::after_failure(const ServiceError& error, async::Promise<void, ServiceError> promise) {
  base::log_line("[Orbalen] auto sync failed: " + error.message);
  if (is_shared_vault_removal(error)) note_shared_vault_removed(scope_, error);
  // The original error stays in the log; the promise fails only if this refresh fails too. When a
  // refresh after a sync was what failed, this is a second attempt at it.
  auto_sync_refresh(scope_).then(anchor_.get(), [this, promise](Task<void>::Result refreshed) {
    finish(promise, refreshed ? std::nullopt : std::optional<ServiceError>(refreshed.error()));
  });
}

void AutoSyncCoordinator::finish(async::Promise<void, ServiceError> promise, std::optional<ServiceError> passed_on) {
  scope_.invalidate(sync_status_provider);
  // Cleared before the promise completes, so a caller that starts a new run on completion is not
  // taken for a rerun request.
  running_ = false;
  if (rerun_requested_) {
    rerun_requested_ = false;
    // The rerun goes through the debounce, so it is joined with changes that are still arriving,
    // and it passes the same checks as any other run.
    schedule();
  }
  if (passed_on) {
    promise.complete(std::unexpected(std::move(*passed_on)));
  } else {
    promise.complete({});
  }
}

void AutoSyncCoordinator::attach_remote_watch(const std::optional<std::string>& path,
                                              const std::optional<std::string>& provider) {
  auto key = auto_sync_watch_key(path, provider);
  if (watch_key_ == key) return;  // the poll keeps its phase
  watch_key_ = std::move(key);
  watch_.reset();
  poll_timer_.cancel();
  // Without a provider the old watch and poll are already stopped, and nothing replaces them.
  if (!provider) return;

  // With an error code, a path that cannot be examined counts as no directory instead of throwing,
  // and polling takes over.
  std::error_code ignored;
  if (auto_sync_watchable(path, provider) && watcher_ && std::filesystem::is_directory(*path, ignored)) {
    auto started = watcher_->watch(*path, [this](const std::string& changed, bool overflow) {
      // An overflow lost events: anything may have changed.
      if (overflow || is_sync_relevant_path(changed)) schedule();
    });
    if (started) {
      watch_ = std::move(*started);
      base::log_line("[Orbalen] auto sync: watching " + *path);
    } else {
      // A file-system error while starting: the poll below still runs.
      base::log_line("[Orbalen] auto sync: " + started.error());
    }
  }
  // The poll runs beside a working watch as well. It is throttled, so a tick soon after a
  // successful sync does nothing.
  poll_timer_.start_repeating(poll_interval, [this] { run_now_throttled(); });
  base::log_line("[Orbalen] auto sync: polling every 5min (" + *provider + ")");
}

}  // namespace app_core::services

namespace app_core::services {

const state::ServiceProvider<AutoSyncCoordinator> auto_sync_provider("autoSyncProvider", state::unbound,
                                                                     "autoSyncProvider must be bound at start");

}  // namespace app_core::services
