/*
 * Drives the core between locked and unlocked, by password and by AI grant, and checks what each
 * change leaves behind in the state, the log and the vault files. Most tests create vaults in the
 * fixture's data folder, lock, unlock, and then ask the state which sessions are open. Upkeep work
 * done during an unlock is steered by replacing functions of an upkeep table; the replacements
 * capture nothing and report through variables at namespace scope, which a test must reset before
 * it starts. Tests about simultaneous work hold one thread at a condition variable, so their order
 * does not depend on sleeps.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>
#include <stop_token>
#include <thread>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/atomic_file.hpp"
#include "base/io_fault.hpp"
#include "base/secret.hpp"
#include "safecore/api/vault/account_lifecycle.hpp"
#include "safecore/api/vaults/registry.hpp"
#include "safecore/session/caller.hpp"
#include "safecore/session/lock.hpp"
#include "safecore/session/unlock.hpp"
#include "safecore/tests/lifecycle_support.hpp"
#include "safecore/tests/session_test_support.hpp"
#include "vault_core/manager/import_batches.hpp"
#include "vault_core/manager/upkeep_stamp.hpp"

namespace safecore::api::vault {
namespace unlock_lock_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::error_of;

base::SecretString password(std::string_view text = test::test_password) { return base::SecretString(text); }

// The callback does no work, so the result shows just whether the vault has a session that can be
// reached: 1 if so, otherwise the error, such as NotUnlocked.
CoreResult<int> touch(CoreState& state, std::string_view vault_id) {
  return state.with_session(vault_id, [](session::Session&) -> vault_core::VaultResult<int> { return 1; });
}

bool has_session(CoreState& state, std::string_view vault_id) { return touch(state, vault_id).has_value(); }

class UnlockAndLock : public ::testing::Test, public test::DataDirFixture {
 protected:
  // Two vaults, locked: "default" and "v_b".
  void two_vaults() {
    // v_b is created last and is therefore the active vault when the lock comes. Tests that unlock
    // without naming a vault depend on this.
    create();
    create("v_b");
    ASSERT_TRUE(lock_vault(state));
  }
};

TEST_F(UnlockAndLock, LockEmptiesTheStateAndKeepsTheActiveVault) {
  create();
  create("v_b");
  ASSERT_TRUE(lock_vault(state));
  EXPECT_FALSE(state.account_unlocked().value());
  EXPECT_FALSE(is_unlocked(state).value());
  EXPECT_EQ(error_of(touch(state, "default")), FfiError(FfiError::NotUnlocked{}));
  // The session of every created vault goes, not just that of the active one.
  EXPECT_EQ(error_of(touch(state, "v_b")), FfiError(FfiError::NotUnlocked{}));
  EXPECT_EQ(state.current_vault_id().value(), "v_b");
  // Locking a locked core changes nothing.
  EXPECT_TRUE(lock_vault(state));
  EXPECT_EQ(state.current_vault_id().value(), "v_b");
}

TEST_F(UnlockAndLock, UnlockOpensEveryVaultAndActivatesThePreferredOne) {
  two_vaults();
  ASSERT_TRUE(unlock(state, password(), "default"));
  EXPECT_TRUE(state.account_unlocked().value());
  EXPECT_TRUE(has_session(state, "default"));
  EXPECT_TRUE(has_session(state, "v_b"));
  EXPECT_EQ(state.current_vault_id().value(), "default");
}

TEST_F(UnlockAndLock, APreferredVaultThatDidNotOpenGivesTheFirstOpened) {
  two_vaults();
  // The id names no vault of this account. Since v_b was active before the lock, ending up on
  // "default" shows that the choice falls to the first opened vault and not back to the stored
  // one.
  ASSERT_TRUE(unlock(state, password(), "v_0123456789abcdef0123456789abcdef"));
  EXPECT_EQ(state.current_vault_id().value(), "default");
}

TEST_F(UnlockAndLock, WithoutAVaultIdTheStoredActiveVaultStays) {
  two_vaults();  // v_b was active when locked
  ASSERT_TRUE(unlock(state, password(), std::nullopt));
  EXPECT_EQ(state.current_vault_id().value(), "v_b");
}

TEST_F(UnlockAndLock, AWrongPasswordIsInvalidCredentialsAndLeavesAnUnlockedStateAsItWas) {
  two_vaults();
  EXPECT_EQ(error_of(unlock(state, password("wrong"), std::nullopt)), FfiError(FfiError::InvalidCredentials{}));
  EXPECT_FALSE(state.account_unlocked().value());

  ASSERT_TRUE(unlock(state, password(), "v_b"));
  // The wrong password comes with the other vault's id. An unlock that changed anything before
  // checking the password would show up below as a lost session or as "default" being active.
  EXPECT_EQ(error_of(unlock(state, password("wrong"), "default")), FfiError(FfiError::InvalidCredentials{}));
  EXPECT_TRUE(state.account_unlocked().value());
  EXPECT_TRUE(has_session(state, "default"));
  EXPECT_TRUE(has_session(state, "v_b"));
  EXPECT_EQ(state.current_vault_id().value(), "v_b");
}

TEST_F(UnlockAndLock, NoAccountIsNotFound) {
  // No vault was created in this test, so there is no account to compare a password with, and the
  // answer differs from that for a wrong password.
  EXPECT_EQ(error_of(unlock(state, password(), std::nullopt)), FfiError(FfiError::NotFound{}));
}

// Kept outside the test because the replaced rebuild function has no captures to count with.
int rebuilds = 0;

TEST_F(UnlockAndLock, ARepairLogsItsLineAndRebuildsThatVaultsManifest) {
  two_vaults();
  rebuilds = 0;
  session::VaultUpkeep upkeep;
  // The result is the number of signatures repaired. The vault is told apart by its folder name; 3
  // for "default" calls for a log line and a rebuild, and 0 for v_b calls for neither.
  upkeep.repair_signatures = [](const auto& manager, const auto&, auto&) -> vault_core::VaultResult<std::uint32_t> {
    return manager.root().filename() == "default" ? 3u : 0u;
  };
  upkeep.rebuild_manifest = [](const auto&, const auto&) -> vault_core::VaultResult<void> {
    ++rebuilds;
    return {};
  };
  upkeep.inline_project_refs = [](const auto& manager, const auto&) -> vault_core::VaultResult<std::uint32_t> {
    if (manager.root().filename() == "v_b") return std::unexpected(vault_core::VaultError::not_found());
    return 2u;
  };
  test::LogCapture log;
  ASSERT_TRUE(unlock(state, password(), std::nullopt, upkeep));
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "[Orbalen] default: repaired 3 stale item signature(s)",
                             "[Orbalen] default: inlined variable refs in 2 project(s)",
                             "[Orbalen] v_b: inlining project refs failed: item not found",
                         }));
  // One rebuild for two vaults: only "default" had something repaired.
  EXPECT_EQ(rebuilds, 1);
  // The failed inlining is logged, but it does not cost v_b its session.
  EXPECT_TRUE(has_session(state, "v_b"));
}

// The vaults are kept up side by side: "default" waits in its repair until
// "v_b" has been repaired (giving up after a long while, so that a one-by-one
// upkeep fails rather than hangs). Its lines still come first.
std::mutex side_by_side_mutex;
std::condition_variable side_by_side_changed;
bool v_b_repaired = false;
bool default_saw_v_b = false;

TEST_F(UnlockAndLock, VaultsAreKeptUpSideBySideAndLogInVaultOrder) {
  two_vaults();
  v_b_repaired = default_saw_v_b = false;
  session::VaultUpkeep upkeep;
  upkeep.repair_signatures = [](const auto& manager, const auto&, auto&) -> vault_core::VaultResult<std::uint32_t> {
    // Both repairs take this mutex, and the wait below releases it, so v_b can get in while
    // "default" waits.
    std::unique_lock lock(side_by_side_mutex);
    if (manager.root().filename() == "v_b") {
      v_b_repaired = true;
      side_by_side_changed.notify_all();
      return 2u;
    }
    // If v_b was repaired first, the condition already holds and the wait ends at once. If the
    // vaults were handled one after the other with "default" first, the 60 seconds would run out
    // and the result would be false.
    default_saw_v_b = side_by_side_changed.wait_for(lock, 60s, [] { return v_b_repaired; });
    return 1u;
  };
  upkeep.inline_project_refs = [](const auto& manager, const auto&) -> vault_core::VaultResult<std::uint32_t> {
    if (manager.root().filename() == "default") return std::unexpected(vault_core::VaultError::corrupted());
    return 0u;
  };
  test::LogCapture log;
  ASSERT_TRUE(unlock(state, password(), std::nullopt, upkeep));
  EXPECT_TRUE(default_saw_v_b);
  // "default" ends its repair after v_b has begun to report, so lines written in order of
  // completion could put v_b first. The fixed order shows that they are sorted by vault.
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "[Orbalen] default: repaired 1 stale item signature(s)");
  EXPECT_TRUE(lines[1].starts_with("[Orbalen] default: inlining project refs failed: ")) << lines[1];
  EXPECT_EQ(lines[2], "[Orbalen] v_b: repaired 2 stale item signature(s)");
  EXPECT_TRUE(has_session(state, "default"));
  EXPECT_TRUE(has_session(state, "v_b"));
}

TEST_F(UnlockAndLock, RepairAndRebuildFailuresAreLoggedAndTheUnlockGoesOn) {
  two_vaults();
  session::VaultUpkeep upkeep;
  upkeep.repair_signatures = [](const auto& manager, const auto&, auto&) -> vault_core::VaultResult<std::uint32_t> {
    if (manager.root().filename() == "v_b") return std::unexpected(vault_core::VaultError::not_found());
    return 1u;
  };
  upkeep.rebuild_manifest = [](const auto&, const auto&) -> vault_core::VaultResult<void> {
    return std::unexpected(vault_core::VaultError::corrupted());
  };
  test::LogCapture log;
  ASSERT_TRUE(unlock(state, password(), std::nullopt, upkeep));
  const auto lines = log.lines();
  // The failed rebuild of "default" follows its repair line. For v_b the repair itself failed, so
  // there is one line and no attempt at a rebuild.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "[Orbalen] default: repaired 1 stale item signature(s)");
  EXPECT_TRUE(lines[1].starts_with("[Orbalen] default: rebuild after repair failed: ")) << lines[1];
  EXPECT_EQ(lines[2], "[Orbalen] v_b: signature repair failed: item not found");
}

TEST_F(UnlockAndLock, TheRealUpkeepOpensAFreshVaultQuietly) {
  two_vaults();
  test::LogCapture log;
  // No upkeep table is passed, so the real one runs. Its silence on healthy vaults is what lets
  // the next tests compare whole logs.
  ASSERT_TRUE(unlock(state, password(), std::nullopt));
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(UnlockAndLock, TheRealUpkeepReSignsAStaleManifest) {
  two_vaults();
  // A missing manifest signature counts as stale. It is reported as one item signature, though the
  // file belongs to the manifest.
  fs::remove(*this / "v_b" / "manifest.sig");
  test::LogCapture log;
  ASSERT_TRUE(unlock(state, password(), std::nullopt));
  EXPECT_EQ(log.lines(), std::vector<std::string>{"[Orbalen] v_b: repaired 1 stale item signature(s)"});
  EXPECT_TRUE(fs::exists(*this / "v_b" / "manifest.sig"));
  // The vault must also be readable after the repair, beyond having the file back.
  auto listed =
      state.with_session("v_b", [](session::Session& s) { return s.manager.listing().list_items(s.keys, {}); });
  EXPECT_TRUE(listed) << listed.error().describe();
}

// A killed writer's temporaries go at the next unlock; a live writer's stay.
TEST_F(UnlockAndLock, TheRealUpkeepRemovesTemporariesOfWritersThatEnded) {
  two_vaults();
  // The child ends at once through _exit, which skips the exit handlers and buffered output it
  // copied from the test process.
  const pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  int status = 0;
  // Once the child has been waited for, its process id no longer belongs to any process. Before
  // that it would still exist as a zombie and could pass for a live writer.
  ASSERT_EQ(::waitpid(ended, &status, 0), ended);
  const fs::path items = *this / "v_b" / "items";
  // The temporary's name carries the id of the process that wrote it, here the ended child.
  const fs::path left = items / fmt::format(".0190a1b2-0000-7000-8000-000000000001.sig.tmp.{}.3", ended);
  // Named as a writer in this still running process would name it, so the upkeep has to leave it
  // alone.
  const fs::path live = base::temporary_beside(items / "x.item");
  test::write_text(left, "left by a kill");
  test::write_text(live, "being written");
  // The walk goes beside the checks; its line still comes first.
  fs::remove(*this / "v_b" / "manifest.sig");
  test::LogCapture log;
  ASSERT_TRUE(unlock(state, password(), std::nullopt));
  EXPECT_FALSE(fs::exists(left));
  EXPECT_TRUE(fs::exists(live));
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"[Orbalen] v_b: removed 1 left-over temporary file(s)",
                                                   "[Orbalen] v_b: repaired 1 stale item signature(s)"}));
}

// An import killed part way is taken back whole by the next unlock, which
// says so in the log and in the vault list.
TEST_F(UnlockAndLock, TheRealUpkeepTakesBackAnImportThatWasKilledPartWay) {
  two_vaults();
  ASSERT_TRUE(unlock(state, password(), std::nullopt));
  std::string csv = "url,username,password,totp,extra,name,grouping,fav\n";
  for (int row = 0; row < 300; ++row)
    csv += fmt::format("https://site{0}.example/,user{0},pw{0},,,Account {0},Web,0\n", row);
  // Buffered output is written out before the fork, so the child holds no copy of it that could
  // appear a second time.
  std::fflush(nullptr);
  const pid_t importer = ::fork();
  ASSERT_GE(importer, 0);
  if (importer == 0) {
    (void)state.with_session("v_b", [&](session::Session& s) {
      // Set inside the callback, directly before the import, so that opening the session does not
      // use up part of the count. After the fork the fault exists in the child's memory alone, and
      // the parent is not affected.
      base::testing::ScopedIoFault kill(250, base::testing::ScopedIoFault::Action::kill);
      return vault_core::manager::import_lastpass_batch(s.manager, s.keys, csv, base::l10n::Language::En);
    });
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(importer, &status, 0), importer);
  // Proves that the child was really killed. An import that ran to its end would leave through
  // _exit(0), and the rest of the test would then have nothing to take back.
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  // The parent's state is still unlocked from before the fork. It has to be locked so that the
  // next unlock opens the vault anew and finds what the child left.
  ASSERT_TRUE(lock_vault(state));

  test::LogCapture log;
  ASSERT_TRUE(unlock(state, password(), std::nullopt));
  const auto lines = log.lines();
  // How many items were written before the kill is not fixed here, so the line is compared without
  // its number; a count of 0 is ruled out, as it would mean that nothing had been taken back.
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return line.starts_with("[Orbalen] v_b: took back an unfinished import of ") && !line.ends_with(" of 0 item(s)");
  })) << fmt::format("{}", fmt::join(lines, "\n"));
  auto listed =
      state.with_session("v_b", [](session::Session& s) { return s.manager.listing().list_items(s.keys, {}); });
  ASSERT_TRUE(listed) << listed.error().describe();
  // A partly kept import would show as items here, and a journal left behind would make the
  // following unlock start over.
  EXPECT_TRUE(listed->empty()) << listed->size() << " items of the killed import stayed";
  EXPECT_FALSE(fs::exists(*this / "v_b" / "import.journal"));
  // The vault list tells the UI, as a count, which vault had one taken back.
  auto refs = api::vaults::list_vaults(state);
  ASSERT_TRUE(refs) << refs.error().display();
  for (const auto& ref : *refs) {
    SCOPED_TRACE(ref.id);
    if (ref.id == "v_b") {
      ASSERT_TRUE(ref.import_taken_back.has_value());
      EXPECT_GT(*ref.import_taken_back, 0u);
    } else {
      EXPECT_EQ(ref.import_taken_back, std::nullopt);
    }
  }
  // The next unlock finds nothing to take back and says nothing.
  ASSERT_TRUE(lock_vault(state));
  ASSERT_TRUE(unlock(state, password(), std::nullopt));
  refs = api::vaults::list_vaults(state);
  ASSERT_TRUE(refs) << refs.error().display();
  // The count describes the latest unlock. It does not stay with the vault after an unlock that
  // had nothing to take back.
  for (const auto& ref : *refs) EXPECT_EQ(ref.import_taken_back, std::nullopt) << ref.id;
}

// Every file of a folder with its content.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
  // Maps relative paths to contents. Folders are entered with a marker, so an empty folder that
  // appears or vanishes also makes two snapshots differ.
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    files[entry.path().lexically_relative(folder).string()] =
        entry.is_directory() ? std::string("<folder>") : test::read_text(entry.path());
  return files;
}

// An unlock on a full disk that would repair a vault changes none of its
// files; the next unlock with room repairs it and every item reads.
TEST_F(UnlockAndLock, AnUnlockOnAFullDiskLeavesTheVaultsFilesAndTheNextOneRepairs) {
  two_vaults();
  fs::remove(*this / "v_b" / "manifest.sig");
  const auto before = snapshot(*this / "v_b");
  {
    // The fault lasts until the end of this block, so the disk has room again for the second
    // unlock.
    base::testing::ScopedIoFault full(1, base::testing::ScopedIoFault::Action::full);
    // The unlock itself must succeed: being unable to write the repair is no reason to keep the
    // user out.
    ASSERT_TRUE(unlock(state, password(), std::nullopt));
  }
  // Comparing inside EXPECT_TRUE prints the message on a difference, rather than the contents of
  // the vault's files.
  EXPECT_TRUE(snapshot(*this / "v_b") == before) << "the full-disk unlock changed the vault's files";
  // Without this lock the vault would stay open as the first unlock left it, with its repair still
  // undone.
  ASSERT_TRUE(lock_vault(state));
  test::LogCapture log;
  ASSERT_TRUE(unlock(state, password(), std::nullopt));
  EXPECT_EQ(log.lines(), std::vector<std::string>{"[Orbalen] v_b: repaired 1 stale item signature(s)"});
  auto listed =
      state.with_session("v_b", [](session::Session& s) { return s.manager.listing().list_items(s.keys, {}); });
  EXPECT_TRUE(listed) << listed.error().describe();
}

// ---- Locking behind poisoned locks.

// Keys of the open sessions, observed as they are wiped (on whichever
// thread lets a secret go, so under a lock).
std::mutex wiped_lock;
std::vector<const void*> wiped;
// Notes the address alone, never the bytes. The call may come from any thread that releases a
// secret, hence the mutex around the list.
void note_wipe(const void* data, std::size_t) {
  const std::lock_guard hold(wiped_lock);
  wiped.push_back(data);
}

// Gives the place of the session's key, or null without a session. After the lock the pointer may
// be compared but not read, since the key behind it is gone.
const void* session_key_address(CoreState& state, std::string_view vault_id) {
  const void* address = nullptr;
  auto found = state.with_session(vault_id, [&](session::Session& s) -> vault_core::VaultResult<int> {
    address = s.keys->vmk.data();
    return 1;
  });
  return found ? address : nullptr;
}

// An exception that leaves the callback poisons the lock that with_session holds. It is caught
// here so that the test can go on with the state in that condition.
void poison_sessions(CoreState& state) {
  try {
    (void)state.with_session("default", [](session::Session&) -> vault_core::VaultResult<int> {
      throw std::runtime_error("holder failed");
    });
  } catch (const std::runtime_error&) {
  }
}

TEST_F(UnlockAndLock, APoisonedSessionsLockStillDropsTheAccountAndEverySession) {
  create();
  // The address must be taken before the lock is poisoned, because it is read through with_session
  // too.
  const void* key = session_key_address(state, "default");
  ASSERT_NE(key, nullptr);
  poison_sessions(state);
  wiped.clear();
  // The observer is set for the span of the lock call alone, so the list holds the wipes of that
  // time and not those of the setup.
  base::testing::set_wipe_observer(note_wipe);
  auto locked = lock_vault(state);
  base::testing::set_wipe_observer(nullptr);
  const std::lock_guard hold(wiped_lock);
  ASSERT_FALSE(locked);
  // The lock reports the poisoned mutex as an error, yet it has done its work: the account is gone
  // and the session's key was wiped.
  EXPECT_EQ(*locked.error().aborted(), Aborted{"sessions mutex poisoned"});
  EXPECT_FALSE(state.account_unlocked().value());
  EXPECT_NE(std::find(wiped.begin(), wiped.end(), key), wiped.end());
}

std::expected<void, Aborted> failing_step(CoreState&) { return std::unexpected(Aborted{"ai grant mutex poisoned"}); }
std::expected<void, Aborted> second_failure(CoreState&) { return std::unexpected(Aborted{"later failure"}); }

TEST_F(UnlockAndLock, AnEarlierFailingStepStillLetsTheAccountAndSessionsGo) {
  create();
  const auto table = session::lock_steps();
  // Two failing steps go ahead of the real table, so the real steps run with errors already behind
  // them.
  std::vector<session::LockStep> steps{{"failing", failing_step}, {"also failing", second_failure}};
  steps.insert(steps.end(), table.begin(), table.end());
  auto locked = session::run_lock_steps(state, steps);
  ASSERT_FALSE(locked);
  // The first failure is the one returned; the later one neither replaces it nor stops the
  // remaining steps.
  EXPECT_EQ(locked.error(), Aborted{"ai grant mutex poisoned"});
  EXPECT_FALSE(state.account_unlocked().value());
  // The outer result is a success that holds nothing: the sessions can still be asked, and there
  // is no session left to take.
  EXPECT_FALSE(state.take_session("default").value().has_value());
}

// A lock still at work (its first step waits here) when an unlock comes:
// the unlock waits for the lock's end, and what it opens stays open, with
// the data folder held.
std::mutex held_lock_mutex;
std::condition_variable held_lock_changed;
bool lock_in_first_step = false;
bool lock_may_go_on = false;

// Announces that the lock has begun and then holds it there. The wait releases the mutex, which
// lets the test read the first flag and set the second.
std::expected<void, Aborted> held_step(CoreState&) {
  std::unique_lock lock(held_lock_mutex);
  lock_in_first_step = true;
  held_lock_changed.notify_all();
  held_lock_changed.wait(lock, [] { return lock_may_go_on; });
  return {};
}

TEST_F(UnlockAndLock, AnUnlockThatComesWhileALockIsAtWorkComesAfterItWhole) {
  create();
  lock_in_first_step = lock_may_go_on = false;
  const auto table = session::lock_steps();
  std::vector<session::LockStep> steps{{"held", held_step}};
  steps.insert(steps.end(), table.begin(), table.end());
  std::expected<void, Aborted> locked;
  std::thread locking([&] { locked = session::run_lock_steps(state, steps); });
  {
    std::unique_lock lock(held_lock_mutex);
    // The unlock may start only once the lock is at work. Otherwise it could run first, and the
    // test would say nothing about waiting.
    held_lock_changed.wait(lock, [] { return lock_in_first_step; });
  }
  // The loop below also ends on this flag, so an unlock that does not wait for the lock leads to
  // failed checks and not to a hanging test.
  std::atomic<bool> unlock_returned = false;
  CoreResult<void> unlocked;
  std::thread unlocking([&] {
    unlocked = unlock(state, password(), std::nullopt);
    unlock_returned = true;
  });
  // Before the lock goes on, the unlock has either come to wait for it or ended.
  while (!unlock_returned && state.lock_changes_waiting() == 0) std::this_thread::yield();
  {
    // The flag changes under the mutex so that the change cannot fall between the held step's look
    // at it and its going to sleep, which would lose the wake-up.
    std::lock_guard lock(held_lock_mutex);
    lock_may_go_on = true;
  }
  held_lock_changed.notify_all();
  locking.join();
  unlocking.join();
  EXPECT_TRUE(locked);
  ASSERT_TRUE(unlocked);
  EXPECT_TRUE(is_unlocked(state).value());
  EXPECT_TRUE(has_session(state, "default"));
  // Had the lock's last steps run after the unlock, they would have closed the new sessions and
  // let the folder go.
  EXPECT_TRUE(state.data_folder_lock().held());
}

// ---- A lock while the checks behind the first rows are inside a vault.

// The check of a vault holds after its first file until released or stopped.
std::mutex held_check_mutex;
std::condition_variable_any held_check_changed;
bool check_held = false;
std::atomic<int> files_checked{0};

// Called after each checked file. The first call holds and later ones return at once, so the
// counter also tells how far the check got.
void hold_after_first_file(const std::stop_token& stop) {
  if (++files_checked != 1) return;
  std::unique_lock lock(held_check_mutex);
  // The wait ends when the check is released or when a stop is requested through the token, which
  // is why this needs condition_variable_any.
  held_check_changed.wait(lock, stop, [] { return !check_held; });
}

void release_check() {
  {
    std::lock_guard lock(held_check_mutex);
    check_held = false;
  }
  held_check_changed.notify_all();
}

// The lock waits for the check only to its next file: the rest of the vault
// is left unchecked and unrecorded, and the next upkeep checks it whole.
TEST_F(UnlockAndLock, ALockDuringTheUpkeepsCheckOfAVaultEndsItAtTheNextItem) {
  create();
  constexpr int items = 40;
  ASSERT_TRUE(state.with_session("default", [](session::Session& s) {
    // The notes are made in a single batch, and the first one that fails ends it with its error.
    return s.manager.run_batch(s.keys, [&]() -> vault_core::VaultResult<void> {
      for (int i = 0; i < items; ++i) {
        vault_core::ItemPayload payload;
        payload.title = vault_core::Text(fmt::format("Note {}", i));
        payload.body = vault_core::SecureNoteBody{};
        if (auto made = s.manager.edits().create_item(s.keys, std::move(payload)); !made)
          return std::unexpected(made.error());
      }
      return {};
    });
  }));
  ASSERT_TRUE(lock_vault(state));
  // Without a stamp the next check reads every file and leaves one at its end.
  const fs::path stamp = *this / "default" / vault_core::manager::upkeep_stamp_file_name;
  fs::remove(stamp);
  state.background_upkeep().set_enabled(true);
  // With no time allowed for waiting, the unlock returns while the check is still held at its
  // first file.
  state.background_upkeep().set_longest_wait(0ms);
  session::VaultUpkeep upkeep = session::default_vault_upkeep();
  // The rest of the table stays the real one, so the check that gets interrupted is the real
  // check.
  upkeep.after_checked_file = hold_after_first_file;
  files_checked = 0;
  check_held = true;

  ASSERT_TRUE(unlock(state, password(), std::nullopt, upkeep));
  while (files_checked.load() == 0) std::this_thread::yield();
  // The check is surely inside the vault by now, and nothing has released it. This call can return
  // only because the lock requests a stop; without that, both would wait for ever.
  ASSERT_TRUE(lock_vault(state));
  EXPECT_FALSE(state.background_upkeep().running());
  // Of 40 notes only the files up to the stop may be counted. The stamp must be missing as well,
  // or the next upkeep would take the vault for checked.
  EXPECT_LT(files_checked.load(), items) << "the check went on through the vault after the lock";
  EXPECT_FALSE(fs::exists(stamp)) << "a stopped check recorded the vault as checked";
  // Clears the hold for the second round, where the first file calls the same wait again and must
  // pass straight through.
  release_check();

  files_checked = 0;
  ASSERT_TRUE(unlock(state, password(), std::nullopt, upkeep));
  state.background_upkeep().wait_until_done();
  // The second check starts from the beginning rather than from where the first was stopped, so it
  // counts at least one file for each note.
  EXPECT_GE(files_checked.load(), items);
  EXPECT_TRUE(fs::exists(stamp));
  ASSERT_TRUE(lock_vault(state));
  state.background_upkeep().set_enabled(false);
}

// ---- The AI grant paths.

// Deadlines on the clock of the state it is given to.
session::AiAccessGrant grant_for(const session::Clock& clock, std::string id) {
  session::AiAccessGrant grant;
  grant.grant_client = "agent";
  grant.grant_id = std::move(id);
  grant.expire_after(clock, 120s);
  return grant;
}

// Opens the account directly from the data folder, without touching the state. It throws on
// failure because it has no result type to carry the error.
account_store::UnlockedAccount open_account(const fs::path& data) {
  auto unlocked = account_store::unlock_account(data, test::test_password);
  if (!unlocked) throw std::runtime_error("unlock_account failed");
  return std::move(*unlocked);
}

TEST_F(UnlockAndLock, AGrantOfferOverAUserUnlockIsDropped) {
  two_vaults();
  ASSERT_TRUE(unlock(state, password(), "v_b"));
  test::FakeClock clock;
  // Dropping the offer is a success and not an error: the user's own unlock goes on, with its
  // active vault unchanged.
  ASSERT_TRUE(session::unlock_for_ai_grant(state, grant_for(clock, "r1"), open_account(data())));
  EXPECT_FALSE(state.gate().grant_in_force().value());
  EXPECT_EQ(state.current_vault_id().value(), "v_b");
  EXPECT_TRUE(is_unlocked(state).value());
}

TEST_F(UnlockAndLock, AGrantOpensTheVaultsForItsClientOnly) {
  two_vaults();
  // The grant has to stay in force through the lines below, so its deadline is set on the system
  // clock and not on a fake one.
  ASSERT_TRUE(session::unlock_for_ai_grant(state, grant_for(session::system_clocks(), "r1"), open_account(data())));
  EXPECT_TRUE(state.gate().grant_in_force().value());
  EXPECT_FALSE(is_unlocked(state).value());  // the UI's own calls are refused
  {
    // Within this block calls are made as the client named in the grant, and for that caller the
    // same state counts as unlocked.
    test::ScopedCaller caller("agent", false);
    EXPECT_TRUE(is_unlocked(state).value());
  }
  // The relay's lock for another grant changes nothing; for this one it locks.
  EXPECT_FALSE(session::lock_from_relay(state, "r2").value());
  EXPECT_TRUE(state.account_unlocked().value());
  auto removed = session::lock_from_relay(state, "r1").value();
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->grant_id, "r1");
  EXPECT_FALSE(state.account_unlocked().value());
  EXPECT_FALSE(state.gate().grant_in_force().value());
}

TEST_F(UnlockAndLock, AGrantWhoseVaultsDoNotOpenEndsFullyLocked) {
  two_vaults();
  test::FakeClock clock;
  auto account = open_account(data());
  // The account opens but has no vault to offer. The grant must not survive this half-way state,
  // so the account is dropped again as well.
  account.vaults.clear();
  auto opened = session::unlock_for_ai_grant(state, grant_for(clock, "r1"), std::move(account));
  EXPECT_EQ(error_of(opened), FfiError(FfiError::Internal{"no vault opened"}));
  EXPECT_FALSE(state.account_unlocked().value());
  EXPECT_FALSE(state.gate().grant_in_force().value());
}

TEST_F(UnlockAndLock, LockWithAGrantInForceReportsItEndedLockedHere) {
  test::FakeClock clock;
  std::vector<std::string> reasons;
  session::GrantEndHooks hooks;
  hooks.note_grant_ended = [&](session::AiAccessGrant ended, std::string_view reason) {
    reasons.push_back(ended.grant_id + ":" + std::string(reason));
  };
  // The hooks are handed over when a state is made, so this test needs one of its own. The list of
  // reasons and the clock are declared earlier and thus outlive it.
  CoreState watched{clock, hooks};
  // The grant is put into the gate directly, without any unlocked account; a lock must still end
  // it and give the reason.
  ASSERT_TRUE(watched.gate().exchange_ai_grant(grant_for(clock, "r9")));
  ASSERT_TRUE(lock_vault(watched));
  EXPECT_EQ(reasons, std::vector<std::string>{"r9:locked_here"});
}

TEST(LockSteps, TheTableKeepsTheClearingOrder) {
  const auto steps = session::lock_steps();
  // A step added or removed changes this count and may move the positions below. The grant goes
  // before the account, and the sessions are cleared last.
  ASSERT_EQ(steps.size(), 14u);
  EXPECT_EQ(steps[0].state, "decrypted sync secrets");
  EXPECT_EQ(steps[4].state, "listings read a page at a time");
  EXPECT_EQ(steps[8].state, "window facts of the items");
  EXPECT_EQ(steps[11].state, "AI access grant");
  EXPECT_EQ(steps[12].state, "unlocked account");
  EXPECT_EQ(steps[13].state, "vault sessions");
  // A step without a function could not be run, so the entries named above are checked for having
  // one.
  EXPECT_NE(steps[4].clear, nullptr);
  EXPECT_NE(steps[8].clear, nullptr);
  EXPECT_NE(steps[11].clear, nullptr);
  EXPECT_NE(steps[12].clear, nullptr);
  EXPECT_NE(steps[13].clear, nullptr);
}

}  // namespace unlock_lock_test
}  // namespace safecore::api::vault
