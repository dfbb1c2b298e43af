// The signature upkeep's stamp lets it skip files unchanged since a run that
// found them in order; every change after that run is still checked.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "base/file_identity.hpp"
#include "base/io_fault.hpp"
#include "base/uuid.hpp"
#include "vault_core/manager/upkeep_stamp.hpp"
#include "vault_core/store/manifest_log.hpp"
#include "vault_core/store/paths.hpp"
#include "vault_fixture.hpp"

namespace upkeep_stamp_test {

using namespace vault_core;
using namespace vault_core::testing;
using manager::read_upkeep_stamp;
using manager::VerifiedDigest;

class UpkeepStamp : public VaultTest {
 protected:
  // Files changed within the last clock tick are never stamped.
  static void let_files_settle() { std::this_thread::sleep_for(std::chrono::milliseconds(150)); }
  std::uint32_t repair() {
    auto repaired = vault().upkeep().repair_item_signatures(keys_);
    EXPECT_TRUE(repaired) << error_text(repaired);
    return repaired ? *repaired : 0;
  }
  manager::ReconcileReport reconcile() {
    auto report = vault().upkeep().reconcile_manifest(keys_);
    EXPECT_TRUE(report) << error_text(report);
    return report ? *report : manager::ReconcileReport{};
  }
  // What a fresh handle lists: the manifest on disk.
  std::vector<std::string> titles_on_disk() {
    std::vector<std::string> titles;
    auto listed = reopen().listing().list_items(keys_, {});
    EXPECT_TRUE(listed) << error_text(listed);
    if (listed)
      for (const auto& entry : *listed) titles.emplace_back(entry.title.view());
    return titles;
  }
};

TEST_F(UpkeepStamp, ChangesAfterAStampedRunAreStillRepaired) {
  auto record = create(login_payload("Mail"));
  let_files_settle();
  EXPECT_EQ(repair(), 0u);
  EXPECT_EQ(read_upkeep_stamp(root_, keys_).files.size(), 1u);

  // Removed, then spoiled in place with a file of the same length.
  fs::remove(item_sig_path(root_, record.id));
  EXPECT_EQ(repair(), 1u);
  write_text(item_sig_path(root_, record.id), std::string(64, 'x'));
  EXPECT_EQ(repair(), 1u);
  EXPECT_TRUE(vault().read_item_record(keys_, record.id));
  EXPECT_EQ(repair(), 0u);
}

TEST_F(UpkeepStamp, OnlyAStampOfTheseKeysAndUnchangedCounts) {
  create(login_payload("Mail"));
  let_files_settle();
  EXPECT_EQ(repair(), 0u);
  ASSERT_EQ(read_upkeep_stamp(root_, keys_).files.size(), 1u);

  auto other = random_vault_keys();
  other.vault_id = keys_.vault_id;
  EXPECT_TRUE(read_upkeep_stamp(root_, other).files.empty());

  std::string bytes = read_text(root_ / manager::upkeep_stamp_file_name);
  bytes[bytes.size() / 2] ^= 1;
  write_text(root_ / manager::upkeep_stamp_file_name, bytes);
  EXPECT_TRUE(read_upkeep_stamp(root_, keys_).files.empty());
  write_text(root_ / manager::upkeep_stamp_file_name, "short");
  EXPECT_TRUE(read_upkeep_stamp(root_, keys_).files.empty());
}

// At 100,000 files the stamp is large: a run that finds every file as the
// stamp has it leaves the stamp's file alone, and any change is written.
TEST_F(UpkeepStamp, OnlyARunThatFoundSomethingChangedRewritesTheStamp) {
  create(login_payload("Mail"));
  auto bank = create(login_payload("Bank"));
  let_files_settle();
  EXPECT_EQ(repair(), 0u);
  EXPECT_TRUE(reconcile().refused.empty());
  const fs::path stamp = root_ / manager::upkeep_stamp_file_name;
  const auto written = base::file_identity(stamp);
  ASSERT_TRUE(written);
  EXPECT_EQ(repair(), 0u);
  EXPECT_TRUE(reconcile().refused.empty());
  EXPECT_EQ(base::file_identity(stamp), written) << "nothing changed, yet the stamp was written again";

  create(login_payload("Shop"));
  let_files_settle();
  EXPECT_EQ(repair(), 0u);
  EXPECT_EQ(read_upkeep_stamp(root_, keys_).files.size(), 3u) << "a new file is stamped";

  // Gone behind the program's back: every other file is as stamped, but
  // the stamp must stop vouching for the one that left.
  fs::remove(item_path(root_, bank.id));
  fs::remove(item_sig_path(root_, bank.id));
  EXPECT_EQ(repair(), 0u);
  const auto left = read_upkeep_stamp(root_, keys_);
  EXPECT_EQ(left.files.size(), 2u);
  EXPECT_FALSE(left.files.contains(manager::StampKey{bank.id, false}));
}

// The manifest check skips files it read before and that are unchanged;
// whatever changed since (the file or its entry) is read again.
TEST_F(UpkeepStamp, TheManifestCheckReadsAgainWhatChangedSinceItsLastRun) {
  auto record = create(note_payload("First"));
  let_files_settle();
  EXPECT_TRUE(reconcile().refused.empty());
  ASSERT_EQ(read_upkeep_stamp(root_, keys_).files.size(), 1u);
  ASSERT_TRUE(read_upkeep_stamp(root_, keys_).files.begin()->second.clear);

  // An older manifest put back in place: the unchanged item file is ahead of it.
  const std::string older_manifest = read_text(manifest_path(root_));
  const std::string older_signature = read_text(manifest_sig_path(root_));
  const std::string older_log = read_text(manifest_log_path(root_));
  ASSERT_TRUE(vault().edits().update_item(keys_, record.id, note_payload("Second"), 1));
  let_files_settle();
  EXPECT_TRUE(reconcile().refused.empty());
  write_text(manifest_path(root_), older_manifest);
  write_text(manifest_sig_path(root_), older_signature);
  write_text(manifest_log_path(root_), older_log);
  EXPECT_EQ(titles_on_disk(), std::vector<std::string>{"First"});
  EXPECT_EQ(reconcile().caught_up, 1u);
  EXPECT_EQ(titles_on_disk(), std::vector<std::string>{"Second"});

  // An older item file put back in place: behind its entry, so refused.
  const std::string newer_item = read_text(item_path(root_, record.id));
  const std::string newer_item_signature = read_text(item_sig_path(root_, record.id));
  ASSERT_TRUE(vault().edits().update_item(keys_, record.id, note_payload("Third"), 2));
  let_files_settle();
  EXPECT_TRUE(reconcile().refused.empty());
  write_text(item_path(root_, record.id), newer_item);
  write_text(item_sig_path(root_, record.id), newer_item_signature);
  const auto report = reconcile();
  ASSERT_EQ(report.refused.size(), 1u);
  EXPECT_EQ(report.refused[0].id, record.id);
  // Refused files are not stamped: the next run looks at it again.
  EXPECT_EQ(reconcile().refused.size(), 1u);
}

// An unlock takes its look at the files ahead, while the keys are derived. A
// file spoiled after that look may go unchecked in that run, but it is never
// stamped as in order: the next run checks and repairs it.
TEST_F(UpkeepStamp, AChangeAfterTheLookAheadIsCheckedByTheNextRun) {
  auto record = create(login_payload("Mail"));
  let_files_settle();
  EXPECT_EQ(repair(), 0u);

  manager::UpkeepRun run(manager::survey_item_files(root_));
  write_text(item_sig_path(root_, record.id), std::string(64, 'x'));
  auto repaired = vault().upkeep().repair_item_signatures(keys_, run);
  ASSERT_TRUE(repaired) << error_text(repaired);
  EXPECT_EQ(*repaired, 0u);
  auto report = vault().upkeep().reconcile_manifest(keys_, run);
  ASSERT_TRUE(report) << error_text(report);
  run.finish(vault(), keys_);

  EXPECT_EQ(repair(), 1u);
  EXPECT_TRUE(vault().read_item_record(keys_, record.id));
}

// A repair that fails part way has not looked at the files after the
// failure: none of them may be stamped as in order.
TEST_F(UpkeepStamp, ARepairThatFailsPartWayLeavesNoStamp) {
  auto first = create(login_payload("Mail"));
  auto second = create(login_payload("Bank"));
  let_files_settle();
  EXPECT_EQ(repair(), 0u);
  write_text(item_sig_path(root_, first.id), std::string(64, 'x'));
  write_text(item_sig_path(root_, second.id), std::string(64, 'x'));
  let_files_settle();
  {
    base::testing::ScopedIoFault fault(1);
    EXPECT_FALSE(vault().upkeep().repair_item_signatures(keys_));
  }
  EXPECT_EQ(repair(), 2u);
}

// The stamp keeps a digest of each check that passed, and a handle given
// them skips checks it knows. A digest covers the key, the signature and
// every byte: a signature from another file, or one changed byte, is checked
// afresh and refused.
TEST_F(UpkeepStamp, RememberedChecksNeverPassOtherBytes) {
  auto mail = create(login_payload("Mail"));
  auto bank = create(login_payload("Bank"));
  let_files_settle();
  EXPECT_EQ(repair(), 0u);
  const auto stamp = read_upkeep_stamp(root_, keys_);
  std::vector<VerifiedDigest> digests;
  for (const auto& [key, file] : stamp.files) {
    ASSERT_TRUE(file.verified);
    digests.push_back(*file.verified);
  }
  ASSERT_EQ(digests.size(), 2u);

  auto remembering = reopen();
  remembering.remember_verified(digests);
  EXPECT_TRUE(remembering.read_item_record(keys_, mail.id));
  fs::copy_file(item_sig_path(root_, bank.id), item_sig_path(root_, mail.id), fs::copy_options::overwrite_existing);
  EXPECT_FALSE(remembering.read_item_record(keys_, mail.id));

  std::string bytes = read_text(item_path(root_, bank.id));
  const auto at = bytes.find("\"updated_at\"");
  ASSERT_NE(at, std::string::npos);
  bytes[bytes.find_first_of("0123456789", at)] ^= 1;
  write_text(item_path(root_, bank.id), bytes);
  auto refused = remembering.read_item_record(keys_, bank.id);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), VaultError::Kind::SignatureInvalid);
}

// A data folder copied whole (a restore from a backup, a new disk) gives
// every file a new identity, so the stamp vouches for none of them: each is
// read again. The checks it recorded still hold for the same bytes, so the
// copy's first upkeep does no signature check but for what changed; a file
// altered in the copy is still checked, refused and never re-signed.
TEST_F(UpkeepStamp, ACopiedFolderIsNotCheckedAgainButWhatChangedInIt) {
  constexpr std::uint64_t items = 12;
  std::vector<ItemRecord> records;
  for (std::uint64_t i = 0; i < items; ++i) records.push_back(create(login_payload("Site " + std::to_string(i))));
  let_files_settle();
  EXPECT_EQ(repair(), 0u);
  EXPECT_TRUE(reconcile().refused.empty());

  auto copied = [&](std::string_view name, bool with_stamp) {
    const fs::path copy = base_ / name;
    fs::copy(root_, copy, fs::copy_options::recursive);
    if (!with_stamp) fs::remove(copy / manager::upkeep_stamp_file_name);
    return copy;
  };
  // Repair and manifest check, as an unlock runs them on a handle of its own.
  auto keep_up = [&](const fs::path& folder, std::uint32_t& repaired) {
    auto handle = manager::VaultManager::open(folder);
    EXPECT_TRUE(handle) << error_text(handle);
    manager::UpkeepRun run;
    auto signed_again = handle->upkeep().repair_item_signatures(keys_, run);
    EXPECT_TRUE(signed_again) << error_text(signed_again);
    repaired = signed_again.value_or(0);
    auto report = handle->upkeep().reconcile_manifest(keys_, run);
    EXPECT_TRUE(report) << error_text(report);
    run.finish(*handle, keys_);
    return std::move(*handle);
  };

  std::uint32_t repaired = 0;
  const auto unstamped = keep_up(copied("unstamped", false), repaired);
  EXPECT_EQ(repaired, 0u);
  const auto stamped = keep_up(copied("stamped", true), repaired);
  EXPECT_EQ(repaired, 0u);
  EXPECT_GE(unstamped.curve_checks_made(), items);
  EXPECT_LE(stamped.curve_checks_made() + items, unstamped.curve_checks_made())
      << "the copy's files were checked again although their bytes are those the stamp vouches for";

  const fs::path altered = copied("altered", true);
  std::string bytes = read_text(item_path(altered, records[3].id));
  const auto at = bytes.find("\"updated_at\"");
  ASSERT_NE(at, std::string::npos);
  bytes[bytes.find_first_of("0123456789", at)] ^= 1;
  write_text(item_path(altered, records[3].id), bytes);
  const auto kept_up = keep_up(altered, repaired);
  EXPECT_EQ(repaired, 0u) << "an altered file was signed again";
  EXPECT_GT(kept_up.curve_checks_made(), stamped.curve_checks_made()) << "the altered file was not checked";
  auto refused = kept_up.read_item_record(keys_, records[3].id);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), VaultError::Kind::SignatureInvalid);
  EXPECT_TRUE(kept_up.read_item_record(keys_, records[4].id));
}

// Stamps of earlier versions list their files in no order, and a file may
// be stamped both live and in the trash: each is found by its own key.
TEST(StampedFiles, FindsEveryFileWhateverTheOrderItCameIn) {
  std::vector<manager::StampedFiles::Entry> entries;
  std::vector<manager::StampKey> keys;
  for (int i = 0; i < 300; ++i) {
    const base::Uuid id = *base::generate_uuid_v4();
    for (bool in_trash : {true, false}) {
      if (i % 3 != 0 && in_trash) continue;
      manager::StampedFile file;
      file.data.inode = static_cast<std::uint64_t>(keys.size());
      entries.emplace_back(manager::StampKey{id, in_trash}, file);
      keys.emplace_back(id, in_trash);
    }
  }
  const manager::StampedFiles files(entries);
  ASSERT_EQ(files.size(), keys.size());
  EXPECT_FALSE(files.has_repeats());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const manager::StampedFile* found = files.find(keys[i]);
    ASSERT_NE(found, nullptr) << i;
    EXPECT_EQ(found->data.inode, i);
  }
  EXPECT_FALSE(files.contains({*base::generate_uuid_v4(), false}));
  // keys[2] is the second id's, stamped live only.
  ASSERT_FALSE(keys[2].second);
  EXPECT_FALSE(files.contains({keys[2].first, true}));

  entries.push_back(entries.front());
  EXPECT_TRUE(manager::StampedFiles(entries).has_repeats());
}

}  // namespace upkeep_stamp_test
