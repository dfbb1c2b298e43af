// Automatic sync on virtual time with fakes: the debounce, the rerun after
// a busy run, the throttle after a success only, the refusals while locked
// or changing the master password, sync switched off, the pending
// debounce kept through a throttled run, what a run reloads, the removal
// counter, the master-password notice, the watch re-arm rules, and the
// folder events of a real tree.
#include "app_core/services/auto_sync.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app_core/services/auth_service.hpp"
#include "app_core/services/process_services.hpp"
#include "app_core/services/shared_vault_service.hpp"
#include "app_core/services/sync_bindings.hpp"
#include "app_core/services/vault_providers.hpp"
#include "app_core/services/watchtower.hpp"
#include "app_core/tests/gui_test_support.hpp"
#include "app_core/tests/sync_fakes.hpp"
#include "base/tests/temp_dir.hpp"

namespace app_core::services {
namespace auto_sync_test {

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using sync_fakes::CountingVaultService;
using sync_fakes::PendingAnswers;

// Each sync is recorded with the virtual time it started at, so a test can compare start times as
// well as counts. With immediate set, sync_now answers at once. Without it the task stays pending
// until the test calls answers.settle, which is how a run is held open while other calls arrive.
class ScriptedSyncService final : public UnconfiguredSyncService {
 public:
  explicit ScriptedSyncService(std::function<milliseconds()> now) : now_(std::move(now)) {}
  Task<SyncStatus> status() override {
    ++status_reads;
    return Task<SyncStatus>::ready(status_answer);
  }
  Task<SyncRunResult> sync_now() override {
    syncs.push_back(now_());
    if (immediate) return Task<SyncRunResult>::ready(*immediate);
    return answers.next();
  }
  // Enabled by default, so a run gets past the status check and reaches sync_now. The sync-off
  // test replaces it with a default SyncStatus.
  SyncStatus status_answer{.enabled = true, .provider = "webdav"};
  int status_reads = 0;
  std::vector<milliseconds> syncs;
  std::optional<Task<SyncRunResult>::Result> immediate;
  PendingAnswers<SyncRunResult> answers;

 private:
  std::function<milliseconds()> now_;
};

class RecordingFolderWatcher final : public FolderWatcher {
 public:
  // Counts itself in and out through a pointer into the watcher, so alive tells whether the
  // coordinator still holds a watch. The watcher must therefore outlive its watches.
  struct Watch final : FolderWatch {
    explicit Watch(int* alive) : alive_(alive) { ++*alive_; }
    ~Watch() override { --*alive_; }
    int* alive_;
  };
  // The folder is noted before the refusal, so folders lists attempts and not successes. The sink
  // is kept on success only, and a test then calls it to play the part of the file system.
  std::expected<std::unique_ptr<FolderWatch>, std::string> watch(const std::string& folder, EventSink sink) override {
    folders.push_back(folder);
    if (refuse) return std::unexpected(std::string("cannot watch ") + folder + ": No space left on device");
    events = std::move(sink);
    return std::make_unique<Watch>(&alive);
  }
  std::vector<std::string> folders;
  EventSink events;
  int alive = 0;
  bool refuse = false;
};

class AutoSync : public ::testing::Test {
 protected:
  // The order matters: the overrides need the fakes and preferences, and the coordinator needs a
  // finished scope. The rescan builder dereferences scope_, which is still null while the scope is
  // being constructed, so it must not run before the first read.
  void SetUp() override {
    testing::ensure_application();
    preferences_store_ = PreferencesStore::open(prefs_dir_ / "preferences.json");
    preferences_ = std::make_shared<PreferencesService>(preferences_store_, [] { return std::vector<std::string>{}; });
    scope_ = std::make_unique<state::Scope>(std::vector<state::Override>{
        state::override_value(sync_service_provider, std::shared_ptr<SyncService>(sync_)),
        state::override_value(vault_service_provider, std::shared_ptr<VaultService>(vault_)),
        state::override_value(preferences_service_provider, preferences_),
        state::override_build(watchtower_auto_rescan_provider,
                              [this](state::Watch&) {
                                return std::make_shared<WatchtowerAutoRescan>(*scope_, timers_,
                                                                              [this] { rescans_.push_back(now()); });
                              }),
        state::override_build(sync_status_provider,
                              [this](state::Watch&) {
                                // Every build of the status provider is counted, which makes an
                                // invalidation by the coordinator visible as one more build.
                                ++status_builds_;
                                return Task<SyncStatus>::ready(SyncStatus{});
                              }),
    });
    scope_->set(is_unlocked_provider, true);
    scope_->read(sync_status_provider);  // built once: later builds are invalidations
    coordinator_ = std::make_unique<AutoSyncCoordinator>(*scope_, timers_, watcher_);
  }
  // The coordinator was given a reference to the scope, so it has to go first.
  void TearDown() override {
    coordinator_.reset();
    scope_.reset();
  }

  milliseconds now() const { return now_; }
  // A duration that is no multiple of 100 ms is rounded up: 250 ms would take three steps and move
  // the clock by 300 ms. now_ moves before the timers fire, so a task due at 4 s records 4 s and
  // not 3.9 s.
  void advance(milliseconds by) {
    // Step by step, so the clock a task reads is its due time.
    for (milliseconds step{0}; step < by; step += 100ms) {
      now_ += 100ms;
      timers_.advance(100ms);
    }
  }
  // The build made by the read in SetUp is subtracted, so a count of 0 means the status was never
  // invalidated.
  int invalidations() const { return status_builds_ - 1; }
  static SyncRunResult result_with(std::int64_t downloaded = 0, std::int64_t local_trashed = 0) {
    SyncRunResult result;
    result.downloaded = downloaded;
    result.local_trashed = local_trashed;
    return result;
  }

  base::testing::TestClock clock_;
  time::testing::VirtualTimers timers_{clock_};
  milliseconds now_{0};
  base::testing::TempDir prefs_dir_{"orbalen-autosync"};
  std::shared_ptr<PreferencesStore> preferences_store_;
  std::shared_ptr<PreferencesService> preferences_;
  // The lambda reads now_ at each call, so the fake follows advance without being told the time.
  std::shared_ptr<ScriptedSyncService> sync_ = std::make_shared<ScriptedSyncService>([this] { return now_; });
  std::shared_ptr<CountingVaultService> vault_ = std::make_shared<CountingVaultService>(clock_);
  std::shared_ptr<RecordingFolderWatcher> watcher_ = std::make_shared<RecordingFolderWatcher>();
  std::vector<milliseconds> rescans_;
  int status_builds_ = 0;
  std::unique_ptr<state::Scope> scope_;
  std::unique_ptr<AutoSyncCoordinator> coordinator_;
};

// The second change at 3 s moves the deadline from 4 s to 7 s. Time runs on to 13 s, which would
// also reveal a sync left over from the first change.
TEST_F(AutoSync, TwoChangesThreeSecondsApartGiveOneSyncFourSecondsAfterTheSecond) {
  sync_->immediate = result_with();
  coordinator_->schedule();
  advance(3s);
  coordinator_->schedule();
  advance(10s);
  EXPECT_EQ(sync_->syncs, std::vector<milliseconds>{7s});
  EXPECT_EQ(invalidations(), 1);
}

// No immediate answer is set, so the run begun at 4 s stays open. The changes come at 4, 5 and 6
// s, and the last debounce expires at 10 s, still inside that run.
TEST_F(AutoSync, ChangesDuringARunGiveExactlyOneMoreFourSecondsAfterItEnds) {
  coordinator_->schedule();
  advance(4s);
  ASSERT_EQ(sync_->syncs, std::vector<milliseconds>{4s});
  for (int change = 0; change < 3; ++change) {
    coordinator_->schedule();
    advance(1s);
  }
  advance(10s);  // the debounce fired during the run: a rerun is marked
  EXPECT_TRUE(coordinator_->running());
  // The call is ready at once although the run is still open: it does not wait for the run in
  // progress.
  EXPECT_EQ(coordinator_->run_now_throttled().is_ready(), true);  // also only marks the rerun
  // The clock stands at 17 s here, so the single rerun is expected at 21 s. Several marks made
  // during one run add up to one rerun.
  sync_->answers.settle(result_with());
  const auto ended = now();
  // Set after the first run was settled, so that the rerun finishes by itself instead of hanging
  // like the first.
  sync_->immediate = result_with();
  advance(60s);
  EXPECT_EQ(sync_->syncs, (std::vector<milliseconds>{4s, ended + 4s}));
}

// The first success at 0 s blocks the call at 30 s and no longer blocks the one at 61 s. The
// failing run at 122 s is followed by another at 123 s, giving four syncs in all.
TEST_F(AutoSync, TheThrottleFollowsASuccessOnly) {
  sync_->immediate = result_with();
  coordinator_->run_now_throttled();
  advance(30s);
  coordinator_->run_now_throttled();
  EXPECT_EQ(sync_->syncs.size(), 1u);
  advance(31s);
  coordinator_->run_now_throttled();
  EXPECT_EQ(sync_->syncs.size(), 2u);

  sync_->immediate = Task<SyncRunResult>::Result(std::unexpected(ServiceError{"FfiError.unavailable(field0: x)"}));
  advance(61s);
  coordinator_->run_now_throttled();
  advance(1s);
  coordinator_->run_now_throttled();  // the failure set no throttle
  EXPECT_EQ(sync_->syncs.size(), 4u);
}

// Zero status reads show that both refusals come before the service is asked anything, unlike the
// sync-off case, which reads the status once.
TEST_F(AutoSync, LockedOrChangingTheMasterPasswordDoesNothingAtAll) {
  sync_->immediate = result_with();
  scope_->set(is_unlocked_provider, false);
  coordinator_->schedule();
  advance(5s);
  coordinator_->run_now_throttled();
  // Unlocked again so that the password change is the one remaining reason to refuse.
  scope_->set(is_unlocked_provider, true);
  scope_->set(changing_master_password_provider, true);
  coordinator_->run_now_throttled();
  EXPECT_EQ(sync_->status_reads, 0);
  EXPECT_TRUE(sync_->syncs.empty());
  EXPECT_EQ(invalidations(), 0);
  EXPECT_FALSE(coordinator_->running());
}

TEST_F(AutoSync, SyncOffReadsTheStatusOnceAndInvalidatesIt) {
  sync_->status_answer = SyncStatus{};
  coordinator_->run_now_throttled();
  EXPECT_EQ(sync_->status_reads, 1);
  EXPECT_EQ(invalidations(), 1);
  EXPECT_TRUE(sync_->syncs.empty());
  EXPECT_FALSE(coordinator_->running());
}

// A throttled resume no longer drops the change's pending debounce.
TEST_F(AutoSync, AThrottledRunKeepsThePendingDebouncedSync) {
  // The change at 10 s is due at 14 s and the throttled call comes at 12 s. The sync at 14 s also
  // shows that a debounced run ignores the throttle, since the success at 0 s is less than a
  // minute old.
  sync_->immediate = result_with();
  coordinator_->run_now_throttled();  // a success: the next minute is throttled
  advance(10s);
  coordinator_->schedule();
  advance(2s);
  coordinator_->run_now_throttled();  // throttled
  advance(10s);
  EXPECT_EQ(sync_->syncs, (std::vector<milliseconds>{0s, 14s}));
}

// The refused call at 1 s must not cancel the timer set at 0 s. The vault is unlocked again before
// 4 s, so the sync can run at its original time.
TEST_F(AutoSync, ALockedRunKeepsThePendingDebounceUntilItFires) {
  sync_->immediate = result_with();
  coordinator_->schedule();
  advance(1s);
  scope_->set(is_unlocked_provider, false);
  coordinator_->run_now_throttled();  // refused
  scope_->set(is_unlocked_provider, true);
  advance(5s);
  EXPECT_EQ(sync_->syncs, std::vector<milliseconds>{4s});
}

// Either count above zero is enough for a reload and a rescan; a run that moved nothing locally
// leaves both alone.
TEST_F(AutoSync, OnlyARunThatChangedLocalItemsReloadsTheListAndRescans) {
  struct Case {
    std::int64_t downloaded, local_trashed;
    bool reloads;
  };
  for (const auto& c : {Case{0, 0, false}, Case{2, 0, true}, Case{0, 1, true}}) {
    SCOPED_TRACE(c.downloaded * 10 + c.local_trashed);
    // The fakes live through the whole loop, so their counts start again for each case.
    vault_->refreshes = 0;
    rescans_.clear();
    sync_->immediate = result_with(c.downloaded, c.local_trashed);
    coordinator_->schedule();
    advance(4s);
    advance(1s);  // the rescan's 800 ms
    EXPECT_EQ(vault_->refreshes, c.reloads ? 1 : 0);
    EXPECT_EQ(rescans_.size(), c.reloads ? 1u : 0u);
    // Gives timers left over from this case a minute to fire before the next case resets the
    // counts.
    advance(60s);
  }
}

// A failed run reloads the list whatever the error, so refreshes reaches 2, while the counter
// rises for the SharedVaultRemoved kind and stays at 1 after the Io error. The second call runs
// without any wait because a failure sets no throttle.
TEST_F(AutoSync, ARemovalFromASharedVaultRaisesTheCounterAfterAFailedRun) {
  sync_->immediate = Task<SyncRunResult>::Result(
      std::unexpected(ServiceError{"FfiError.sharedVaultRemoved(field0: 0 titles)", ErrorKind::SharedVaultRemoved}));
  coordinator_->run_now_throttled();
  EXPECT_EQ(scope_->read(shared_vault_removed_provider), 1);
  EXPECT_EQ(vault_->refreshes, 1);
  EXPECT_EQ(invalidations(), 1);

  sync_->immediate = Task<SyncRunResult>::Result(
      std::unexpected(ServiceError{"FfiError.io(field0: refused)", ErrorKind::Io, ErrorCause::None, "refused"}));
  coordinator_->run_now_throttled();
  EXPECT_EQ(scope_->read(shared_vault_removed_provider), 1);
  EXPECT_EQ(vault_->refreshes, 2);
}

// The core's removal by its kind, with the titles it names kept for the notice.
TEST_F(AutoSync, ARemovalByItsKindKeepsTheUnsyncedTitles) {
  sync_->immediate =
      Task<SyncRunResult>::Result(std::unexpected(ServiceError{"FfiError.sharedVaultRemoved(field0: 2 titles)",
                                                               ErrorKind::SharedVaultRemoved,
                                                               ErrorCause::None,
                                                               "2 titles",
                                                               {"Bank", "Mail"}}));
  coordinator_->run_now_throttled();
  EXPECT_EQ(scope_->read(shared_vault_removed_provider), 1);
  EXPECT_EQ(scope_->read(shared_vault_removed_unsynced_provider), (std::vector<std::string>{"Bank", "Mail"}));
}

// Both the sync and the reload after it fail, and the caller gets the reload's error, not the
// sync's. The status is still invalidated and running() is false again, so this path must not skip
// the finishing steps.
TEST_F(AutoSync, AFailedReloadAfterAFailedRunReachesTheCallerAfterTheFinish) {
  sync_->immediate = Task<SyncRunResult>::Result(std::unexpected(ServiceError{"FfiError.io(field0: x)"}));
  vault_->refresh_error = ServiceError{"FfiError.notUnlocked()"};
  auto run = coordinator_->run_now_throttled();
  // peek gives null for a task that is still pending, so this check has to come before the result
  // is dereferenced.
  ASSERT_NE(run.peek(), nullptr);
  ASSERT_FALSE(*run.peek());
  EXPECT_EQ(run.peek()->error().message, "FfiError.notUnlocked()");
  EXPECT_EQ(invalidations(), 1);
  EXPECT_FALSE(coordinator_->running());
}

TEST_F(AutoSync, TheMasterPasswordNoticeIsStoredBeforeTheCounterRises) {
  auto result = result_with();
  result.master_password_changed_elsewhere = true;
  sync_->immediate = result;
  std::vector<bool> stored_when_raised;
  // The listener reads the preference at the very moment the counter changes. Had the counter
  // risen before the notice was stored, a false would be recorded here.
  auto subscription = scope_->listen(master_password_changed_elsewhere_provider, [&](std::int64_t, std::int64_t) {
    stored_when_raised.push_back(preferences_->master_password_changed_elsewhere());
  });
  coordinator_->run_now_throttled();
  // The counter may rise after the call has returned, so the real event loop is run until the
  // listener has fired, for at most 5 s.
  ASSERT_TRUE(testing::process_events_until([&] { return !stored_when_raised.empty(); }, 5s));
  EXPECT_EQ(stored_when_raised, std::vector<bool>{true});
  EXPECT_EQ(scope_->read(master_password_changed_elsewhere_provider), 1);

  result.master_password_changed_elsewhere = false;
  sync_->immediate = result;
  // Gets past the one-minute throttle. Without it the call would be refused, and the unchanged
  // counter would prove nothing about the cleared flag.
  advance(61s);
  coordinator_->run_now_throttled();
  EXPECT_EQ(scope_->read(master_password_changed_elsewhere_provider), 1);
}

// The folder and the provider together form the key of a watch. The steps change one or both of
// them and check the folder watch and the poll separately, because the poll runs on in cases where
// no folder can be watched.
TEST_F(AutoSync, AttachRemoteWatchReArmsOnlyForANewProviderOrFolder) {
  base::testing::TempDir folder{"orbalen-autosync-folder"};
  const std::string path = folder.path().string();
  sync_->immediate = result_with();

  coordinator_->attach_remote_watch(path, "local_folder");
  EXPECT_EQ(watcher_->folders, std::vector<std::string>{path});
  EXPECT_TRUE(coordinator_->watching());
  EXPECT_TRUE(coordinator_->polling());
  advance(100s);
  coordinator_->attach_remote_watch(path, "local_folder");  // same key: untouched
  EXPECT_EQ(watcher_->folders.size(), 1u);
  advance(200s);  // the poll keeps its phase: it fires at 300 s
  // A poll armed anew by the second attach at 100 s would have fired at 400 s instead.
  EXPECT_EQ(sync_->syncs, std::vector<milliseconds>{300s});

  // With no folder the old watch is destroyed, while the poll stays for the provider.
  coordinator_->attach_remote_watch(std::nullopt, "webdav");
  EXPECT_EQ(watcher_->alive, 0);
  EXPECT_FALSE(coordinator_->watching());
  EXPECT_TRUE(coordinator_->polling());

  // A folder that does not exist is never handed to the watcher, so the count of attempts stays at
  // 1.
  coordinator_->attach_remote_watch((folder / "missing").string(), "local_folder");
  EXPECT_EQ(watcher_->folders.size(), 1u);
  EXPECT_FALSE(coordinator_->watching());
  EXPECT_TRUE(coordinator_->polling());

  watcher_->refuse = true;  // the watch limit: swallowed, the poll still runs
  coordinator_->attach_remote_watch(path, "lan_share");
  EXPECT_FALSE(coordinator_->watching());
  EXPECT_TRUE(coordinator_->polling());

  // Without a provider the poll ends too, and its timer is cancelled, even though a valid folder
  // is still given.
  coordinator_->attach_remote_watch(path, std::nullopt);
  EXPECT_FALSE(coordinator_->watching());
  EXPECT_FALSE(coordinator_->polling());
  EXPECT_EQ(timers_.pending(), 0u);
}

// The manifest and a .json file under items count as sync files; the items directory itself and
// other files do not. An overflow carries just the root path, so there the flag decides and not
// the name.
TEST_F(AutoSync, FolderEventsScheduleForTheManifestItemsAndAnOverflowOnly) {
  base::testing::TempDir folder{"orbalen-autosync-folder"};
  sync_->immediate = result_with();
  coordinator_->attach_remote_watch(folder.path().string(), "local_folder");
  ASSERT_TRUE(watcher_->events);
  struct Case {
    std::string path;
    bool overflow;
    bool schedules;
  };
  const std::string root = folder.path().string();
  for (const auto& c :
       {Case{root + "/a/b/vault/sync.manifest", false, true}, Case{root + "/a/b/vault/items/0190a.json", false, true},
        Case{root + "/a/b/vault/notes.txt", false, false}, Case{root + "/a/b/vault/items", false, false},
        Case{root, true, true}}) {
    SCOPED_TRACE(c.path);
    // A case takes 64 s, so the fifth is checked at 260 s, before the poll at 300 s can add a sync
    // of its own.
    sync_->syncs.clear();
    watcher_->events(c.path, c.overflow);
    advance(4s);
    EXPECT_EQ(sync_->syncs.size(), c.schedules ? 1u : 0u);
    advance(60s);
  }
}

// The real inotify watch of a temporary tree: manifest and item changes at
// depth 3 arm the debounce, other files do not, a directory made after
// arming is watched.
TEST_F(AutoSync, ARealTreeWatchSchedulesForSyncFilesAtDepthThree) {
  base::testing::TempDir folder{"orbalen-autosync-tree"};
  const auto vault = folder.path() / "a" / "b" / "vault";
  std::filesystem::create_directories(vault / "items");
  auto coordinator = std::make_unique<AutoSyncCoordinator>(*scope_, timers_, make_inotify_folder_watcher());
  coordinator->attach_remote_watch(folder.path().string(), "local_folder");
  ASSERT_TRUE(coordinator->watching());
  ASSERT_EQ(timers_.pending(), 1u);  // the poll
  // The temporary stream is closed at the end of the statement, so the file is complete when the
  // lambda returns.
  auto write = [](const std::filesystem::path& path) { std::ofstream(path) << "x"; };
  // Two pending timers mean the poll plus a debounce. Virtual time stands still while waiting, so
  // an armed debounce cannot expire unseen. Where none is expected, the full 2 s pass.
  auto debounce_armed = [&] { return testing::process_events_until([&] { return timers_.pending() == 2; }, 2s); };

  write(folder.path() / "a" / "b" / "notes.txt");
  EXPECT_FALSE(debounce_armed());

  write(vault / "sync.manifest");
  EXPECT_TRUE(debounce_armed());
  // No immediate answer is set, so this sync stays open to the end of the test. Its debounce timer
  // is gone all the same, and a later change arms a new one during the run.
  advance(5s);  // the sync ran: only the poll is left
  ASSERT_EQ(timers_.pending(), 1u);

  std::filesystem::create_directories(vault / "items" / "late");
  // The condition is never true, so this waits the full 200 ms. An inotify watch does not cover
  // subdirectories by itself, so the new directory needs its own watch before a file is written
  // into it.
  testing::process_events_until([] { return false; }, 200ms);
  write(vault / "items" / "late" / "0190b.json");
  EXPECT_TRUE(debounce_armed());
}

}  // namespace auto_sync_test
}  // namespace app_core::services

namespace app_core::services {
namespace auto_sync_test {

// The bindings: one controller, rescan and coordinator per scope, the
// rescan's expiry building the report anew through that controller.
TEST(SyncBindings, EachScopeGetsItsOwnObjectsAndTheRescanGoesThroughTheController) {
  testing::ensure_application();
  base::testing::TestClock clock;
  time::testing::VirtualTimers timers(clock);
  auto slot = std::make_shared<ScopeSlot>();
  auto overrides = sync_and_security_overrides(slot, timers, nullptr);
  state::Scope scope(std::move(overrides));
  // The overrides are made before the scope exists, so they receive a slot that is filled here.
  // This has to happen before the first read that needs the scope.
  slot->scope = &scope;
  scope.set(is_unlocked_provider, true);

  auto controller = scope.read(watchtower_controller_provider);
  auto rescan = scope.read(watchtower_auto_rescan_provider);
  auto coordinator = scope.read(auto_sync_provider);
  ASSERT_TRUE(controller && rescan && coordinator);
  EXPECT_EQ(scope.read(watchtower_controller_provider)->get(), controller->get());

  EXPECT_EQ((*controller)->generation(), 0u);
  (*rescan)->schedule();
  timers.advance(std::chrono::milliseconds(800));
  EXPECT_EQ((*controller)->generation(), 1u);
  ASSERT_NE(scope.read(watchtower_report_provider).data(), nullptr);  // the in-memory service's empty report
  EXPECT_EQ(*scope.read(watchtower_report_provider).data(), WatchtowerReport::empty());
}

}  // namespace auto_sync_test
}  // namespace app_core::services
