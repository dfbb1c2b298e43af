// Replaced vault folders leave with one rename into the trash, which a
// worker of the core's state empties; a rotation killed at any point of its
// swaps still ends, after the next resume, with the new vault in place and
// the old one only in the trash.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "base/io_fault.hpp"
#include "safecore/api/rekey/resume.hpp"
#include "safecore/tests/core_test_support.hpp"
#include "safecore/tests/lifecycle_support.hpp"
#include "safecore/trash/folder_trash.hpp"
#include "safecore/trash/trash_remover.hpp"

namespace safecore::trash {
namespace folder_trash_test {

namespace fs = std::filesystem;
using test::read_text;
using test::write_text;

std::vector<fs::path> trashed(const fs::path& data) {
  std::vector<fs::path> entries;
  std::error_code error;
  for (fs::directory_iterator it(trash_dir(data), error), end; !error && it != end; it.increment(error))
    entries.push_back(it->path());
  return entries;
}

class FolderTrash : public ::testing::Test {
 protected:
  void SetUp() override {
    write_text(data / "account.json", "new account");
    write_text(data / "default" / "keyslot.json", "old default");
    write_text(data / "default" / "items" / "a.json", "old item");
    write_text(data / "v_a" / "keyslot.json", "old v_a");
  }
  // A rotation that has committed and not yet swapped its folders in.
  void commit_rotation() {
    write_text(data / ".rekey" / "default" / "keyslot.json", "new default");
    write_text(data / ".rekey" / "v_a" / "keyslot.json", "new v_a");
    write_text(data / "rekey.journal", R"({"swaps":[["default","default"],["v_a","v_a"]]})");
  }
  void expect_new_vaults_and_only_garbage() {
    EXPECT_EQ(read_text(data / "default" / "keyslot.json"), "new default");
    EXPECT_EQ(read_text(data / "v_a" / "keyslot.json"), "new v_a");
    EXPECT_FALSE(fs::exists(data / "default" / "items"));
    for (std::string_view gone : {".rekey", "rekey.journal"}) EXPECT_FALSE(fs::exists(data / gone)) << gone;
  }

  test::TempDir dir;
  fs::path data = dir.path() / "orbalen";
  test::LogCapture log;
};

TEST_F(FolderTrash, TheResumeMovesEachReplacedFolderIntoTheTrash) {
  commit_rotation();
  api::rekey::resume_interrupted_rekey(data);
  expect_new_vaults_and_only_garbage();
  const auto entries = trashed(data);
  ASSERT_EQ(entries.size(), 2u);
  std::set<std::string> slots;
  for (const fs::path& entry : entries) slots.insert(read_text(entry / "keyslot.json"));
  EXPECT_EQ(slots, (std::set<std::string>{"old default", "old v_a"}));
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(FolderTrash, AnAbsentFolderIsNothingToMove) {
  ASSERT_TRUE(move_to_trash(data, data / "missing"));
  EXPECT_TRUE(trashed(data).empty());
}

TEST_F(FolderTrash, AFailedMoveLeavesTheFolderWhereItWas) {
  base::testing::ScopedIoFault fault(1);  // the trash folder's creation
  EXPECT_FALSE(move_to_trash(data, data / "default"));
  EXPECT_TRUE(fault.fired());
  EXPECT_EQ(read_text(data / "default" / "keyslot.json"), "old default");
}

// An I/O error at each file operation of the resume in turn (a failed trash
// move removes the folder in place), then a resume without one.
TEST_F(FolderTrash, AResumeFailingAtAnyStepIsFinishedByTheNext) {
  bool fired = true;
  for (std::uint64_t n = 1; fired && n < 64; ++n) {
    fs::remove_all(data);
    SetUp();
    commit_rotation();
    {
      base::testing::ScopedIoFault fault(n);
      api::rekey::resume_interrupted_rekey(data);
      fired = fault.fired();
    }
    api::rekey::resume_interrupted_rekey(data);
    expect_new_vaults_and_only_garbage();
    if (HasFailure()) FAIL() << "failed at operation " << n;
  }
  EXPECT_FALSE(fired);
}

// The resume killed right before each of its file operations in turn, then
// run again: the new vaults, whatever the trash holds.
TEST_F(FolderTrash, AResumeKilledAtAnyStepEndsWithTheNewVaults) {
  bool reached_the_end = false;
  for (std::uint64_t n = 1; !reached_the_end && n < 64; ++n) {
    fs::remove_all(data);
    SetUp();
    commit_rotation();
    const pid_t child = ::fork();
    if (child == 0) {
      base::testing::ScopedIoFault kill(n, base::testing::ScopedIoFault::Action::kill);
      api::rekey::resume_interrupted_rekey(data);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    reached_the_end = !(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    api::rekey::resume_interrupted_rekey(data);
    expect_new_vaults_and_only_garbage();
    if (HasFailure()) FAIL() << "killed before operation " << n;
  }
  EXPECT_TRUE(reached_the_end);
}

TEST_F(FolderTrash, EmptyingRemovesEverythingButNeverFollowsALink) {
  test::TempDir elsewhere;
  write_text(elsewhere / "keep", "x");
  ASSERT_TRUE(move_to_trash(data, data / "default"));
  ASSERT_TRUE(move_to_trash(data, data / "v_a"));
  fs::create_directory_symlink(elsewhere.path(), trashed(data).front() / "link");
  empty_trash(data, {});
  EXPECT_TRUE(trashed(data).empty());
  EXPECT_EQ(read_text(elsewhere / "keep"), "x");
  EXPECT_EQ(read_text(data / "account.json"), "new account");
}

TEST_F(FolderTrash, AStopRequestedLeavesTheRestForTheNextEmptying) {
  ASSERT_TRUE(move_to_trash(data, data / "default"));
  std::stop_source stopped;
  stopped.request_stop();
  empty_trash(data, stopped.get_token());
  EXPECT_EQ(trashed(data).size(), 1u);
  empty_trash(data, {});
  EXPECT_TRUE(trashed(data).empty());
}

TEST_F(FolderTrash, TheRemoverEmptiesOnItsWorkerAndJoinsItWhenDestroyed) {
  ASSERT_TRUE(move_to_trash(data, data / "default"));
  {
    TrashRemover remover;
    remover.empty_soon(data);
    remover.empty_soon(data);
    remover.wait_until_idle();
    EXPECT_TRUE(trashed(data).empty());
    ASSERT_TRUE(move_to_trash(data, data / "v_a"));
    remover.empty_soon(data);
  }
  // Destroyed with work queued: it either finished or stopped, and is gone.
  fs::remove_all(data);
  EXPECT_FALSE(fs::exists(data));
  TrashRemover never_used;
}

}  // namespace folder_trash_test
}  // namespace safecore::trash
