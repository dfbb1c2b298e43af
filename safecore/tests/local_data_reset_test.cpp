// Resetting local data: what moves into the reset folder, what stays.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "base/io_fault.hpp"
#include "generated/safecore/api/vault/functions.hpp"
#include "generated/safecore/api/vaults/functions.hpp"
#include "safecore/api/rekey/resume.hpp"
#include "safecore/reset/local_data_reset.hpp"
#include "safecore/tests/lifecycle_support.hpp"

namespace safecore::reset {
namespace local_data_reset_test {

namespace fs = std::filesystem;
using test::read_text;
using test::write_text;

// Fixture for the reset tests. DataDirFixture supplies the data directory and the state, and the
// helpers here read that directory back from disk, so the tests judge a reset by the names it left
// behind and not only by its result.
class LocalDataReset : public ::testing::Test, public test::DataDirFixture {
 protected:
  std::vector<std::string> reset_folders() {
    std::vector<std::string> names;
    // The iterator throws when the directory does not exist, so this helper is for tests where
    // data() is known to be there.
    for (const auto& entry : fs::directory_iterator(data()))
      if (entry.path().filename().string().starts_with(reset_folder_prefix))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted. The order is that of text,
    // not of numbers: ".reset.10" would come before ".reset.9".
    std::sort(names.begin(), names.end());
    return names;
  }
  std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    // Only direct children are listed. A moved folder's contents need their own checks, as with
    // "v_a/vault.json" below.
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
  }
  // The data directory's top level without the reset folders.
  std::set<std::string> top_level() {
    std::set<std::string> names = names_in(data());
    // The number in a new reset folder's name is not known in advance, so these folders are left
    // out to let the rest be compared with a fixed set.
    std::erase_if(names, [](const std::string& name) { return name.starts_with(reset_folder_prefix); });
    return names;
  }
};

// A missing data directory counts as success, and the reset must not bring the directory into
// being just to put an empty reset folder in it.
TEST_F(LocalDataReset, WithoutADataDirectoryNothingIsCreated) {
  ASSERT_TRUE(reset_local_data(state));
  EXPECT_FALSE(fs::exists(data()));
}

TEST_F(LocalDataReset, ADirectoryWithNothingToMoveGetsOnlyAnEmptyResetFolder) {
  // Neither entry is one the reset moves: a plain file outside its list of account files, and the
  // folder "bin".
  write_text(*this / "keyslot.json", "{}");
  fs::create_directories(data() / "bin");
  ASSERT_TRUE(reset_local_data(state));
  const auto folders = reset_folders();
  ASSERT_EQ(folders.size(), 1u);
  // regex_match must cover the whole name, so this asks for a positive number without leading
  // zeros and nothing after it.
  EXPECT_TRUE(std::regex_match(folders[0], std::regex(R"(\.reset\.[1-9][0-9]*)")));
  EXPECT_TRUE(fs::is_empty(*this / folders[0]));
  EXPECT_EQ(top_level(), (std::set<std::string>{"bin", "keyslot.json"}));
}

TEST_F(LocalDataReset, MovesTheAccountTheRotationAndEveryPlainFolderAndLocksEverything) {
  create();
  create("v_a");
  // Account and rotation files are mixed with two that must stay, "account.password.json" and
  // "sync.config.json". A shared "account." prefix is therefore not enough to be moved.
  for (const char* file : {"account.biometric.json", "account.hint", "account.json.tmp", "account.json.rekey",
                           "rekey.journal", "account.password.json", "sync.config.json"})
    write_text(*this / file, "{}");
  // Folders are mixed the same way. "no_slot" is empty and still moves, so a folder needs no
  // vault.json to be taken, while dot folders other than ".rekey", "bin" and the names with
  // .deleted, .stale or .bak suffixes stay.
  for (const char* folder : {".rekey/default", "ai-inbox", "lan-server", "no_slot", "bin", ".hidden", "v_z.deleted.5",
                             "v_y.stale.3", "v_x.bak.1", ".reset.1"})
    fs::create_directories(data() / folder);
  write_text(*this / "ai-inbox" / "request.json", "{}");
  // Read before the reset, since afterwards the file is no longer at this path.
  const std::string account_text = read_text(*this / "account.json");

  ASSERT_TRUE(reset_local_data(state));

  const auto folders = reset_folders();
  ASSERT_EQ(folders.size(), 2u);  // ".reset.1" and the new one
  // ".reset.1" sorts ahead of any other positive number written without leading zeros, so index 1
  // is the new folder.
  const fs::path moved = data() / folders[1];
  EXPECT_EQ(names_in(moved), (std::set<std::string>{"account.json", "account.biometric.json", "account.hint",
                                                    "account.json.tmp", "account.json.rekey", "rekey.journal", ".rekey",
                                                    "default", "v_a", "ai-inbox", "lan-server", "no_slot"}));
  // The two lock files stay at the top level too, although "account.json" beside them is moved.
  EXPECT_EQ(top_level(),
            (std::set<std::string>{"account.password.json", "sync.config.json", "account.json.lock", "orbalen.lock",
                                   "bin", ".hidden", "v_z.deleted.5", "v_y.stale.3", "v_x.bak.1"}));
  // Equal text shows that the account file was moved as it was, not rewritten on the way.
  EXPECT_EQ(read_text(moved / "account.json"), account_text);
  EXPECT_TRUE(fs::exists(moved / "v_a" / "vault.json"));
  EXPECT_TRUE(fs::exists(moved / "ai-inbox" / "request.json"));
  EXPECT_TRUE(fs::exists(moved / ".rekey" / "default"));

  EXPECT_FALSE(state.account_unlocked().value());
  EXPECT_FALSE(state.is_unlocked().value());
}

TEST_F(LocalDataReset, AnOldRotationCannotRollForwardOverANewAccount) {
  create();
  // A committed rotation that never finished: the journal owes a swap of
  // "default" from the staging folder.
  write_text(*this / "rekey.journal", R"({"swaps":[["default","default"]]})");
  // The staged folder holds a marker file and no vault.json, so a swap carried out later would
  // show in both checks on "default" at the end.
  write_text(*this / ".rekey" / "default" / "stale.txt", "old rotation");
  ASSERT_TRUE(reset_local_data(state));

  create();
  // Taken after the new account exists and before the resume, so that any change the resume makes
  // shows as a difference.
  const auto before = tree();
  api::rekey::resume_interrupted_rekey(data());
  EXPECT_EQ(tree(), before);
  EXPECT_FALSE(fs::exists(*this / "default" / "stale.txt"));
  EXPECT_TRUE(fs::exists(*this / "default" / "vault.json"));
}

TEST_F(LocalDataReset, EachResetMakesItsOwnFolderHoldingWhatCameSince) {
  create();
  ASSERT_TRUE(reset_local_data(state));
  // The only thing added between the two resets, so the second folder must hold this name alone
  // and the first must stay as it was.
  fs::create_directories(data() / "v_new");
  ASSERT_TRUE(reset_local_data(state));
  const auto folders = reset_folders();
  ASSERT_EQ(folders.size(), 2u);
  EXPECT_NE(folders[0], folders[1]);
  EXPECT_EQ(names_in(data() / folders[0]), (std::set<std::string>{"account.json", "ai-inbox", "default"}));
  EXPECT_EQ(names_in(data() / folders[1]), std::set<std::string>{"v_new"});
}

// Fails the reset at its first step, then at its second, and so on, each time from a freshly built
// directory. The loop ends at the first n the reset finishes without reaching, so the number of
// steps need not be known here.
TEST_F(LocalDataReset, AResetStoppedAtAnyStepIsFinishedByTheNext) {
  const std::set<std::string> moved = {
      ".rekey", "account.json.rekey", "rekey.journal", "account.json", "account.hint", "default", "v_a", "ai-inbox"};
  const std::set<std::string> kept = {"account.password.json", "bin", "v_z.deleted.5"};
  for (std::uint64_t n = 1;; ++n) {
    fs::remove_all(data());
    for (const char* file :
         {"account.json.rekey", "rekey.journal", "account.json", "account.hint", "account.password.json"})
      write_text(*this / file, "{}");
    for (const char* folder : {".rekey/default", "default", "v_a", "ai-inbox", "bin", "v_z.deleted.5"})
      fs::create_directories(data() / folder);
    bool fired = false;
    {
      // The inner block ends the fault before the second reset runs, which has to work
      // undisturbed.
      base::testing::ScopedIoFault fault(n);
      const bool done = reset_local_data(state).has_value();
      fired = fault.fired();
      // A reset that hit the fault must report failure, and one that did not must succeed.
      EXPECT_EQ(done, !fired) << n;
    }
    if (!fired) break;
    ASSERT_TRUE(reset_local_data(state)) << n;
    EXPECT_EQ(top_level(), kept) << n;
    // The moved names may be spread over more than one reset folder, so they are pooled. A
    // multiset keeps duplicates: "account.json" present in two folders would give nine entries
    // against the eight expected.
    std::multiset<std::string> found;
    for (const auto& folder : reset_folders())
      for (const auto& name : names_in(data() / folder)) found.insert(name);
    EXPECT_EQ(found, std::multiset<std::string>(moved.begin(), moved.end())) << n;
  }
}

TEST_F(LocalDataReset, AfterAResetNoAccountAndNoVaultAreFound) {
  create();
  create("v_a");
  ASSERT_TRUE(reset_local_data(state));
  // With everything moved away, listing still succeeds and gives an empty list instead of an
  // error.
  EXPECT_TRUE(api::vaults::list_vaults().value().empty());
  EXPECT_FALSE(api::vault::any_vault_exists());
  EXPECT_FALSE(fs::exists(*this / "account.json"));
}

}  // namespace local_data_reset_test
}  // namespace safecore::reset
