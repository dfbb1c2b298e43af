/*
 * Leaves a temporary data directory as a rekey stopped at different points would, runs
 * resume_interrupted_rekey on it, and checks the files and log lines that remain. The journal and
 * account.json.rekey decide the path. With no journal, or with account.json.rekey still waiting
 * beside it, the staged files are dropped. With the journal alone, the staged folders it lists
 * replace the live ones. A journal that can't be read or carried out stays on disk with the staged
 * folders, so a later resume can try again. The last test covers the journal's text format by
 * itself.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "safecore/api/rekey/journal.hpp"
#include "safecore/api/rekey/resume.hpp"
#include "safecore/tests/core_test_support.hpp"
#include "safecore/tests/lifecycle_support.hpp"

namespace safecore::api::rekey {
namespace rekey_resume_test {

namespace fs = std::filesystem;
using test::read_text;
using test::write_text;

// A data directory with two vault folders whose content names their keys.
class ResumeRekey : public ::testing::Test {
 protected:
  void SetUp() override {
    write_text(data / "account.json", "old account");
    write_text(data / "default" / "keyslot.json", "old default");
    write_text(data / "v_a" / "keyslot.json", "old v_a");
  }
  // Staged text starts with "new" and live text from SetUp with "old", so reading a slot shows
  // which generation ended up in place.
  void stage(std::string_view folder) {
    write_text(data / ".rekey" / folder / "keyslot.json", "new " + std::string(folder));
  }
  void journal(std::string_view text) { write_text(data / "rekey.journal", text); }
  std::string slot(std::string_view folder) { return read_text(data / folder / "keyslot.json"); }
  bool exists(std::string_view name) { return fs::exists(data / name); }

  // Must stay above data, which is initialised from dir.path() in declaration order.
  test::TempDir dir;
  fs::path data = dir.path() / "orbalen";
  test::LogCapture log;
};

// The resume must not create a data directory that isn't there.
TEST_F(ResumeRekey, AnEmptyDataDirectoryStaysEmpty) {
  fs::remove_all(data);
  resume_interrupted_rekey(data);
  EXPECT_FALSE(fs::exists(data));
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(ResumeRekey, CleanAndNotJournalledStatesDropTheStagedFiles) {
  stage("default");
  write_text(data / "account.json.rekey", "new account");
  resume_interrupted_rekey(data);
  EXPECT_FALSE(exists(".rekey"));
  EXPECT_FALSE(exists("account.json.rekey"));
  EXPECT_EQ(read_text(data / "account.json"), "old account");
  EXPECT_EQ(slot("default"), "old default");
}

// The waiting account.json.rekey means the account file was not replaced yet, so the journal alone
// doesn't commit the rotation and the old state wins.
TEST_F(ResumeRekey, AStagedRotationRollsBack) {
  stage("default");
  write_text(data / "account.json.rekey", "new account");
  journal(R"({"swaps":[["default","default"]]})");
  resume_interrupted_rekey(data);
  EXPECT_FALSE(exists(".rekey"));
  EXPECT_FALSE(exists("account.json.rekey"));
  EXPECT_FALSE(exists("rekey.journal"));
  EXPECT_EQ(read_text(data / "account.json"), "old account");
  EXPECT_EQ(slot("default"), "old default");
}

// With no account.json.rekey left, the rotation counts as committed. A listed folder with nothing
// staged, here default, is taken as already swapped and isn't logged as a failure. The journal
// also carries an unknown key and outer blanks, which the reader accepts.
TEST_F(ResumeRekey, ACommittedRotationSwapsWhatIsLeftThenCleansUp) {
  stage("v_a");  // default was swapped before the stop
  write_text(data / "default" / "keyslot.json", "new default");
  journal(R"( {"note":1, "swaps":[["default","default"],["v_a","v_a"]]} )");
  resume_interrupted_rekey(data);
  EXPECT_EQ(slot("default"), "new default");
  EXPECT_EQ(slot("v_a"), "new v_a");
  EXPECT_FALSE(exists(".rekey"));
  EXPECT_FALSE(exists("rekey.journal"));
  EXPECT_TRUE(log.lines().empty());
}

// Runs the resume in a child that may not write the data directory (root
// drops to nobody first, since root renames through any permission); exits
// 0 when it logged exactly the blocked-rename line.
int resume_without_write_access(const fs::path& data) {
  // The work runs in a child because giving up root can't be undone in the test process.
  const pid_t child = ::fork();
  if (child == 0) {
    // The group goes first: after setuid the process no longer has the right to change it.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
    test::LogCapture child_log;
    resume_interrupted_rekey(data);
    const auto lines = child_log.lines();
    // The text after the last colon is the system's reason, which is left unpinned.
    const std::string prefix = "[Orbalen] rekey recovery: " + (data / ".rekey" / "default").string() + " → " +
                               (data / "default").string() + ": ";
    ::_exit(lines.size() == 1 && lines[0].starts_with(prefix) ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child killed by a signal gives -1, distinct from its own exit codes 0, 1 and 3.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(ResumeRekey, ABlockedSwapIsLoggedAndFinishedByTheNextResume) {
  stage("default");
  journal(R"({"swaps":[["default","default"]]})");
  fs::remove_all(data / "default");  // the live folder went before the rename failed
  // A rename needs write permission on the directory that receives the entry, so this blocks the
  // swap.
  fs::permissions(data, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  // The child may run as nobody, so it needs to pass through the temporary directory and read the
  // data directory to get as far as the rename.
  fs::permissions(dir.path(), fs::perms::others_exec, fs::perm_options::add);
  fs::permissions(data, fs::perms::others_exec | fs::perms::others_read, fs::perm_options::add);
  EXPECT_EQ(resume_without_write_access(data), 0);
  // Write access must return before the second resume, which renames the folder and deletes the
  // journal.
  fs::permissions(data, fs::perms::owner_write, fs::perm_options::add);
  EXPECT_TRUE(exists("rekey.journal"));
  EXPECT_TRUE(fs::exists(data / ".rekey" / "default"));
  resume_interrupted_rekey(data);
  EXPECT_EQ(slot("default"), "new default");
  EXPECT_FALSE(exists("rekey.journal"));
  EXPECT_FALSE(exists(".rekey"));
}

TEST_F(ResumeRekey, ASwapThatNamesNoVaultFolderOfTheDataDirectoryIsSkippedAndKept) {
  test::TempDir elsewhere;
  write_text(elsewhere / "victim" / "keep", "x");
  stage("v_a");
  // In turn: an absolute path, a path through the parent, a pair of two different names, the
  // parent itself, and a folder name that isn't accepted as a vault.
  const std::vector<std::string> journals{
      R"({"swaps":[[")" + (elsewhere / "victim").string() + R"(","v_a"]]})",
      R"({"swaps":[["../victim","v_a"]]})",
      R"({"swaps":[["default","v_a"]]})",
      R"({"swaps":[["..",".."]]})",
      R"({"swaps":[["x.deleted.5","x.deleted.5"]]})",
  };
  for (const auto& text : journals) {
    // Cleared each round so that the count of one belongs to this journal alone.
    log.clear();
    journal(text);
    resume_interrupted_rekey(data);
    EXPECT_EQ(log.lines().size(), 1u) << text;
    EXPECT_TRUE(exists("rekey.journal")) << text;
    EXPECT_TRUE(fs::exists(data / ".rekey" / "v_a")) << text;
    EXPECT_EQ(slot("default"), "old default") << text;
  }
  EXPECT_TRUE(fs::exists(elsewhere / "victim" / "keep"));
}

TEST_F(ResumeRekey, AnUnreadableCommittedJournalKeepsTheStagedFolders) {
  stage("default");
  // An empty file, cut-off JSON, a pair with one name, a repeated key, trailing text, a bare array
  // and an object without swaps.
  for (std::string_view text : {"", "{", R"({"swaps":[["default"]]})", R"({"swaps":[],"swaps":[]})",
                                R"({"swaps":[]} x)", R"([[["default","default"]]])", R"({"other":[]})"}) {
    log.clear();
    journal(text);
    resume_interrupted_rekey(data);
    EXPECT_EQ(log.lines().size(), 1u) << text;
    EXPECT_TRUE(log.lines().front().starts_with("[Orbalen] rekey recovery: journal malformed")) << text;
    EXPECT_TRUE(exists("rekey.journal")) << text;
    EXPECT_TRUE(fs::exists(data / ".rekey" / "default")) << text;
  }
}

TEST(RekeyJournal, EncodesFolderNamesCompactlyAndReadsThemBack) {
  // The backslash and quote in the second name check that escaping survives the round trip.
  const std::vector<std::string> folders{"default", "v_a\\b\"c"};
  auto text = encode_rekey_journal(folders).value();
  EXPECT_EQ(text, R"({"swaps":[["default","default"],["v_a\\b\"c","v_a\\b\"c"]]})");
  auto swaps = decode_rekey_journal(text).value();
  EXPECT_EQ(swaps, (std::vector<RekeySwap>{{"default", "default"}, {"v_a\\b\"c", "v_a\\b\"c"}}));
  EXPECT_EQ(encode_rekey_journal({}).value(), R"({"swaps":[]})");
  EXPECT_TRUE(decode_rekey_journal(R"({"swaps":[]})").value().empty());
  // The byte 0xff can't occur in UTF-8, so encoding fails instead of producing a journal.
  const std::vector<std::string> bad{std::string("\xff")};
  EXPECT_FALSE(encode_rekey_journal(bad));
}

}  // namespace rekey_resume_test
}  // namespace safecore::api::rekey
