// The unlock-time repair of an interrupted vault-folder rebuild, one data
// directory per state a rebuild can leave behind.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "base/io_fault.hpp"
#include "base/tests/log_capture.hpp"
#include "base/tests/temp_dir.hpp"
#include "safecore/api/shared_vault/recovery.hpp"
#include "safecore/api/vault/before_account_read.hpp"

namespace shared_vault_recovery_test {

namespace fs = std::filesystem;

// Each folder holds one file naming the content it carries.
void make_folder(const fs::path& data, const std::string& name, const std::string& content) {
  fs::create_directories(data / name);
  // The temporary stream is closed at the end of the statement, so the content is written out
  // before the recovery looks at the folder.
  std::ofstream(data / name / "content") << content;
}

// Folder name to content, after the recovery.
std::map<std::string, std::string> folders(const fs::path& data) {
  std::map<std::string, std::string> out;
  // Takes in each entry, also one without a readable "content" file, which gets an empty text. A
  // leftover the recovery should have removed therefore still spoils the comparison.
  for (const auto& entry : fs::directory_iterator(data)) {
    std::ifstream in(entry.path() / "content");
    std::string content;
    std::getline(in, content);
    out[entry.path().filename().string()] = content;
  }
  return out;
}

// `after` is a map because a directory is listed in no fixed order.
struct RecoveryCase {
  std::string what;
  std::vector<std::pair<std::string, std::string>> before;
  std::map<std::string, std::string> after;
};

TEST(SharedVaultRecovery, EachInterruptedStateEndsWithOneVaultFolder) {
  // The rule behind the cases: a name containing ".sv-new." is deleted, and one containing
  // ".sv-old." is renamed to the part before that infix unless that folder exists. So
  // "v_b.sv-old.3.sv-old.4" becomes "v_b", while "v_c.sv-old" lacks the closing dot and stays.
  const std::vector<RecoveryCase> cases = {
      {"interrupted while building", {{"v_a", "old"}, {"v_a.sv-new.17", "partial"}}, {{"v_a", "old"}}},
      {"between the two renames", {{"v_a.sv-old.17", "old"}, {"v_a.sv-new.17", "new"}}, {{"v_a", "old"}}},
      {"before the old folder was deleted",
       {{"v_a", "new"}, {"v_a.sv-old.17", "old"}},
       {{"v_a", "new"}, {"v_a.sv-old.17", "old"}}},
      {"after a failed rollback rename", {{"v_a.sv-old.17", "old"}}, {{"v_a", "old"}}},
      {"a copy name anywhere in a name",
       {{"default", "home"}, {"x.sv-new.", "junk"}, {".sv-new.5", "junk"}, {"a.b.sv-new.c.d", "junk"}},
       {{"default", "home"}}},
      {"only the part before the first old infix names the vault",
       {{"v_b.sv-old.3.sv-old.4", "old"}},
       {{"v_b", "old"}}},
      {"other folders untouched",
       {{"default", "home"}, {"v_c.deleted.9", "gone"}, {"v_c.sv-old", "no infix"}},
       {{"default", "home"}, {"v_c.deleted.9", "gone"}, {"v_c.sv-old", "no infix"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    base::testing::TempDir dir("orbalen-sv-recovery");
    for (const auto& [name, content] : c.before) make_folder(dir.path(), name, content);
    // Goes in through the step run before the account is read; the tests below call the rebuild
    // recovery directly.
    safecore::api::vault::settle_interrupted_changes(dir.path());
    EXPECT_EQ(folders(dir.path()), c.after);
  }
}

TEST(SharedVaultRecovery, ANameThatIsNotUtf8IsStillRecognised) {
  base::testing::TempDir dir("orbalen-sv-recovery");
  // The byte 0xff, like 0xfe below, never occurs in UTF-8, so a conversion to text on the way
  // would fail or change the name.
  make_folder(dir.path(), "v_\xff.sv-old.1", "old");
  make_folder(dir.path(), "\xfe.sv-new.1", "junk");
  safecore::api::shared_vault::recover_interrupted_rebuild(dir.path());
  EXPECT_EQ(folders(dir.path()), (std::map<std::string, std::string>{{"v_\xff", "old"}}));
}

TEST(SharedVaultRecovery, AFailedRestoreIsLoggedAndNothingElseHappens) {
  base::testing::TempDir dir("orbalen-sv-recovery");
  make_folder(dir.path(), "v_a.sv-old.1", "old");
  base::testing::LogCapture log;
  {
    // Makes the first file operation fail, which here is the rename back to "v_a". The inner scope
    // ends the fault before the folders are read.
    base::testing::ScopedIoFault failing_rename(1);
    safecore::api::shared_vault::recover_interrupted_rebuild(dir.path());
    // Shows that the fault was really met; without it a recovery that did nothing could pass for a
    // failed one.
    EXPECT_TRUE(failing_rename.fired());
  }
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("[Orbalen] shared vault recovery v_a.sv-old.1: ")) << lines[0];
  // The folder keeps its ".sv-old." name and its content, so a later recovery can still find and
  // restore it.
  EXPECT_EQ(folders(dir.path()), (std::map<std::string, std::string>{{"v_a.sv-old.1", "old"}}));
}

TEST(SharedVaultRecovery, AMissingDataDirectoryIsNoError) {
  base::testing::TempDir dir("orbalen-sv-recovery");
  // The call returns nothing, so the test can fail only by an exception or a crash.
  safecore::api::shared_vault::recover_interrupted_rebuild(dir.path() / "absent");
  SUCCEED();
}

}  // namespace shared_vault_recovery_test
