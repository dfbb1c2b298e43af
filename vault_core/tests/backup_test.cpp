/*
 * Exercises backup::write_backup and backup::read_backup end to end on real directories. The
 * fixture's own vault is exported to one JSON file, which a test may alter, and that file is
 * imported into a second vault with different keys. Results are judged by BackupCounts, by the
 * kind of error and by comparing the target's directory tree before and after. The later restore
 * tests fork a child that is killed at a chosen file operation, then look at what the parent finds
 * on disk.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <limits>
#include <string>
#include <vector>

#include "base/atomic_file.hpp"
#include "base/io_fault.hpp"
#include "base/log.hpp"
#include "crypto_core/backup.hpp"
#include "staging_fixture.hpp"
#include "vault_core/backup/backup.hpp"
#include "vault_core/backup/backup_format.hpp"
#include "vault_core/manager/import_journal.hpp"
#include "vault_core/store/attachment_removals.hpp"

namespace backup_test {

using namespace vault_core;
using namespace vault_core::testing;
using backup::BackupCounts;
using Kind = VaultError::Kind;

constexpr std::string_view password = "backup pass";

// Lives outside the fixture because the log sink is a plain function. It keeps its lines from one
// use to the next, so a test clears it before it counts.
std::vector<std::string> log_lines;
void capture(std::string_view line) { log_lines.emplace_back(line); }

// The source is the vault of VaultTest; the target is a second vault under the same base_ with its
// own random keys, so an imported item has to be sealed anew to be readable there.
class Backup : public VaultTest {
 protected:
  // The base SetUp has to run first, since the paths below are built from base_.
  void SetUp() override {
    VaultTest::SetUp();
    target_root_ = base_ / "target";
    target_.emplace(std::move(*manager::VaultManager::create(target_root_, target_keys_, std::string("Restore"))));
    file_ = base_ / "backup.json";
    // Exports derive a key from the password at this cost; the minimum keeps the many exports and
    // imports here quick.
    options_.kdf_cost = crypto_core::client_minimum_kdf_cost;
  }

  // Reads options_ at the time of the call, so a test can change an option between two exports.
  VaultResult<BackupCounts> export_to(const fs::path& path) {
    return backup::write_backup(vault(), keys_, password, path, options_);
  }
  // Reads file_ as it stands, so a test can rewrite the file between export and import. Returns
  // the result unchecked, for failures as well as successes.
  VaultResult<BackupCounts> import(std::string_view with = password) {
    return backup::read_backup(*target_, target_keys_, file_, with);
  }
  // Archived and trashed items are included, so an item absent from the result really wasn't
  // imported. Sorted by title, so the result doesn't depend on the listing's order.
  std::vector<ItemPayload> imported_items() {
    manager::ItemListFilter all;
    all.include_archived = true;
    all.include_trashed = true;
    std::vector<ItemPayload> items;
    const auto listed = *target_->listing().list_items(target_keys_, all);
    for (const auto& entry : listed) items.push_back(*target_->get_item(target_keys_, entry.id));
    std::sort(items.begin(), items.end(),
              [](const ItemPayload& a, const ItemPayload& b) { return a.title.view() < b.title.view(); });
    return items;
  }
  // The pointer points into the caller's vector and is valid only while that vector lives
  // unchanged. Null if no title matches.
  const ItemPayload* imported(std::string_view title, const std::vector<ItemPayload>& items) {
    for (const auto& item : items)
      if (item.title.view() == title) return &item;
    return nullptr;
  }
  // Two items sharing one attachment, an archived and a trashed item.
  AttachmentRef fill_vault() {
    const ItemRecord mail = create(login_payload("Mail"));
    auto ref =
        vault().attachments().add_attachment(keys_, mail.id, "scan.pdf", "application/pdf", as_bytes("pdf bytes"));
    EXPECT_TRUE(ref);
    const ItemRecord note = create(note_payload("Note"));
    ItemPayload shared = note_payload("Note");
    // The Note takes over the very reference made for Mail instead of adding the file again, which
    // gives two references to one stored blob.
    shared.attachments.push_back(*ref);
    EXPECT_TRUE(vault().edits().update_item(keys_, note.id, shared, 1));
    const ItemRecord archived = create(note_payload("Archived"));
    EXPECT_TRUE(vault().edits().set_archived(keys_, archived.id, true, 1));
    const ItemRecord trashed = create(note_payload("Trashed"));
    EXPECT_TRUE(vault().edits().trash_item(keys_, trashed.id));
    return *ref;
  }
  // The ordered type keeps the members in file order, so a file parsed, altered and dumped again
  // differs only where the test changed it.
  nlohmann::ordered_json backup_json() { return nlohmann::ordered_json::parse(read_text(file_)); }
  void write_backup_json(const nlohmann::ordered_json& doc) { write_text(file_, doc.dump()); }
  std::size_t target_blobs() { return count_files(attachments_dir(target_root_), ".blob"); }

  fs::path target_root_;
  crypto_core::VaultKeys target_keys_ = random_vault_keys();
  // Optional because the vault can only be created in SetUp, once its directory is known.
  std::optional<manager::VaultManager> target_;
  fs::path file_;
  backup::BackupOptions options_;
};

TEST_F(Backup, RoundTripKeepsLiveAndArchivedItemsAndSharedAttachments) {
  const AttachmentRef ref = fill_vault();
  auto exported = export_to(file_);
  ASSERT_TRUE(exported) << error_text(exported);
  // Mail, Note and Archived make 3; Trashed is left out. The shared attachment counts once
  // although two items refer to it.
  EXPECT_EQ(*exported, (BackupCounts{3, 1, 0, 0}));
  EXPECT_EQ(backup_json()["attachments"].size(), 1u);

  auto counts = import();
  ASSERT_TRUE(counts) << error_text(counts);
  EXPECT_EQ(*counts, (BackupCounts{3, 1, 0, 0}));
  const auto items = imported_items();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_NE(imported("Archived", items), nullptr);
  EXPECT_EQ(imported("Trashed", items), nullptr);
  const ItemPayload* mail = imported("Mail", items);
  const ItemPayload* note = imported("Note", items);
  ASSERT_TRUE(mail && note);
  ASSERT_EQ(mail->attachments.size(), 1u);
  ASSERT_EQ(note->attachments.size(), 1u);
  const base::Uuid new_id = mail->attachments[0].id;
  // An import gives the attachment a new id. Both items must be moved to the same new id, or the
  // target would hold two blobs or a reference to nothing.
  EXPECT_NE(new_id, ref.id);
  EXPECT_EQ(note->attachments[0].id, new_id);
  EXPECT_EQ(mail->attachments[0].filename.view(), "scan.pdf");
  EXPECT_EQ(mail->attachments[0].size_bytes, ref.size_bytes);
  EXPECT_EQ(target_blobs(), 1u);
  // A payload doesn't carry its item's id, so the listing supplies it. Reading through Note, not
  // through Mail where the file was first added, shows that the second reference opens the content
  // too.
  const auto listed = *target_->listing().list_items(target_keys_, {});
  for (const auto& entry : listed)
    if (entry.title.view() == "Note") {
      auto bytes = target_->attachments().read_attachment(target_keys_, entry.id, new_id);
      ASSERT_TRUE(bytes) << error_text(bytes);
      EXPECT_EQ(as_text(*bytes), "pdf bytes");
    }

  // A second import finds every item there at its version and adds nothing.
  ASSERT_EQ(*import(), (BackupCounts{.already_here = 3}));
  EXPECT_EQ(imported_items().size(), 3u);
  EXPECT_EQ(target_blobs(), 1u);
}

TEST_F(Backup, EmptyVaultGivesAnEmptyBackup) {
  ASSERT_EQ(*export_to(file_), (BackupCounts{}));
  // The attachments array is the last member of the file and is written even with nothing in it.
  EXPECT_TRUE(read_text(file_).ends_with(",\"attachments\":[]}"));
  const auto before = tree(target_root_);
  ASSERT_EQ(*import(), (BackupCounts{}));
  // An import of nothing must leave no trace in the target, such as a journal or a temporary file.
  EXPECT_EQ(tree(target_root_), before);
}

TEST_F(Backup, AlteredOrMissingPartsDropTheirReferences) {
  fill_vault();
  ASSERT_TRUE(export_to(file_));
  auto doc = backup_json();
  std::string data = doc["attachments"][0]["data"];
  // Picks a letter that differs from the present one: an 'A' becomes 'B', and anything else
  // becomes 'A'. Writing a fixed letter could leave the data as it was.
  data[4] = data[4] == 'A' ? 'B' : 'A';
  doc["attachments"][0]["data"] = data;
  write_backup_json(doc);
  auto counts = import();
  ASSERT_TRUE(counts) << error_text(counts);
  // One damaged attachment counts as 2 because Mail and Note each lose a reference. The 3 items
  // themselves still arrive.
  EXPECT_EQ(*counts, (BackupCounts{3, 0, 2, 0}));
  for (const auto& item : imported_items()) EXPECT_TRUE(item.attachments.empty());
  EXPECT_EQ(target_blobs(), 0u);
}

TEST_F(Backup, AnAttachmentMissingAtExportIsCountedOnBothSides) {
  const AttachmentRef ref = fill_vault();
  fs::remove(attachment_blob_path(root_, ref.id));
  // The third count means different things on the two sides: the export counts the one blob it
  // couldn't find, the import the two references it had to drop.
  ASSERT_EQ(*export_to(file_), (BackupCounts{3, 0, 1, 0}));
  EXPECT_TRUE(backup_json()["attachments"].empty());
  ASSERT_EQ(*import(), (BackupCounts{3, 0, 2, 0}));
}

TEST_F(Backup, WrongPasswordAndTooNewSchemaCreateNothing) {
  fill_vault();
  ASSERT_TRUE(export_to(file_));
  const auto before = tree(target_root_);
  auto wrong = import("not the password");
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().kind(), Kind::Crypto);
  EXPECT_EQ(wrong.error().describe(), "decrypt or authentication failed");
  EXPECT_EQ(tree(target_root_), before);

  // A backup of export schema 5, sealed as a newer program would.
  auto key = *crypto_core::new_backup_key(password, crypto_core::client_minimum_kdf_cost);
  // The schema number sits inside the sealed header, so it can be read only after the password has
  // opened it. That fixes the order of the two errors checked below.
  const std::string inner = R"({"schema":5,"exported_at":1,"items":[]})";
  auto bundle = *crypto_core::seal_backup_header(key, as_bytes(inner));
  std::string file = serialize_backup_header(bundle);
  // The header is serialized as a complete object. Its closing brace comes off so that the
  // attachments member can be appended and the object closed again.
  file.pop_back();
  write_text(file_, file + ",\"attachments\":[]}");
  EXPECT_EQ(import("not the password").error().kind(), Kind::Crypto);  // the password is checked first
  auto newer = import();
  ASSERT_FALSE(newer);
  EXPECT_EQ(newer.error().kind(), Kind::UnsupportedSchema);
  EXPECT_EQ(newer.error().schema_version(), 5);
  EXPECT_EQ(tree(target_root_), before);
}

TEST_F(Backup, MalformedFilesAreRefusedWithTheirKind) {
  const auto before = tree(target_root_);
  const std::vector<std::pair<std::string, Kind>> cases = {
      {"not json", Kind::Serialization},
      {"{\"magic\":\"x\"}", Kind::Serialization},
  };
  for (const auto& [text, kind] : cases) {
    write_text(file_, text);
    EXPECT_EQ(import().error().kind(), kind) << text;
  }
  fill_vault();
  ASSERT_TRUE(export_to(file_));
  auto doc = backup_json();
  // The rest of the file is a valid export, so the error can only come from the magic.
  doc["magic"] = "ORBALEN_VAULT_BACKUP_V2";
  write_backup_json(doc);
  auto magic = import();
  EXPECT_EQ(magic.error().describe(), "invalid argument: bundle magic mismatch");
  fs::remove(file_);
  EXPECT_EQ(import().error().kind(), Kind::Io);
  // Covers all four refusals above: none of them may have written to the target.
  EXPECT_EQ(tree(target_root_), before);
}

TEST_F(Backup, ABrokenPartsSectionRemovesTheAttachmentsItWrote) {
  fill_vault();
  ASSERT_TRUE(export_to(file_));
  auto doc = backup_json();
  // The broken entry comes after the valid one, so the first attachment has already been imported
  // when reading fails and has to be taken out again.
  doc["attachments"].push_back({{"id", "0190b5d2-7f00-7000-8000-0000000000c1"}});  // no nonce or data
  write_backup_json(doc);
  const auto before = tree(target_root_);
  auto counts = import();
  ASSERT_FALSE(counts);
  EXPECT_EQ(counts.error().kind(), Kind::Serialization);
  EXPECT_EQ(tree(target_root_), before);
}

TEST_F(Backup, ItemsThatCannotBeCreatedAreCounted) {
  fill_vault();
  ASSERT_TRUE(export_to(file_));
  // No item file can be written in the target.
  fs::remove_all(items_dir(target_root_));
  // With a plain file where the directory was, creating a file beneath it fails for each item. The
  // directory has to go first, since a file can't replace it by writing.
  write_text(items_dir(target_root_), "");
  auto counts = import();
  ASSERT_TRUE(counts) << error_text(counts);
  // The import as a whole succeeds and reports the 3 items in the last count, with no attachment
  // counted.
  EXPECT_EQ(*counts, (BackupCounts{0, 0, 0, 3}));
  // The attachment it imported belongs to no item: removed and logged for sync.
  EXPECT_EQ(target_blobs(), 0u);
  EXPECT_EQ(read_attachment_removals(target_root_).size(), 1u);
}

// A restore killed at any one of its file operations: after the next
// unlock's upkeep the target holds all of the backup or none of it, and a
// second restore gives each item once.
TEST_F(Backup, ARestoreKilledAnywhereLeavesAllOrNoneAndTheRetryGivesEachItemOnce) {
  fill_vault();
  ASSERT_TRUE(export_to(file_));
  const std::size_t items = 3;  // the trashed item stays out of a backup
  std::uint64_t operations = 0;
  {
    // A fault set at the largest number isn't reached, so this run completes and only counts the
    // file operations of a whole restore.
    base::testing::ScopedIoFault counter(std::numeric_limits<std::uint64_t>::max());
    ASSERT_TRUE(import());
    operations = counter.operations();
  }
  const std::size_t blobs = target_blobs();
  // With no blobs, the comparison of blob counts below would hold for a restore that lost its
  // attachments too.
  ASSERT_GT(blobs, 0u);
  for (std::uint64_t nth = 1; nth <= operations; ++nth) {
    const std::string where = "restore killed at operation " + std::to_string(nth);
    const fs::path root = base_ / ("restore-" + std::to_string(nth));
    ASSERT_TRUE(manager::VaultManager::create(root, target_keys_, std::string("Restore")));
    // Empties the output buffers before the fork, so the child doesn't inherit text still waiting
    // to be printed.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The vault is opened before the fault is armed, as target_ was in the counting run.
      // Otherwise operations made by opening would shift which step the number nth hits.
      auto vault = *manager::VaultManager::open(root);
      base::testing::ScopedIoFault kill(nth, base::testing::ScopedIoFault::Action::kill);
      (void)backup::read_backup(vault, target_keys_, file_, password);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child that ends normally has not reached operation nth, so the round would have tested
    // nothing.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << where;
    // The unlock's upkeep, as the core runs it.
    (void)base::remove_abandoned_temporaries(root);
    auto vault = *manager::VaultManager::open(root);
    ASSERT_TRUE(vault.upkeep().repair_item_signatures(target_keys_)) << where;
    ASSERT_TRUE(manager::take_back_unfinished_import(vault, target_keys_)) << where;
    // Runs after the unfinished import is taken back, so the manifest is matched to the items that
    // remain.
    ASSERT_TRUE(vault.upkeep().reconcile_manifest(target_keys_)) << where;
    // The filter lets everything through, so no leftover item can hide as archived or trashed.
    const auto listed = vault.listing().list_items(target_keys_, manager::ItemListFilter::everything());
    ASSERT_TRUE(listed) << where;
    // A size of 1 or 2 would be a restore left half done.
    EXPECT_TRUE(listed->empty() || listed->size() == items) << where << ": " << listed->size();
    // Nor does any attachment of a restore taken back stay.
    EXPECT_EQ(count_files(attachments_dir(root), ".blob"), listed->empty() ? 0u : blobs) << where;
    if (listed->empty()) {
      auto again = backup::read_backup(vault, target_keys_, file_, password);
      ASSERT_TRUE(again) << where << ": " << error_text(again);
      EXPECT_EQ(vault.listing().list_items(target_keys_, manager::ItemListFilter::everything())->size(), items)
          << where;
      EXPECT_EQ(count_files(attachments_dir(root), ".blob"), blobs) << where;
    }
    // An EXPECT doesn't end the test, so the loop stops here at the first kill point that failed
    // and doesn't repeat the failure for those after it.
    if (HasFailure()) return;
  }
}

// A restore killed part way and the vault opened again without an
// unlock's upkeep: the retry takes the unfinished one back first, says so
// in its counts, and gives each item once.
TEST_F(Backup, ARetriedRestoreSaysItTookBackTheKilledOne) {
  fill_vault();
  ASSERT_TRUE(export_to(file_));
  const std::size_t items = 3;
  std::uint64_t operations = 0;
  {
    base::testing::ScopedIoFault counter(std::numeric_limits<std::uint64_t>::max());
    ASSERT_TRUE(import());
    operations = counter.operations();
  }
  const fs::path root = base_ / "restore-retried";
  ASSERT_TRUE(manager::VaultManager::create(root, target_keys_, std::string("Restore")));
  std::fflush(nullptr);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto vault = *manager::VaultManager::open(root);
    // Late enough for items to be under way, early enough to be unfinished: with 40 operations the
    // kill comes at the 30th. The journal check below confirms that the point was well chosen.
    base::testing::ScopedIoFault kill(operations * 3 / 4, base::testing::ScopedIoFault::Action::kill);
    (void)backup::read_backup(vault, target_keys_, file_, password);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  ASSERT_TRUE(fs::exists(root / manager::import_journal_file_name));
  auto vault = *manager::VaultManager::open(root);
  // No upkeep ran since the kill, so read_backup itself has to find the journal and undo the
  // earlier import before it starts.
  auto again = backup::read_backup(vault, target_keys_, file_, password);
  ASSERT_TRUE(again) << error_text(again);
  EXPECT_TRUE(again->earlier_import_taken_back.has_value());
  EXPECT_EQ(vault.listing().list_items(target_keys_, manager::ItemListFilter::everything())->size(), items);
  auto third = backup::read_backup(vault, target_keys_, file_, password);
  ASSERT_TRUE(third) << error_text(third);
  // The second restore finished and left nothing to take back, so the third has nothing to report.
  EXPECT_EQ(third->earlier_import_taken_back, std::nullopt);
}

TEST_F(Backup, AFailedExportLeavesTheEarlierFile) {
  create(note_payload("a"));
  const ItemRecord broken = create(note_payload("b"));
  create(note_payload("c"));
  write_text(file_, "earlier backup");
  // One item's file no longer opens.
  write_text(item_path(root_, broken.id), "{}");
  log_lines.clear();
  base::testing::set_log_sink(capture);
  auto failed = export_to(file_);
  // The sink is taken out before the first ASSERT, which could leave the test early with capture
  // still installed.
  base::testing::set_log_sink(nullptr);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind(), Kind::InvalidData);
  EXPECT_EQ(failed.error().text(),
            "1 of 3 items couldn't be decrypted, so the encrypted export was stopped to avoid an incomplete backup. "
            "Rebuild the index in Settings or check the damaged items, then try again");
  ASSERT_EQ(log_lines.size(), 1u);
  // Only the start of the line is compared, as the reason for the failure follows it. The log text
  // is Chinese even while the error text is English.
  EXPECT_TRUE(log_lines[0].starts_with("[Orbalen] export: item " + broken.id.to_string() + " 无法解密,跳过: "));
  EXPECT_EQ(read_text(file_), "earlier backup");
  EXPECT_EQ(tree(base_ / "target").size(), tree(target_root_).size());
  // A temporary file beside the backup would have ".tmp." in its name; a failed export must not
  // leave one behind.
  for (const auto& entry : fs::directory_iterator(base_))
    EXPECT_EQ(entry.path().filename().string().find(".tmp."), std::string::npos) << entry.path();

  // Switches only the wording of the error. The damaged item is still there, so the numbers stay 1
  // and 3.
  options_.chinese_texts = true;
  base::testing::set_log_sink(capture);
  failed = export_to(file_);
  base::testing::set_log_sink(nullptr);
  EXPECT_EQ(failed.error().text(),
            "1/3 个条目无法解密,已中止加密导出以免生成不完整备份;请先在设置重建索引或排查损坏项后重试");
}

TEST_F(Backup, ExportIntoAMissingFolderFailsWithoutAFile) {
  create(note_payload("a"));
  auto failed = export_to(base_ / "missing" / "backup.json");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind(), Kind::Io);
  // The export doesn't create the parent folder for the caller.
  EXPECT_FALSE(fs::exists(base_ / "missing"));
}

TEST_F(Backup, AnEmptyPasswordIsRefused) {
  auto failed = backup::write_backup(vault(), keys_, "", file_, options_);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().describe(), "invalid argument: password is empty");
  EXPECT_FALSE(fs::exists(file_));
}

}  // namespace backup_test
