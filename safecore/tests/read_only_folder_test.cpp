// A data folder on a disk that takes no writes (a file system remounted
// read-only, a disk with no free inode) still unlocks, lists and reads every
// item: only writes are refused, a read-only folder with its own kind of
// error. The disk is a real tmpfs mounted for the test.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "base/secret.hpp"
#include "base/tests/small_tmpfs.hpp"
#include "safecore/api/vault/account_lifecycle.hpp"
#include "safecore/items/listing.hpp"
#include "safecore/items/reading.hpp"
#include "safecore/items/writes.hpp"
#include "safecore/session/data_folder_lock.hpp"
#include "safecore/session/state.hpp"
#include "safecore/tests/item_fixture.hpp"

namespace safecore::test {
namespace read_only_folder_test {

namespace fs = std::filesystem;
namespace vault = safecore::api::vault;

// How the disk comes to refuse writes.
enum class Refusal { remounted_read_only, no_free_inode };

struct Case {
  const char* name;
  Refusal refusal;
  // Whether the folder's lock file is there (a folder an older build made has none).
  bool lock_file_left;
  // What a write meets.
  FfiError write_error;
};

const Case cases[] = {
    {"ReadOnlyMount", Refusal::remounted_read_only, true, FfiError::DataFolderReadOnly{}},
    {"ReadOnlyMountWithoutLockFile", Refusal::remounted_read_only, false, FfiError::DataFolderReadOnly{}},
    {"NoFreeInode", Refusal::no_free_inode, true, FfiError::Io{"the disk is full"}},
    {"NoFreeInodeWithoutLockFile", Refusal::no_free_inode, false, FfiError::Io{"the disk is full"}},
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class FolderRefusingWrites : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    disk_.emplace(dir_.path() / "disk", "32m,nr_inodes=400");
    if (!disk_->mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
    env_.emplace("ORBALEN_DATA_DIR", disk_->path().c_str());
    // The user's core: the checks run behind the first rows, as in the program.
    state_.background_upkeep().set_enabled(true);
  }

  // The vault with a few items, locked.
  void make_vault() {
    value_of(vault::create_vault(state_, base::SecretString(test_password), std::nullopt, fast_kdf));
    for (int i = 0; i < 12; ++i) {
      auto made = value_of(
          items::create_item(state_, input_of("Note " + std::to_string(i), note_body("n" + std::to_string(i))), {}));
      titles_[made.id] = made.title;
    }
    value_of(vault::lock_vault(state_));
    if (!GetParam().lock_file_left) fs::remove(disk_->path() / "orbalen" / session::data_folder_lock_file_name);
  }

  // The disk takes no more writes from now on.
  void refuse_writes() {
    if (GetParam().refusal == Refusal::remounted_read_only) {
      ASSERT_EQ(::mount(nullptr, disk_->path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
          << "remount read-only: " << std::strerror(errno);
      return;
    }
    // Empty files until the file system has no inode left for another.
    const fs::path filler = disk_->path() / "filler";
    fs::create_directories(filler);
    for (int i = 0;; ++i) {
      std::ofstream file(filler / std::to_string(i));
      if (!file) break;
      ASSERT_LT(i, 10000) << "the disk kept making files";
    }
  }

  TempDir dir_;
  std::optional<base::testing::SmallTmpfs> disk_;
  std::optional<ScopedEnv> env_;
  FakeClock clock_;
  session::CoreState state_{clock_};
  std::map<std::string, std::string> titles_;  // by item id
};

TEST_P(FolderRefusingWrites, UnlocksListsAndReadsEveryItemAndRefusesOnlyWrites) {
  make_vault();
  refuse_writes();
  if (HasFatalFailure()) return;

  ASSERT_TRUE(vault::unlock(state_, base::SecretString(test_password), std::nullopt)) << "the unlock";
  const auto listed = value_of(items::list_items(state_, {}));
  std::map<std::string, std::string> seen;
  for (const auto& summary : listed) seen[summary.id] = summary.title;
  EXPECT_EQ(seen, titles_);
  for (const auto& [id, title] : titles_) {
    auto detail = items::get_item(state_, id, {});
    ASSERT_TRUE(detail) << title << ": " << detail.error().describe();
    EXPECT_EQ(detail->summary.title, title);
  }
  // The checks behind the first rows run on the same disk and change nothing of that.
  state_.background_upkeep().wait_until_done();
  EXPECT_EQ(value_of(items::list_items(state_, {})).size(), titles_.size());

  const auto created = items::create_item(state_, input_of("New", note_body()), {});
  EXPECT_EQ(error_of(created), GetParam().write_error);
  const auto& [some_id, some_title] = *titles_.begin();
  EXPECT_EQ(error_of(items::delete_item(state_, some_id, {})), GetParam().write_error);
  EXPECT_EQ(value_of(items::get_item(state_, some_id, {})).summary.title, some_title)
      << "the refused write took nothing";
  EXPECT_TRUE(vault::lock_vault(state_));
  // And it unlocks again, as often as asked.
  EXPECT_TRUE(vault::unlock(state_, base::SecretString(test_password), std::nullopt));
  EXPECT_EQ(value_of(items::list_items(state_, {})).size(), titles_.size());
}

INSTANTIATE_TEST_SUITE_P(Disks, FolderRefusingWrites, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace read_only_folder_test
}  // namespace safecore::test
