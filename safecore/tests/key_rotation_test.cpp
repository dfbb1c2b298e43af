/*
 * Rotates the master password and the keys of a real data directory with two vaults, then checks
 * what is left on disk and in the session state. The tests add items and files first and take the
 * old keys, or a picture of the directory, before they rotate, because the same calls return the
 * new keys afterwards. Successful rotations leave the vaults open under the new password, while
 * refused ones must leave directory and sessions as they were. The last tests cover the time in
 * which item writes are refused, first with the flag set by hand and then with a second thread
 * during a real rotation.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

#include "generated/safecore/api/vault/functions.hpp"
#include "safecore/account_store/files.hpp"
#include "safecore/api/biometric/biometric.hpp"
#include "safecore/api/rekey/rotation.hpp"
#include "safecore/api/sync/sync_config.hpp"
#include "safecore/api/vault/account_lifecycle.hpp"
#include "safecore/items/access_log.hpp"
#include "safecore/items/attachments.hpp"
#include "safecore/items/listing.hpp"
#include "safecore/items/reading.hpp"
#include "safecore/items/setters.hpp"
#include "safecore/items/versions.hpp"
#include "safecore/items/writes.hpp"
#include "safecore/native_socket/pipe_state.hpp"
#include "safecore/tests/lifecycle_support.hpp"
#include "safecore/tests/rotation_support.hpp"
#include "safecore/vault_deletion/deleted_keys.hpp"
#include "vault_core/manager/vault_manager.hpp"

namespace safecore::api::rekey {
namespace key_rotation_test {

namespace fs = std::filesystem;
using test::read_text;
using test::write_text;

constexpr std::string_view new_password = "a brand new password";

base::SecretString secret(std::string_view text) { return base::SecretString(text); }

// Takes only the result of a rotation; results of unlocks and item calls go through
// test::error_of, spelled out.
FfiError error_of(const CoreResult<RotateKeysResult>& result) { return test::error_of(result); }

// The data directory, the state and create() come from DataDirFixture; *this / name is a path
// below that directory.
class KeyRotation : public ::testing::Test, public test::DataDirFixture {
 protected:
  void SetUp() override {
    create();
    create("v_b");
    // Item calls without a vault id work on the active vault. Tests that pass std::nullopt count
    // on this being "default", whichever vault was created last.
    ASSERT_TRUE(state.set_active_vault_id("default"));
  }

  // The old password is passed in, so this works on a locked state too. A second rotation in the
  // same test has to name the password set by the first as its from. The fast KDF keeps the key
  // derivations from dominating the run time.
  CoreResult<RotateKeysResult> rotate(std::string_view from = test::test_password, std::string_view to = new_password) {
    return change_master_password_and_rotate_keys(state, secret(from), secret(to), test::fast_kdf);
  }
  // No vault id is given: one password is expected to open the sessions of both vaults.
  CoreResult<void> unlock_with(std::string_view password) {
    return vault::unlock(state, secret(password), std::nullopt);
  }
  // The callback's 1 is a dummy; only whether with_session could reach a session for the id
  // counts.
  bool has_session(std::string_view id) {
    return state.with_session(id, [](session::Session&) -> vault_core::VaultResult<int> { return 1; }).has_value();
  }
  // Throws because gtest's ASSERT macros work only in functions returning void. The exception
  // still fails the test, and carries the error's text.
  std::string add_item(std::string title, std::string_view vault_id = "default") {
    auto created = items::create_item(state, test::note_input(std::move(title)), vault_id);
    if (!created) throw std::runtime_error("create failed: " + created.error().describe());
    return created->id;
  }
  // Passes the version just read, so calls can follow one another: two of them take "Mail v1" to
  // "Mail v3" and leave the earlier titles in the history.
  void retitle(const std::string& id, std::string title, std::string_view vault_id = "default") {
    const auto version = items::get_item(state, id, vault_id).value().summary.version;
    ASSERT_TRUE(items::update_item(state, id, version, test::note_input(std::move(title)), vault_id));
  }
  // value() throws when the item cannot be read, so an item lost by a rotation fails the test
  // instead of yielding an empty title.
  std::string title_of(const std::string& id, std::string_view vault_id) {
    return items::get_item(state, id, vault_id).value().summary.title;
  }
  // The account is lent only for the length of the callback, hence the clone, which stays usable
  // after a rotation has replaced the account in the state. If the callback never ran, copy is
  // empty and its value() throws.
  crypto_core::UnlockedAccount unlocked_account() {
    std::optional<crypto_core::UnlockedAccount> copy;
    auto used = state.use_account([&](const crypto_core::UnlockedAccount& account) { copy = account.clone(); });
    EXPECT_TRUE(used.value());
    return std::move(copy.value());
  }
};

TEST_F(KeyRotation, ReencryptsEveryRecordOfEveryVaultAndClearsTheRecoveryWrap) {
  const std::string mail = add_item("Mail v1");
  retitle(mail, "Mail v2");
  retitle(mail, "Mail v3");
  const base::SecretBytes attachment_bytes = test::bytes_of("attachment content");
  const auto attachment =
      items::add_attachment(state, mail, "a.txt", "text/plain", attachment_bytes, "default").value();
  const std::string plans = add_item("Plans v1", "v_b");
  retitle(plans, "Plans v2", "v_b");
  // A trashed item, so that v_b also holds a record that is no longer live when the keys change.
  ASSERT_TRUE(items::delete_item(state, add_item("Old", "v_b"), "v_b"));
  ASSERT_TRUE(vault::setup_recovery_key(state));
  ASSERT_TRUE(biometric::enable_biometric_unlock(state));
  // Files outside the item records that the rotation has to clear away: an inbox request and a
  // peer's bundle from the LAN share.
  write_text(*this / "ai-inbox" / "request.json", "{}");
  write_text(*this / "default" / "lan-share" / "peer" / "keyset.bundle", "old");
  const auto old_default = test::session_keys(state, "default");
  const auto old_b = test::session_keys(state, "v_b");
  // Sealed under v_b's old keys; the value returned is compared after the rotation to show that
  // the identity itself did not change.
  const auto identity = test::write_identity_secret(*this / "v_b", old_b);
  // Counted before the rotation, over both vaults, as the independent figure that rewrapped_items
  // has to match.
  const std::size_t records =
      test::reencrypted_record_count(*this / "default") + test::reencrypted_record_count(*this / "v_b");

  auto result = rotate();
  ASSERT_TRUE(result) << result.error().describe();
  EXPECT_EQ(result->rotated_vaults, 2u);
  EXPECT_EQ(result->rewrapped_items, records);
  EXPECT_TRUE(result->recovery_key_cleared);
  EXPECT_TRUE(result->sync_warnings.empty());

  // The same call as before the rotation now returns the new keys.
  const auto new_default = test::session_keys(state, "default");
  const auto new_b = test::session_keys(state, "v_b");
  // Holds references only; the four key sets are locals of the test and outlive the loop.
  struct Rotated {
    std::string_view folder;
    const crypto_core::VaultKeys& old_keys;
    const crypto_core::VaultKeys& new_keys;
  };
  for (const Rotated& vault : {Rotated{"default", old_default, new_default}, Rotated{"v_b", old_b, new_b}}) {
    const auto with_old = test::open_sealed_records(*this / vault.folder, vault.old_keys);
    const auto with_new = test::open_sealed_records(*this / vault.folder, vault.new_keys);
    // Both directions are needed: no record may open with the old keys, and each one must open
    // with the new ones.
    EXPECT_EQ(with_old.opened, 0u) << vault.folder;
    // Guards against an empty pass: with no records found, 0 opened of 0 would satisfy the other
    // two checks.
    EXPECT_GT(with_new.total, 2u) << vault.folder;
    EXPECT_EQ(with_new.opened, with_new.total) << vault.folder;
  }
  // The old keys no longer open the identity, while the new ones give the same public part: it was
  // sealed again, not made anew.
  EXPECT_FALSE(test::read_identity_public(*this / "v_b", old_b));
  EXPECT_EQ(test::read_identity_public(*this / "v_b", new_b), identity);

  EXPECT_EQ(title_of(mail, "default"), "Mail v3");
  EXPECT_EQ(title_of(plans, "v_b"), "Plans v2");
  EXPECT_EQ(items::read_attachment(state, mail, attachment.id, "default").value(), attachment_bytes);
  const auto history = items::list_item_history(state, mail, "default").value();
  ASSERT_GE(history.size(), 2u);  // the attachment made a version too
  // The front of the history is the oldest version, so its title shows that records two edits back
  // were carried over and not just the current one.
  EXPECT_EQ(items::get_item_history(state, mail, history.front().version, std::nullopt, "default")->summary.title,
            "Mail v1");

  EXPECT_FALSE(account_store::load_account(data()).value().wrapped_ark_recovery);
  EXPECT_FALSE(vault::recovery_key_enabled());
  // The first three names are the rotation's own working files; the other two held things tied to
  // the old keys.
  for (std::string_view gone : {".rekey", "account.json.rekey", "rekey.journal", "account.biometric.json", "ai-inbox"})
    EXPECT_FALSE(fs::exists(*this / gone)) << gone;
  // Only the contents go. The folder itself has to remain, since is_empty throws on a path that
  // does not exist.
  EXPECT_TRUE(fs::is_empty(*this / "default" / "lan-share"));
  EXPECT_GT(account_store::load_password_meta(data()), 0);

  // Locking drops the open sessions, so the unlocks below depend on the passwords and the files on
  // disk alone.
  ASSERT_TRUE(vault::lock_vault(state));
  EXPECT_EQ(test::error_of(unlock_with(test::test_password)), FfiError(FfiError::InvalidCredentials{}));
  ASSERT_TRUE(unlock_with(new_password));
  EXPECT_TRUE(has_session("default"));
  EXPECT_TRUE(has_session("v_b"));
}

// What a lock kept for the next unlock is sealed under the old keys: it
// leaves with them, and the next lock keeps it again under the new ones.
TEST_F(KeyRotation, LeavesNothingKeptForTheNextUnlockUnderTheOldKeys) {
  const std::string mail = add_item("Mail");
  add_item("Plans", "v_b");
  ASSERT_TRUE(vault::lock_vault(state));
  ASSERT_TRUE(unlock_with(test::test_password));
  const auto old_default = test::session_keys(state, "default");
  const auto old_b = test::session_keys(state, "v_b");
  // Written explicitly, so the old keys have kept files to open whatever the lock above left
  // behind.
  test::write_kept_files(*this / "default", old_default);
  test::write_kept_files(*this / "v_b", old_b);
  const auto kept = test::open_sealed_records(*this / "v_b", old_b);
  // The control for the zero expected later: before the rotation the old keys open every sealed
  // record in v_b, the kept files included.
  ASSERT_EQ(kept.opened, kept.total);

  auto result = rotate();
  ASSERT_TRUE(result) << result.error().describe();
  // Has to be read before the lock, which closes the session the keys come from.
  const auto new_default = test::session_keys(state, "default");
  ASSERT_TRUE(vault::lock_vault(state));
  for (const auto& [folder, old_keys] : {std::pair{"default", &old_default}, std::pair{"v_b", &old_b}})
    EXPECT_EQ(test::open_sealed_records(*this / folder, *old_keys).opened, 0u) << folder;
  // The lock just made has written its kept files again, so this covers them as well as the items.
  const auto with_new = test::open_sealed_records(*this / "default", new_default);
  EXPECT_EQ(with_new.opened, with_new.total);
  ASSERT_TRUE(unlock_with(new_password));
  EXPECT_EQ(title_of(mail, "default"), "Mail");
}

// The inbox's entries are sealed to the old key and go with it; the user
// learns how many from the next inbox report.
// The folders under the old keys are the old password's whole reach: they
// leave the disk with the rotation, not at some later unlock.
TEST_F(KeyRotation, LeavesNoFolderUnderTheOldKeysInTheTrash) {
  add_item("Mail");
  add_item("Plans", "v_b");
  auto result = rotate();
  ASSERT_TRUE(result) << result.error().describe();
  // The trash is emptied in the background; without the wait the listing could still find folders
  // about to be removed.
  state.trash_remover().wait_until_idle();
  const fs::path trash = *this / ".trash";
  std::vector<std::string> left;
  std::error_code ec;
  // With the error_code overload a missing trash folder gives an empty range instead of an
  // exception, and so counts as nothing left.
  for (const auto& entry : fs::directory_iterator(trash, ec)) left.push_back(entry.path().filename().string());
  // front() is evaluated only when the check fails, as gtest skips the streamed message otherwise,
  // so the vector is not empty there.
  EXPECT_TRUE(left.empty()) << left.size() << " folder(s) left, the first " << left.front();
}

TEST_F(KeyRotation, InboxEntriesItDropsAreCountedIntoTheNextReport) {
  // This inbox is not part of the test's own state and may hold reports from earlier tests; the
  // first take_report discards them.
  auto& inbox = native_socket::pipe_state().inbox;
  (void)inbox.take_report(std::chrono::milliseconds(0));
  // Two entries at the top and one under decide/ make 3, the number looked for in the report, so
  // the count has to go into the subfolder.
  for (const char* entry : {"1-aaaaaaaa.sealed", "2-bbbbbbbb.sealed", "decide/3-cccccccc.sealed"})
    write_text(*this / "ai-inbox" / entry, "sealed");
  ASSERT_TRUE(rotate());
  EXPECT_FALSE(fs::exists(*this / "ai-inbox" / "decide"));
  const auto report = inbox.take_report(std::chrono::milliseconds(0));
  ASSERT_EQ(report.size(), 1u);
  EXPECT_FALSE(report[0].ok);
  EXPECT_NE(report[0].detail.find('3'), std::string::npos) << report[0].detail;
  // Nothing dropped, nothing said.
  ASSERT_TRUE(rotate(new_password, "yet another password"));
  EXPECT_TRUE(inbox.take_report(std::chrono::milliseconds(0)).empty());
}

TEST_F(KeyRotation, WithoutARecoveryWrapSaysNothingWasClearedAndWorksWhileLocked) {
  ASSERT_TRUE(vault::lock_vault(state));
  auto result = rotate();
  ASSERT_TRUE(result) << result.error().describe();
  EXPECT_FALSE(result->recovery_key_cleared);
  EXPECT_EQ(result->rotated_vaults, 2u);
  // The state was locked when the rotation began; it ends with the vaults open.
  EXPECT_TRUE(has_session("default"));
}

TEST_F(KeyRotation, RefusalsChangeNothing) {
  struct Case {
    std::string_view name;
    std::vector<std::string_view> files;  // written into v_b first
    std::string_view from;
    std::string_view to;
    FfiError expected;
  };
  // A configuration that does not parse: the sync first fails with the reader's error.
  write_text(*this / "unparsed.json", "{}");
  // The expected text is built from the reader's own error for the same "{}" content, so rewording
  // that error does not break the test. The prefix names the vault that stopped the rotation.
  const FfiError needs_sync = FfiError::Unavailable{
      "rekey_needs_sync: v_b: " + ::safecore::api::sync::read_sync_config(*this / "unparsed.json").error().display()};
  fs::remove(*this / "unparsed.json");
  const std::vector<Case> cases{
      {"wrong password", {}, "wrong", new_password, FfiError::InvalidCredentials{}},
      {"empty new password", {}, test::test_password, "", FfiError::InvalidInput{"new password is empty"}},
      {"synced vault", {"sync.config.json"}, test::test_password, new_password, needs_sync},
  };
  const std::string item = add_item("Kept");
  for (const Case& c : cases) {
    for (std::string_view file : c.files) write_text(*this / "v_b" / file, "{}");
    // Taken after the case's files are written, so the planted configuration belongs to both
    // pictures and only the rotation's own changes would show.
    const auto before = test::picture(data());
    EXPECT_EQ(error_of(rotate(c.from, c.to)), c.expected) << c.name;
    // The failed sync attempt is recorded; nothing else changes.
    fs::remove(*this / "v_b" / "sync.health.json");
    EXPECT_EQ(test::picture(data()), before) << c.name;
    EXPECT_TRUE(has_session("default") && has_session("v_b")) << c.name;
    EXPECT_FALSE(state.item_writes_refused()) << c.name;
    // Puts v_b back for the next case; a sync configuration left here would make later rotations
    // fail for the wrong reason.
    for (std::string_view file : c.files) fs::remove(*this / "v_b" / file);
  }
  // A last write after all the refusals shows that none of them left the vault closed to changes.
  retitle(item, "Still writable");
}

TEST_F(KeyRotation, ADeletedVaultStaysRestorable) {
  create("v_c");
  const std::string kept = add_item("In the deleted vault", "v_c");
  const std::string deleted = test::delete_vault_by_hand(data(), "v_c");
  // The folder was moved away by hand, so the session still open on it is closed before the
  // rotation.
  ASSERT_TRUE(state.close_session("v_c"));
  // Cloned before the rotation, to show afterwards that the old account no longer opens the
  // deleted vault.
  const auto old_account = unlocked_account();
  const std::string entry_before = read_text(*this / deleted / "account.entry.json");

  ASSERT_TRUE(rotate());
  EXPECT_NE(read_text(*this / deleted / "account.entry.json"), entry_before);
  EXPECT_FALSE(vault_deletion::open_deleted_vault_keys(*this / deleted, old_account));
  auto opened = vault_deletion::open_deleted_vault_keys(*this / deleted, unlocked_account());
  ASSERT_TRUE(opened);
  // Opened directly from its folder: a deleted vault has no session in the state to read through.
  auto manager = vault_core::manager::VaultManager::open(*this / deleted).value();
  auto item = manager.get_item(opened->keys, base::parse_uuid(kept).value());
  ASSERT_TRUE(item);
  EXPECT_EQ(item->title.view(), "In the deleted vault");
}

TEST_F(KeyRotation, AVaultWhoseKeySlotCannotBeReadNowKeepsOpeningAfterwards) {
  create("v_c");
  const std::string kept = add_item("Behind an unreadable slot", "v_c");
  // Moved out of v_c rather than damaged, so the very same slot can come back after the rotation.
  fs::rename(*this / "v_c" / "keyslot.json", *this / "keyslot.json.aside");

  auto result = rotate();
  ASSERT_TRUE(result) << result.error().describe();
  // "default" and "v_b" make 2; the vault without a readable slot is passed over and does not stop
  // the rotation.
  EXPECT_EQ(result->rotated_vaults, 2u);
  // The slot returns exactly as it was before the rotation. That it opens under the new password
  // means the rotation must keep whatever that slot depends on.
  fs::rename(*this / "keyslot.json.aside", *this / "v_c" / "keyslot.json");
  ASSERT_TRUE(vault::lock_vault(state));
  ASSERT_TRUE(unlock_with(new_password));
  EXPECT_EQ(title_of(kept, "v_c"), "Behind an unreadable slot");
}

TEST_F(KeyRotation, TheAccountsFirstVaultStaysFirst) {
  const auto before = account_store::load_account(data()).value();
  ASSERT_TRUE(rotate());
  const auto after = account_store::load_account(data()).value();
  // An ASSERT, because the loop indexes both lists by the same i.
  ASSERT_EQ(after.vaults.size(), before.vaults.size());
  for (std::size_t i = 0; i < before.vaults.size(); ++i) EXPECT_EQ(after.vaults[i].vault_id, before.vaults[i].vault_id);
}

TEST_F(KeyRotation, AnotherRotationCannotStartWhileOneRuns) {
  // The test takes the rotation's place itself, standing in for another one under way, and must
  // give it back before the last rotate can succeed.
  ASSERT_TRUE(state.begin_rotation());
  EXPECT_EQ(error_of(rotate()), FfiError(FfiError::Unavailable{std::string(session::rotation_in_progress_text)}));
  state.end_rotation();
  EXPECT_TRUE(rotate());
}

// Every operation that changes a vault's items, with what it needs.
std::vector<std::pair<std::string_view, std::function<CoreResult<void>()>>> item_writes(session::CoreState& state,
                                                                                        const std::string& id,
                                                                                        const std::string& attachment) {
  // Drops the value and keeps the error, so calls with different result types fit one function
  // type.
  auto done = [](auto result) -> CoreResult<void> {
    if (!result) return std::unexpected(result.error());
    return {};
  };
  const auto input = test::note_input("changed");
  // Many of these calls would fail on this item anyway: "restore" gets one that is not in the
  // trash, and version 1 is out of date once the attachment has been added. The caller expects the
  // same refusal from each, so the refusal has to be decided before such checks. A new kind of
  // item write belongs in this list.
  return {
      {"create", [&, input] { return done(items::create_item(state, input, std::nullopt)); }},
      {"update", [&, input] { return done(items::update_item(state, id, 1, input, std::nullopt)); }},
      {"trash", [&] { return items::delete_item(state, id, std::nullopt); }},
      {"restore", [&] { return items::restore_item(state, id, std::nullopt); }},
      {"purge", [&] { return items::permanently_delete_item(state, id, std::nullopt); }},
      {"purge expired", [&] { return done(items::purge_expired_trash(state, 0)); }},
      {"backfill hosts", [&] { return done(items::backfill_item_hosts(state)); }},
      {"backfill created", [&] { return done(items::backfill_item_created_at(state)); }},
      {"archive", [&] { return done(items::set_archived(state, id, true, 1, std::nullopt)); }},
      {"favorite", [&] { return done(items::set_favorite(state, id, true, 1, std::nullopt)); }},
      {"watchtower", [&] { return done(items::set_watchtower_ignored(state, id, true, 1, std::nullopt)); }},
      {"tags", [&] { return done(items::set_tags(state, id, {"t"}, 1, std::nullopt)); }},
      {"reminder", [&] { return done(items::set_reminder(state, id, std::nullopt, 1, std::nullopt)); }},
      {"reminder done", [&] { return done(items::mark_reminder_done(state, id, 1, std::nullopt)); }},
      {"use", [&] { return items::record_item_use(state, id, std::nullopt); }},
      {"ai access", [&] { return done(items::set_ai_access(state, id, true, false, 1, std::nullopt)); }},
      {"ai readable", [&] { return done(items::set_ai_readable(state, id, true, 1, std::nullopt)); }},
      {"ai tags", [&] { return done(items::migrate_ai_readable_tags(state)); }},
      {"add attachment",
       [&] {
         return done(items::add_attachment(state, id, "b.txt", "text/plain", base::SecretBytes(), std::nullopt));
       }},
      {"remove attachment", [&] { return items::remove_attachment(state, id, attachment, std::nullopt); }},
      {"restore version", [&] { return done(items::restore_item_version(state, id, 1, std::nullopt, std::nullopt)); }},
      {"adopt conflict", [&] { return done(items::adopt_conflict_version(state, id, 1, std::nullopt)); }},
      {"discard conflict", [&] { return items::discard_conflict_version(state, id, 1, std::nullopt); }},
      {"clear ai log", [&] { return items::ai_access_clear(state); }},
  };
}

TEST_F(KeyRotation, WhileWritesAreRefusedNoItemWriteGoesThroughAndReadsStillDo) {
  const std::string id = add_item("Item");
  const base::SecretBytes bytes = test::bytes_of("x");
  const std::string attachment = items::add_attachment(state, id, "a.txt", "text/plain", bytes, std::nullopt)->id;
  // Sets the refusal directly, without a rotation, so the state stays put while every write is
  // tried.
  ASSERT_TRUE(state.refuse_item_writes(true));
  const auto before = test::picture(data());
  const FfiError refused = FfiError::Unavailable{std::string(session::rotation_in_progress_text)};
  for (const auto& [name, write] : item_writes(state, id, attachment))
    EXPECT_EQ(test::error_of(write()), refused) << name;
  // The error alone is not enough: a write could report the refusal after changing a file.
  EXPECT_EQ(test::picture(data()), before);
  EXPECT_EQ(title_of(id, "default"), "Item");
  EXPECT_EQ(items::read_attachment(state, id, attachment, std::nullopt).value(), bytes);

  ASSERT_TRUE(state.refuse_item_writes(false));
  retitle(id, "Writable again");
}

TEST_F(KeyRotation, AWriteDuringTheRotationIsRefusedAndNothingWrittenBeforeIsLost) {
  std::vector<std::string> before;
  // Even numbers go to "default" and odd ones to "v_b", 20 each; the counts at the end rely on
  // this split.
  for (int i = 0; i < 40; ++i) before.push_back(add_item("Item " + std::to_string(i), i % 2 ? "v_b" : "default"));

  // Lets the writer stop if the rotation ends without its having seen the refusal; otherwise it
  // would spin forever and join would never return.
  std::atomic<bool> finished{false};
  std::optional<CoreResult<api::vault::ItemSummary>> attempt;
  std::thread writer([&] {
    while (!finished.load() && !state.item_writes_refused()) std::this_thread::yield();
    // Checked again because the loop also ends on finished; attempt then stays empty, which is
    // told apart below from a write that was made and refused.
    if (state.item_writes_refused()) attempt = items::create_item(state, test::note_input("During"), "default");
  });
  auto result = rotate();
  finished = true;
  // attempt is written by the other thread without a lock, so it may be read only after this join.
  writer.join();
  ASSERT_TRUE(result) << result.error().describe();

  ASSERT_TRUE(attempt) << "the writer never saw the rotation stage";
  ASSERT_FALSE(*attempt);
  const FfiError error = test::error_of(*attempt);
  // Refused while staging; once every session is dropped for the commit, locked.
  EXPECT_TRUE(error == FfiError(FfiError::Unavailable{std::string(session::rotation_in_progress_text)}) ||
              error == FfiError(FfiError::NotUnlocked{}))
      << error.display();
  for (std::size_t i = 0; i < before.size(); ++i)
    EXPECT_EQ(title_of(before[i], i % 2 ? "v_b" : "default"), "Item " + std::to_string(i));
  // Exactly the 20 written before: none lost, and no "During" item added.
  EXPECT_EQ(items::vault_item_count(state, "default").value(), 20u);
  EXPECT_EQ(items::vault_item_count(state, "v_b").value(), 20u);
  // The refusal must be lifted again once the rotation is over, or the vaults would stay
  // read-only.
  EXPECT_FALSE(state.item_writes_refused());
}

}  // namespace key_rotation_test
}  // namespace safecore::api::rekey
