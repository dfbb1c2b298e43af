// The parts of the rotation journal and its resume that carry the account
// entries of deleted vaults, the order of a rollback, and the commit.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/io_fault.hpp"
#include "safecore/api/rekey/journal.hpp"
#include "safecore/api/rekey/resume.hpp"
#include "safecore/api/rotation/commit.hpp"
#include "safecore/tests/core_test_support.hpp"
#include "safecore/tests/lifecycle_support.hpp"

namespace safecore::api::rekey {
namespace rotation_resume_test {

namespace fs = std::filesystem;
using test::read_text;
using test::write_text;

// Sets up a data folder as it stands before a rotation takes effect: the account file, one live
// vault and one deleted vault that carries its own account entry. The tests add staged files and a
// journal on top.
class RotationResume : public ::testing::Test {
 protected:
  void SetUp() override {
    write_text(data / "account.json", "old account");
    write_text(data / "default" / "keyslot.json", "old default");
    write_text(data / "v_c.deleted.5" / "account.entry.json", "old entry");
  }
  bool exists(std::string_view name) { return fs::exists(data / name); }

  // Must be declared before data, whose initialiser uses its path.
  test::TempDir dir;
  fs::path data = dir.path() / "orbalen";
  // Captures what the resume logs, so a test can tell a quiet success from a skipped entry.
  test::LogCapture log;
};

TEST(RotationJournal, CarriesDeletedFoldersAfterTheSwapsOnlyWhenThereAreAny) {
  const std::vector<std::string> folders{"default"};
  const std::vector<std::string> deleted{"v_c.deleted.5"};
  const auto text = encode_rekey_journal(folders, deleted).value();
  // Pins the exact text: each live folder becomes a pair of itself with itself, and the deleted
  // folders follow in their own list.
  EXPECT_EQ(text, R"({"swaps":[["default","default"]],"deleted_entries":["v_c.deleted.5"]})");
  const auto journal = read_rekey_journal(text).value();
  EXPECT_EQ(journal.swaps, (std::vector<RekeySwap>{{"default", "default"}}));
  EXPECT_EQ(journal.deleted_entries, deleted);
  // With no deleted folders the key is left out altogether, and the next line shows that a journal
  // without it reads as an empty list.
  EXPECT_EQ(encode_rekey_journal(folders, {}).value(), encode_rekey_journal(folders).value());
  EXPECT_TRUE(read_rekey_journal(R"({"swaps":[]})").value().deleted_entries.empty());
  EXPECT_FALSE(read_rekey_journal(R"({"swaps":[],"deleted_entries":[1]})"));
  // The byte 0xff is not valid UTF-8, so encoding fails instead of producing a journal.
  EXPECT_FALSE(encode_rekey_journal(folders, std::vector<std::string>{"\xff"}));
}

// No staged account file lies beside the journal, which marks the rotation as committed, so the
// resume goes forward and moves the staged files into place.
TEST_F(RotationResume, ACommittedRotationGivesDeletedFoldersTheirNewEntries) {
  write_text(data / ".rekey" / "default" / "keyslot.json", "new default");
  write_text(data / ".rekey" / "v_c.deleted.5" / "account.entry.json", "new entry");
  // This vault's folder no longer exists in the data folder. The resume must neither recreate it
  // nor treat it as a failure: the journal still goes and nothing is logged.
  write_text(data / ".rekey" / "v_d.deleted.6" / "account.entry.json", "purged meanwhile");
  write_text(data / "rekey.journal",
             R"({"swaps":[["default","default"]],"deleted_entries":["v_c.deleted.5","v_d.deleted.6"]})");
  resume_interrupted_rekey(data);
  EXPECT_EQ(read_text(data / "v_c.deleted.5" / "account.entry.json"), "new entry");
  EXPECT_EQ(read_text(data / "default" / "keyslot.json"), "new default");
  EXPECT_FALSE(exists("v_d.deleted.6"));
  EXPECT_FALSE(exists(".rekey"));
  EXPECT_FALSE(exists("rekey.journal"));
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(RotationResume, AnEntryNamedOutsideTheDeletedFoldersIsSkippedAndKept) {
  // One name is a live vault, one steps out of the staging folder although its ending looks right,
  // and one has no number after the marker. All three leave the journal in place.
  for (std::string_view name : {"default", "../v_c.deleted.5", "v_c.deleted.x"}) {
    // Cleared per name, so the count of one line below belongs to this round alone.
    log.clear();
    write_text(data / ".rekey" / "default" / "account.entry.json", "new entry");
    write_text(data / "rekey.journal", R"({"swaps":[],"deleted_entries":[")" + std::string(name) + R"("]})");
    resume_interrupted_rekey(data);
    EXPECT_EQ(log.lines().size(), 1u) << name;
    EXPECT_TRUE(exists("rekey.journal")) << name;
    EXPECT_FALSE(exists("default/account.entry.json")) << name;
    EXPECT_EQ(read_text(data / "v_c.deleted.5" / "account.entry.json"), "old entry") << name;
  }
}

TEST_F(RotationResume, ARollbackThatCannotRemoveTheJournalKeepsTheStagedAccountFile) {
  write_text(data / ".rekey" / "default" / "keyslot.json", "new default");
  write_text(data / "account.json.rekey", "new account");
  write_text(data / "rekey.journal", R"({"swaps":[["default","default"]]})");
  {
    // The fault lives only inside this block, so the second resume runs without it and can finish
    // the rollback. Checking fired() ensures the failure really happened.
    base::testing::ScopedIoFault fault(1);  // the journal's removal
    resume_interrupted_rekey(data);
    EXPECT_TRUE(fault.fired());
  }
  // A journal without the staged account file would read as committed.
  EXPECT_TRUE(exists("rekey.journal"));
  EXPECT_TRUE(exists("account.json.rekey"));
  resume_interrupted_rekey(data);
  for (std::string_view gone : {"rekey.journal", "account.json.rekey", ".rekey"}) EXPECT_FALSE(exists(gone)) << gone;
  EXPECT_EQ(read_text(data / "account.json"), "old account");
  EXPECT_EQ(read_text(data / "default" / "keyslot.json"), "old default");
}

TEST_F(RotationResume, TheCommitRenamesOnlyOverTheAccountFileItPlannedFrom) {
  write_text(data / "account.json.rekey", "new account");
  write_text(data / "account.json", "changed meanwhile");
  // The commit compares the account file with the text the plan was made from. On a mismatch it
  // changes neither file.
  EXPECT_EQ(api::rotation::commit_staged_account(data, "old account"),
            std::unexpected(FfiError(FfiError::Unavailable{std::string(api::rotation::account_changed_text)})));
  EXPECT_EQ(read_text(data / "account.json"), "changed meanwhile");
  EXPECT_TRUE(exists("account.json.rekey"));

  // The staged file survived the refusal, so a commit that names the current text can still go
  // through.
  ASSERT_TRUE(api::rotation::commit_staged_account(data, "changed meanwhile"));
  EXPECT_EQ(read_text(data / "account.json"), "new account");
  EXPECT_FALSE(exists("account.json.rekey"));
}

}  // namespace rotation_resume_test
}  // namespace safecore::api::rekey
