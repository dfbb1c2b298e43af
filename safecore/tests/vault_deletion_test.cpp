/*
 * Drives a vault through deletion, listing, restoring and purging on a real temporary data
 * directory, and checks the folders, the account's entries and the open sessions after each step.
 * Deleting renames the vault's folder to its id, a marker and a time in milliseconds, and stores
 * the account's entry for it inside; the other operations start from that folder name. The
 * fixture's tests share one state object and one directory, and the account must be unlocked for
 * the operations to work. Two loops repeat a deletion and a restore with a disk fault at each
 * successive step, to show that the vault survives an interruption anywhere.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "base/io_fault.hpp"
#include "generated/safecore/api/vaults/functions.hpp"
#include "safecore/account_store/account_lock.hpp"
#include "safecore/account_store/files.hpp"
#include "safecore/api/vaults/registry.hpp"
#include "safecore/json_files.hpp"
#include "safecore/tests/lifecycle_support.hpp"
#include "safecore/vault_deletion/deleted_folders.hpp"
#include "safecore/vault_deletion/keyset_bundle.hpp"
#include "safecore/vault_deletion/operations.hpp"
#include "safecore/vaults/meta.hpp"
#include "vault_core/time/now.hpp"

namespace safecore::vault_deletion {
namespace vault_deletion_test {

namespace fs = std::filesystem;
using api::vaults::DeletedVault;
using test::error_of;
using test::read_text;
using test::write_text;

// Shortens the expected values below; error_of results are compared with it whole, so the message
// text is part of what is checked.
FfiError invalid(std::string text) { return FfiError::InvalidInput{std::move(text)}; }

// ---- Folder names

struct NameCase {
  std::string name;
  std::optional<DeletedFolderName> parsed;
};

// The name is split at the first marker and the rest must be one whole number. For
// v_a.deleted.1.deleted.2 that rest is "1.deleted.2", so nothing is parsed. 9223372036854775807 is
// the largest signed 64-bit value and fits; one more overflows and is refused rather than wrapped.
// The part before the marker must not be empty or hold a slash, a backslash, two dots in a row or
// a NUL.
TEST(DeletedFolderNames, AreParsedAtTheFirstMarkerWithAWholeSigned64BitTime) {
  const std::vector<NameCase> cases = {
      {"v_a.deleted.1700000000000", DeletedFolderName{"v_a", 1700000000000}},
      {"v_a.deleted.+5", DeletedFolderName{"v_a", 5}},
      {"v_a.deleted.-5", DeletedFolderName{"v_a", -5}},
      {"my vault.deleted.0", DeletedFolderName{"my vault", 0}},
      {"a.b.deleted.7", DeletedFolderName{"a.b", 7}},
      {"v.deleted.9223372036854775807", DeletedFolderName{"v", 9223372036854775807}},
      {"v.deleted.-9223372036854775808", DeletedFolderName{"v", INT64_MIN}},
      {"v.deleted.9223372036854775808", std::nullopt},
      {"v_a.deleted.12x", std::nullopt},
      {"v_a.deleted.", std::nullopt},
      {"v_a.deleted.+", std::nullopt},
      {"v_a.deleted.+-5", std::nullopt},
      {"v_a.deleted. 5", std::nullopt},
      {"v_a.deleted.1.deleted.2", std::nullopt},
      {".deleted.5", std::nullopt},
      {"a\\b.deleted.5", std::nullopt},
      {"a/b.deleted.5", std::nullopt},
      {"a..b.deleted.5", std::nullopt},
      {std::string("abc\0x.deleted.5", 15), std::nullopt},
      {"v_a", std::nullopt},
      {"v_a.stale.5", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_deleted_folder_name(c.name), c.parsed) << c.name;
  EXPECT_EQ(deleted_folder_name("v_a", 42), "v_a.deleted.42");
}

// A data directory that does not exist gives an empty list, not an error. Of the five names
// created below, only v_a.deleted.5 is both a real folder and well formed: the others lack the
// marker, end in 7x, are a plain file, or are a link.
TEST(DeletedFolderNames, OnlyRealFoldersWithADeletedNameAreEnumerated) {
  test::TempDir dir;
  EXPECT_TRUE(deleted_vault_folders(dir / "missing").value().empty());
  fs::create_directories(dir / "v_a.deleted.5" / "items");
  fs::create_directories(dir / "v_b");
  fs::create_directories(dir / "v_c.deleted.7x");
  write_text(dir / "v_d.deleted.8", "a file");
  // The link points at a real folder, so a check that follows links would wrongly accept it.
  fs::create_directory_symlink(dir / "v_b", dir / "v_e.deleted.9");
  auto found = deleted_vault_folders(dir.path()).value();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].folder_name, "v_a.deleted.5");
  EXPECT_EQ(found[0].former_id, "v_a");
  EXPECT_EQ(found[0].deleted_at, 5);
  EXPECT_EQ(found[0].path, dir / "v_a.deleted.5");
}

// ---- The operations

class VaultDeletion : public ::testing::Test, public test::DataDirFixture {
 protected:
  // "default" and "v_a" with their sessions, "default" active.
  void two_vaults() {
    create();
    create("v_a");
    // An active vault with an open session cannot be deleted, so default is made active to leave
    // v_a free for deletion. A failed ASSERT here leaves only this helper; the calling test goes
    // on.
    ASSERT_TRUE(state.set_active_vault_id("default"));
  }

  // Loaded anew on each call, so a test sees what an operation has written and not an older copy.
  crypto_core::AccountKeySet account() { return account_store::load_account(data()).value(); }
  // The account's entries are keyed by this id from the key slot, not by the folder name. Tests
  // take it before a deletion, because the folder then moves away.
  crypto_core::RawId vault_uuid(std::string_view folder) {
    return account_store::load_key_slot(*this / folder).value().vault_id;
  }
  std::size_t entries_for(const crypto_core::RawId& uuid) {
    // Kept in a local because begin and end must come from the same container; two calls of
    // account() would give two.
    auto vaults = account().vaults;
    return static_cast<std::size_t>(
        std::count_if(vaults.begin(), vaults.end(), [&](const auto& e) { return e.vault_id == uuid; }));
  }
  bool has_session(std::string_view vault_id) {
    // The callback does nothing; with_session succeeding is what shows that the session is open.
    auto found = state.with_session(vault_id, [](session::Session&) -> std::expected<void, FfiError> { return {}; });
    return found.has_value();
  }
  // The one deleted folder of a former id.
  std::string deleted_name(std::string_view former_id) {
    std::vector<std::string> names;
    // The result is named before the loop because a range-for directly over value() of a temporary
    // could outlive it on compilers without the C++23 lifetime rule.
    const auto folders = deleted_vault_folders(data()).value();
    for (const auto& folder : folders)
      if (folder.former_id == former_id) names.push_back(folder.folder_name);
    // Throws because the fatal gtest assertions cannot be used in a function that returns a value.
    // An uncaught exception still fails the test.
    if (names.size() != 1) throw std::logic_error("expected one deleted folder of " + std::string(former_id));
    return names[0];
  }
  std::vector<std::string> listed_names() {
    std::vector<std::string> names;
    const auto listed = list_deleted_vaults(state).value();
    for (const auto& vault : listed) names.push_back(vault.deleted_id);
    return names;
  }
  // The deletion time lives in the folder name, so renaming is enough to give a deleted vault a
  // chosen time, or a malformed name.
  std::string rename_deleted(std::string_view former_id, std::string_view to) {
    fs::rename(*this / deleted_name(former_id), *this / to);
    return std::string(to);
  }
};

TEST_F(VaultDeletion, DeletingMovesTheFolderAsideWithItsEntryAndClosesItsSession) {
  two_vaults();
  const auto uuid = vault_uuid("v_a");
  // v_a was created last, so its entry is expected at the back; the assertion after it confirms
  // this before the entry is used for comparison.
  const auto entry = account().vaults.back();
  ASSERT_EQ(entry.vault_id, uuid);
  // Read before the deletion, so that this and a second reading afterwards enclose the time in the
  // folder name without relying on an exact value.
  const std::int64_t before = vault_core::time::now_ms();

  ASSERT_TRUE(delete_vault(state, "v_a"));

  EXPECT_FALSE(fs::exists(*this / "v_a"));
  const std::string name = deleted_name("v_a");
  const auto parsed = parse_deleted_folder_name(name).value();
  EXPECT_GE(parsed.deleted_at, before);
  EXPECT_LE(parsed.deleted_at, vault_core::time::now_ms());
  EXPECT_TRUE(std::regex_match(name, std::regex(R"(v_a\.deleted\.[1-9][0-9]*)")));
  EXPECT_EQ(read_account_entry(*this / name), entry);
  // The saved entry is compared byte for byte as well, which pins the pretty layout of the file on
  // disk.
  EXPECT_EQ(read_text(*this / name / "account.entry.json"), json_text(entry, base::json::Layout::pretty));
  EXPECT_EQ(entries_for(uuid), 0u);
  EXPECT_EQ(account().vaults.size(), 1u);
  EXPECT_FALSE(has_session("v_a"));
  EXPECT_TRUE(has_session("default"));
}

TEST_F(VaultDeletion, ListingRestoringAndPurgingGoRoundTheWholeLifeCycle) {
  two_vaults();
  // Written while the vault is still live: the listing takes the display name from the meta file
  // that moves along with the folder.
  ASSERT_TRUE(vaults::write_vault_meta(*this / "v_a", {"v_a", "Work", 1234}));
  const auto uuid = vault_uuid("v_a");
  ASSERT_TRUE(delete_vault(state, "v_a"));
  const std::string name = deleted_name("v_a");

  auto listed = list_deleted_vaults(state).value();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0], (DeletedVault{name, "Work", parse_deleted_folder_name(name)->deleted_at, 0}));

  EXPECT_EQ(restore_deleted_vault(state, name).value(), "v_a");
  EXPECT_FALSE(fs::exists(*this / name));
  EXPECT_TRUE(fs::exists(*this / "v_a" / "vault.json"));
  EXPECT_FALSE(fs::exists(*this / "v_a" / "account.entry.json"));
  EXPECT_EQ(entries_for(uuid), 1u);
  EXPECT_TRUE(has_session("v_a"));
  // Restoring opens a session for v_a but leaves the active vault as it was.
  EXPECT_EQ(state.current_vault_id().value(), "default");
  EXPECT_TRUE(list_deleted_vaults(state).value().empty());

  // Deleting a second time shows that the restored vault is a full one again, and gives the purge
  // a folder to remove.
  ASSERT_TRUE(delete_vault(state, "v_a"));
  const std::string again = deleted_name("v_a");
  ASSERT_TRUE(purge_deleted_vault(state, again));
  EXPECT_FALSE(fs::exists(*this / again));
  EXPECT_TRUE(list_deleted_vaults(state).value().empty());
}

// The snapshot from tree() is compared after all the cases, so a refusal that had already moved or
// rewritten something would show up. The primary vault is refused both as default and under its
// own id v_p, and the active vault is refused while its session is open.
TEST_F(VaultDeletion, RefusedDeletionsChangeNothing) {
  create("v_p");  // the first vault: the primary folder under another id
  create("v_a");  // active and unlocked
  ASSERT_TRUE(state.set_active_vault_id("v_a"));
  struct Case {
    std::string id;
    FfiError error;
  };
  const std::vector<Case> cases = {
      {"default", invalid("default vault cannot be deleted")},
      {"v_p", invalid("default vault cannot be deleted")},
      {"v_a", invalid("cannot delete currently active vault; switch first")},
      {"  ", invalid("vault id is empty")},
      {"v.a", invalid("vault id must not contain '/', '\\\\' or '.'")},
      {"v_missing", FfiError::NotFound{}},
  };
  const auto before = tree();
  for (const auto& c : cases) EXPECT_EQ(error_of(delete_vault(state, c.id)), c.error) << c.id;
  EXPECT_EQ(tree(), before);
  EXPECT_TRUE(has_session("v_a"));
}

TEST_F(VaultDeletion, TheActiveVaultMayBeDeletedOnceItIsLocked) {
  two_vaults();
  ASSERT_TRUE(state.set_active_vault_id("v_a"));
  // Closing the session is what lifts the refusal: v_a is still the active vault when it is
  // deleted.
  ASSERT_TRUE(state.close_session("v_a"));
  ASSERT_TRUE(delete_vault(state, "v_a"));
  EXPECT_FALSE(fs::exists(*this / "v_a"));
  EXPECT_EQ(listed_names(), std::vector<std::string>{deleted_name("v_a")});
}

TEST_F(VaultDeletion, WithTheAccountLockedNothingCanBeDeletedListedRestoredOrPurged) {
  two_vaults();
  ASSERT_TRUE(delete_vault(state, "v_a"));
  // Created after v_a is gone, so that a live vault and a deleted one both exist when the account
  // is locked and each operation has a real target.
  create("v_b");
  ASSERT_TRUE(state.set_active_vault_id("default"));
  const std::string name = deleted_name("v_a");
  ASSERT_TRUE(api::vault::lock_vault(state));

  const auto before = tree();
  EXPECT_EQ(error_of(delete_vault(state, "v_b")), FfiError(FfiError::NotUnlocked{}));
  EXPECT_EQ(error_of(purge_deleted_vault(state, name)), FfiError(FfiError::NotUnlocked{}));
  EXPECT_EQ(error_of(list_deleted_vaults(state)), FfiError(FfiError::NotUnlocked{}));
  EXPECT_EQ(error_of(restore_deleted_vault(state, name)), FfiError(FfiError::NotUnlocked{}));
  EXPECT_EQ(tree(), before);
}

TEST_F(VaultDeletion, AFolderWithoutAKeySlotIsMovedButNeverListedAndCanBePurged) {
  create();
  write_text(*this / "v_x" / "vault.json", "{}");
  const auto account_before = read_text(*this / "account.json");
  ASSERT_TRUE(delete_vault(state, "v_x"));
  const std::string name = deleted_name("v_x");
  EXPECT_FALSE(fs::exists(*this / name / "account.entry.json"));
  EXPECT_EQ(read_text(*this / "account.json"), account_before);
  EXPECT_TRUE(list_deleted_vaults(state).value().empty());
  EXPECT_EQ(error_of(restore_deleted_vault(state, name)), invalid("deleted vault cannot be restored"));
  ASSERT_TRUE(purge_deleted_vault(state, name));
  EXPECT_FALSE(fs::exists(*this / name));
}

TEST_F(VaultDeletion, FoldersWithMalformedNamesAreNeitherListedNorAccepted) {
  two_vaults();
  ASSERT_TRUE(delete_vault(state, "v_a"));
  const std::string bad = rename_deleted("v_a", "v_a.deleted.5x");
  EXPECT_TRUE(list_deleted_vaults(state).value().empty());
  // x.deleted.1/../default would resolve to the live default folder if it were joined to the path
  // unchecked. The name is refused first, since "1/../default" is no number.
  for (const std::string& name : {bad, std::string(".deleted.5"), std::string("a\\b.deleted.5"),
                                  std::string("x.deleted.1/../default"), std::string("default")}) {
    EXPECT_EQ(error_of(purge_deleted_vault(state, name)), invalid("not a deleted vault")) << name;
    EXPECT_EQ(error_of(restore_deleted_vault(state, name)), invalid("not a deleted vault")) << name;
  }
  // A NUL would cut the path short at "default".
  const std::string cut("default\0.deleted.5", 18);
  EXPECT_EQ(error_of(purge_deleted_vault(state, cut)), invalid("not a deleted vault"));
  // A well-formed name with no folder behind it is NotFound, while a malformed name is invalid
  // input even when, like the 5x one, its folder exists.
  EXPECT_EQ(error_of(purge_deleted_vault(state, "v_q.deleted.5")), FfiError(FfiError::NotFound{}));
  EXPECT_EQ(error_of(restore_deleted_vault(state, "v_q.deleted.5")), FfiError(FfiError::NotFound{}));
  EXPECT_TRUE(fs::exists(*this / bad));
  EXPECT_TRUE(fs::exists(*this / "default" / "vault.json"));
}

// Following the link would let a purge reach the live v_a. A link is treated as absent, so both
// operations answer NotFound and the target keeps its files.
TEST_F(VaultDeletion, ALinkWithADeletedNameIsNoDeletedFolder) {
  two_vaults();
  fs::create_directory_symlink(*this / "v_a", *this / "v_l.deleted.5");
  EXPECT_TRUE(list_deleted_vaults(state).value().empty());
  EXPECT_EQ(error_of(purge_deleted_vault(state, "v_l.deleted.5")), FfiError(FfiError::NotFound{}));
  EXPECT_EQ(error_of(restore_deleted_vault(state, "v_l.deleted.5")), FfiError(FfiError::NotFound{}));
  EXPECT_TRUE(fs::exists(*this / "v_a" / "vault.json"));
}

TEST_F(VaultDeletion, AreListedNewestDeletionFirstWithTheirNamesAndItemCounts) {
  two_vaults();
  create("v_b");
  create("v_c");
  ASSERT_TRUE(state.set_active_vault_id("default"));
  for (const char* id : {"v_a", "v_b", "v_c"}) ASSERT_TRUE(delete_vault(state, id));
  // Fixed times 100, 300 and 200 make the order certain, since three quick deletions could fall in
  // the same millisecond. Newest first then gives b, c, a.
  const auto a = rename_deleted("v_a", "v_a.deleted.100");
  const auto b = rename_deleted("v_b", "v_b.deleted.300");
  const auto c = rename_deleted("v_c", "v_c.deleted.200");
  ASSERT_TRUE(vaults::write_vault_meta(*this / b, {"v_b", "Family", 1}));
  // Without a meta file the listing falls back to the former id, v_c, as the name.
  fs::remove(*this / c / "meta.json");
  for (const char* file : {"one.item", "two.item", "one.sig", "notes.txt"}) write_text(*this / a / "items" / file, "x");
  // The count goes by the .item ending and takes in this directory too: one.item, two.item and
  // folder.item make 3, while one.sig and notes.txt are left out. A missing items folder counts as
  // 0.
  fs::create_directories(*this / a / "items" / "folder.item");
  fs::remove_all(*this / c / "items");

  auto listed = list_deleted_vaults(state).value();
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0], (DeletedVault{b, "Family", 300, 0}));
  EXPECT_EQ(listed[1], (DeletedVault{c, "v_c", 200, 0}));
  EXPECT_EQ(listed[2], (DeletedVault{a, "v_a", 100, 3}));
}

TEST_F(VaultDeletion, RestoringOverATakenIdMovesTheVaultToAFreshId) {
  two_vaults();
  ASSERT_TRUE(vaults::write_vault_meta(*this / "v_a", {"v_a", "Work", 1234}));
  ASSERT_TRUE(delete_vault(state, "v_a"));
  const std::string name = deleted_name("v_a");
  // Puts an unrelated folder at the former id. The restore must neither overwrite it nor merge
  // into it, so the vault goes to a new id of v_ and 32 hex digits, and its meta file gets that id
  // while keeping the name and the time 1234.
  write_text(*this / "v_a" / "keep.txt", "someone else's");

  const std::string id = restore_deleted_vault(state, name).value();
  EXPECT_TRUE(std::regex_match(id, std::regex("v_[0-9a-f]{32}")));
  EXPECT_EQ(vaults::read_vault_meta(*this / id), (vaults::VaultMeta{id, "Work", 1234}));
  EXPECT_TRUE(fs::exists(*this / id / "vault.json"));
  EXPECT_TRUE(has_session(id));
  EXPECT_EQ(read_text(*this / "v_a" / "keep.txt"), "someone else's");
  EXPECT_EQ(entries_for(vault_uuid(id)), 1u);
}

TEST_F(VaultDeletion, RestoringKeepsAnEntryStillInTheAccountSingle) {
  two_vaults();
  const auto entry = account().vaults.back();
  ASSERT_TRUE(delete_vault(state, "v_a"));
  // Recreates the state in which the entry is in the account while the folder is still set aside.
  // Restoring must recognise the entry by its vault id and not add a second one.
  ASSERT_TRUE(account_store::add_vault_entry(data(), entry));
  ASSERT_EQ(restore_deleted_vault(state, deleted_name("v_a")).value(), "v_a");
  EXPECT_EQ(entries_for(entry.vault_id), 1u);
}

TEST_F(VaultDeletion, AVaultOfAnotherAccountIsNotListedAndCannotBeRestored) {
  create();
  auto other = test::make_account();
  test::add_vault(data(), "v_o.deleted.5", other);
  // The folder has a proper name, a key slot and a matching entry, but the entry belongs to
  // another account's keys. Having an entry file is therefore not enough: the vault must open with
  // the current account.
  ASSERT_TRUE(write_account_entry(*this / "v_o.deleted.5", other.key_set.vaults.back()));
  EXPECT_TRUE(list_deleted_vaults(state).value().empty());
  EXPECT_EQ(error_of(restore_deleted_vault(state, "v_o.deleted.5")), invalid("deleted vault cannot be restored"));
  EXPECT_TRUE(fs::exists(*this / "v_o.deleted.5" / "account.entry.json"));
  EXPECT_FALSE(fs::exists(*this / "v_o"));
}

TEST_F(VaultDeletion, ALanShareBundleOpensAVaultWhoseEntryFileIsGoneOrWrong) {
  two_vaults();
  // Both are read before the deletion, while the account still has v_a's entry and the key slot is
  // still at its old path. The bundle below depends on that entry.
  const auto key_set = account();
  const auto slot = account_store::load_key_slot(*this / "v_a").value();
  ASSERT_TRUE(delete_vault(state, "v_a"));
  const std::string name = deleted_name("v_a");
  // An entry file that names the vault but does not open it.
  auto wrong = read_account_entry(*this / name).value();
  // Changing one bit of the wrapped key leaves the vault id intact, so the entry still looks right
  // but no longer opens the vault.
  wrong.wrapped_kek.ciphertext[0] ^= 1;
  ASSERT_TRUE(write_account_entry(*this / name, wrong));
  EXPECT_TRUE(list_deleted_vaults(state).value().empty());

  // One peer folder has a bundle cut off in the middle of its JSON and the next has none. Neither
  // may stop the search from reaching c-peer.
  write_text(*this / name / "lan-share" / "a-broken" / "keyset.bundle", "{\"account\":");
  fs::create_directories(*this / name / "lan-share" / "b-empty");
  KeysetBundleAccount bundle{2,   base::parse_uuid("0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b").value(), 3,
                             0,   base::parse_uuid("0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5c").value(), key_set,
                             slot};
  std::string text = json_text(bundle, base::json::Layout::compact);
  // Inserts before the closing brace, the last character of the compact text, so the bundle stays
  // valid JSON with extra fields that the reader must tolerate.
  text.insert(text.size() - 1, ",\"rekeyed_at\":null,\"future_field\":[1,2]");
  write_text(*this / name / "lan-share" / "c-peer" / "keyset.bundle", text);

  EXPECT_EQ(listed_names(), std::vector<std::string>{name});
  EXPECT_EQ(restore_deleted_vault(state, name).value(), "v_a");
  EXPECT_TRUE(has_session("v_a"));
  EXPECT_EQ(entries_for(slot.vault_id), 1u);
}

// The session is opened last. By the time that fails for want of vault.json, the folder is back
// under v_a and its entry is in the account, and neither is undone; only the error and the closed
// session tell of it.
TEST_F(VaultDeletion, ARestoredFolderWithoutAVaultDocumentComesBackWithoutASession) {
  two_vaults();
  ASSERT_TRUE(delete_vault(state, "v_a"));
  const std::string name = deleted_name("v_a");
  fs::remove(*this / name / "vault.json");
  EXPECT_EQ(error_of(restore_deleted_vault(state, name)),
            FfiError(FfiError::Internal{"open restored vault: item not found"}));
  EXPECT_TRUE(fs::exists(*this / "v_a" / "keyslot.json"));
  EXPECT_EQ(entries_for(vault_uuid("v_a")), 1u);
  EXPECT_FALSE(has_session("v_a"));
}

TEST_F(VaultDeletion, AFailureAtAnyStepOfADeletionLosesNothing) {
  two_vaults();
  const auto uuid = vault_uuid("v_a");
  // Each round makes a later disk step fail, and the loop ends with the first round in which no
  // fault fired, meaning that n has passed the last step. The number of steps need not be known
  // here.
  for (std::uint64_t n = 1;; ++n) {
    bool deleted = false;
    bool fired = false;
    {
      // The fault ends with this block, so the checks below do their own disk work undisturbed.
      base::testing::ScopedIoFault fault(n);
      deleted = delete_vault(state, "v_a").has_value();
      fired = fault.fired();
    }
    if (!fired) {
      ASSERT_TRUE(deleted);
      break;
    }
    if (fs::exists(*this / "v_a")) {
      // Stopped before the move: live, registered and open as before.
      EXPECT_FALSE(deleted) << n;
      EXPECT_EQ(entries_for(uuid), 1u) << n;
      EXPECT_TRUE(has_session("v_a")) << n;
      EXPECT_TRUE(deleted_vault_folders(data()).value().empty()) << n;
    } else {
      // Stopped after it: the deleted vault is listed and comes back whole.
      const std::string name = deleted_name("v_a");
      EXPECT_EQ(listed_names(), std::vector<std::string>{name}) << n;
      // Restoring also puts v_a back for the next round. The value of deleted is not checked in
      // this branch, so a deletion may report either result once the folder has moved.
      ASSERT_EQ(restore_deleted_vault(state, name).value(), "v_a") << n;
      EXPECT_EQ(entries_for(uuid), 1u) << n;
    }
  }
  EXPECT_FALSE(fs::exists(*this / "v_a"));
  EXPECT_EQ(entries_for(uuid), 0u);
  EXPECT_EQ(listed_names(), std::vector<std::string>{deleted_name("v_a")});
}

TEST_F(VaultDeletion, AFailureAtAnyStepOfARestoreLeavesTheVaultRestorable) {
  two_vaults();
  const auto uuid = vault_uuid("v_a");
  ASSERT_TRUE(delete_vault(state, "v_a"));
  for (std::uint64_t n = 1;; ++n) {
    // Looked up again in each round; it throws unless exactly one deleted folder of v_a exists, so
    // a lost or doubled folder ends the test.
    const std::string name = deleted_name("v_a");
    std::optional<CoreResult<std::string>> restored;
    bool fired = false;
    {
      base::testing::ScopedIoFault fault(n);
      restored = restore_deleted_vault(state, name);
      fired = fault.fired();
    }
    if (!fired) {
      ASSERT_TRUE(*restored);
      break;
    }
    // A fault anywhere in a restore must surface as an error, with the folder still under its
    // deleted name, unlike a deletion, which may already have moved it.
    ASSERT_FALSE(*restored) << n;
    EXPECT_TRUE(fs::exists(*this / name)) << n;
    EXPECT_FALSE(fs::exists(*this / "v_a")) << n;
    EXPECT_EQ(listed_names(), std::vector<std::string>{name}) << n;
    // The entry may have been added before the failure, so 0 and 1 are both allowed. The final
    // check for exactly 1 shows that repeated attempts did not pile up copies.
    EXPECT_LE(entries_for(uuid), 1u) << n;
  }
  EXPECT_TRUE(has_session("v_a"));
  EXPECT_EQ(entries_for(uuid), 1u);
  EXPECT_FALSE(fs::exists(*this / "v_a" / "account.entry.json"));
}

TEST_F(VaultDeletion, AFailedPurgeIsADiskFailureAndKeepsTheFolder) {
  two_vaults();
  ASSERT_TRUE(delete_vault(state, "v_a"));
  const std::string name = deleted_name("v_a");
  {
    // Only the first disk step fails. The folder must still be listed afterwards, so it remains
    // openable and the purge can be tried again.
    base::testing::ScopedIoFault fault(1);
    EXPECT_TRUE(error_of(purge_deleted_vault(state, name)).is<FfiError::DiskFailed>());
  }
  EXPECT_EQ(listed_names(), std::vector<std::string>{name});
}

}  // namespace vault_deletion_test
}  // namespace safecore::vault_deletion

namespace safecore::api::vaults {
namespace vault_deletion_test {

// The bridge's functions run on the process's state, locked here.
TEST(DeletedVaultFunctions, RefuseEverythingWhileTheProcessIsLocked) {
  test::TempDir dir;
  // Set before the first call, since these functions take no state argument and find their data
  // directory through the environment.
  test::ScopedEnv env("ORBALEN_DATA_DIR", dir.path().c_str());
  test::write_text(dir / "orbalen" / "v_a.deleted.5" / "keyslot.json", "{}");
  const FfiError locked = FfiError::NotUnlocked{};
  // No live v_a exists here, yet the answer is NotUnlocked and not NotFound: the lock is checked
  // before the vault is looked up.
  EXPECT_EQ(delete_vault("v_a").error(), locked);
  EXPECT_EQ(list_deleted_vaults().error(), locked);
  EXPECT_EQ(purge_deleted_vault("v_a.deleted.5").error(), locked);
  EXPECT_EQ(restore_deleted_vault("v_a.deleted.5").error(), locked);
  EXPECT_TRUE(std::filesystem::exists(dir / "orbalen" / "v_a.deleted.5" / "keyslot.json"));
}

}  // namespace vault_deletion_test
}  // namespace safecore::api::vaults
