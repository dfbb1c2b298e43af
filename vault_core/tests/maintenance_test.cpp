/*
 * Tests the upkeep steps of a vault: signing again, repairing signatures, filling in manifest
 * entries, turning old tags into a flag, and rebuilding the manifest. The tests build a vault
 * through the fixture, spoil files or entries by hand, run a step, and compare its count with what
 * is then on disk. Many run the step again and expect a count of zero, often with an unchanged
 * file tree; resign_items is the exception, as it signs on every call. Signatures are checked
 * through a reopened vault, because the handle that wrote them may still hold cached keys.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/file_identity.hpp"
#include "staging_fixture.hpp"
#include "vault_core/records/vault_doc.hpp"

namespace maintenance_test {

using namespace vault_core;
using namespace vault_core::testing;
using manager::ResignReport;
using Kind = VaultError::Kind;

// The helpers work on the fixture's current vault. When a step fails, resign and repair record the
// failure and return a value that no test expects, so the caller's comparison fails too and no
// error result is dereferenced.
class Maintenance : public VaultTest {
 protected:
  // Keys of an unrelated vault: records sealed with them do not open with keys_. Held as a member
  // so that a test with many foreign records makes them only once.
  const crypto_core::VaultKeys other_keys_ = random_vault_keys();
  // Reads with a fresh handle, so no cached key hides what is on disk.
  bool item_verifies(const base::Uuid& id) { return reopen().read_item_record(keys_, id).has_value(); }
  // Flips one bit and keeps the length, so the file passes a length check and fails only when the
  // signature is verified. The file must not be empty.
  void corrupt_signature(const fs::path& sig) {
    std::string bytes = read_text(sig);
    bytes[0] = static_cast<char>(bytes[0] ^ 1);
    write_text(sig, bytes);
  }
  // Changes a copy of the manifest and saves it whole. The id must already have an entry, because
  // the result of find is dereferenced unchecked.
  void set_entry(const base::Uuid& id, const std::function<void(ItemMetadata&)>& change) {
    auto manifest = *vault().load_manifest(keys_);
    change(*manifest.find(id));
    ASSERT_TRUE(vault().save_manifest(keys_, std::move(manifest)));
  }
  // Returns a copy, because the loaded manifest is a temporary that ends with this statement.
  ItemMetadata entry(const base::Uuid& id) { return *vault().load_manifest(keys_)->find(id); }
  ResignReport resign() {
    auto report = vault().upkeep().resign_vault(keys_);
    EXPECT_TRUE(report) << error_text(report);
    return report ? *report : ResignReport{99, 99, 99, true};
  }
  std::uint32_t repair() {
    auto count = vault().upkeep().repair_item_signatures(keys_);
    EXPECT_TRUE(count) << error_text(count);
    return count ? *count : 999;
  }
};

TEST_F(Maintenance, ResignVaultSignsOnlyWhatIsUnsignedAndGenuine) {
  const ItemRecord a = create(note_payload("a"));
  const ItemRecord b = create(note_payload("b"));
  // The update puts version 1 of a into the history and the next line moves b to the trash, so the
  // vault has a live, a trashed and a historic record to sign.
  ASSERT_TRUE(vault().edits().update_item(keys_, a.id, note_payload("a2"), 1));
  ASSERT_TRUE(vault().edits().trash_item(keys_, b.id));
  EXPECT_EQ(resign(), (ResignReport{}));

  fs::remove(item_sig_path(root_, a.id));
  fs::remove(trash_sig_path(root_, b.id));
  fs::remove(history_sig_path(root_, a.id, 1));
  fs::remove(manifest_sig_path(root_));
  // Four signatures were removed, one of each sort: three counts of one, and true for the
  // manifest.
  EXPECT_EQ(resign(), (ResignReport{1, 1, 1, true}));
  EXPECT_TRUE(item_verifies(a.id));
  EXPECT_TRUE(reopen().listing().list_items(keys_, {}));
  // Comparing the whole tree shows that a run with nothing to sign also writes nothing.
  const auto after = tree(root_);
  EXPECT_EQ(resign(), (ResignReport{}));
  EXPECT_EQ(tree(root_), after);
}

TEST_F(Maintenance, ResignVaultLeavesFilesFromOutsideUnsigned) {
  const ItemRecord a = create(note_payload("a"));
  // Unsigned files a sync round could have left: a record of another vault,
  // a record filed under another item's name, a labelled copy, a manifest of another vault.
  const base::Uuid foreign{{0x0f}};
  put_file(item_path(root_, foreign), sealed_record_bytes(random_vault_keys(), foreign, 1, note_payload("x")));
  const base::Uuid misfiled{{0x1f}};
  // These bytes are genuine and would verify for a; what rules them out is that the id inside is
  // not the one in the file name.
  put_file(item_path(root_, misfiled), read_text(item_path(root_, a.id)));
  // Sealed with this vault's own keys and for the right item, so the label in its name is what
  // sets it apart from an ordinary history entry.
  put_file(history_entry_path(root_, a.id, 4, "abcd"), sealed_record_bytes(keys_, a.id, 4, note_payload("l")));
  EXPECT_EQ(resign(), (ResignReport{}));
  EXPECT_FALSE(fs::exists(item_sig_path(root_, foreign)));
  EXPECT_FALSE(fs::exists(item_sig_path(root_, misfiled)));
  EXPECT_FALSE(fs::exists(history_entry_sig_path(root_, a.id, 4, "abcd")));

  auto other = random_vault_keys();
  other.vault_id = keys_.vault_id;  // same vault id, other keys: does not open
  const std::string manifest = read_text(manifest_path(root_));
  fs::remove(manifest_sig_path(root_));
  put_file(manifest_path(root_), record_to_compact(*crypto_core::seal_item(as_bytes("{}"), {}, other)));
  // A manifest that does not open is no error here: the run succeeds and reports that the manifest
  // was not signed.
  EXPECT_FALSE(resign().manifest);
  EXPECT_FALSE(fs::exists(manifest_sig_path(root_)));
  fs::remove(manifest_path(root_));
  // A manifest that is gone altogether does stop the run, unlike one that is merely foreign.
  EXPECT_EQ(vault().upkeep().resign_vault(keys_).error().kind(), Kind::NotFound);
}

TEST_F(Maintenance, TornSignaturesStopTheResignButNotTheRepair) {
  const ItemRecord a = create(note_payload("a"));
  const ItemRecord b = create(note_payload("b"));
  // Two kinds of damage: this signature has the wrong length, while the one for b keeps its 64
  // bytes and has a wrong bit.
  write_text(item_sig_path(root_, a.id), "0123456789");
  corrupt_signature(item_sig_path(root_, b.id));
  auto stopped = vault().upkeep().resign_vault(keys_);
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().kind(), Kind::InvalidData);
  EXPECT_EQ(stopped.error().text(), "signature file has wrong length: 10 bytes (expected 64)");

  // The repair treats both kinds alike: a signature that does not verify is replaced if the record
  // itself proves genuine.
  EXPECT_EQ(repair(), 2u);
  EXPECT_TRUE(item_verifies(a.id));
  EXPECT_TRUE(item_verifies(b.id));
  EXPECT_EQ(repair(), 0u);
}

TEST_F(Maintenance, RepairReplacesOnlySignaturesOfGenuineRecords) {
  const ItemRecord a = create(note_payload("a"));
  const ItemRecord b = create(note_payload("b"));
  ASSERT_TRUE(vault().edits().trash_item(keys_, b.id));
  corrupt_signature(item_sig_path(root_, a.id));
  fs::remove(trash_sig_path(root_, b.id));
  // A genuine record under another item's name, and one that does not decrypt.
  const base::Uuid misfiled{{0x1f}}, foreign{{0x2f}};
  put_file(item_path(root_, misfiled), read_text(item_path(root_, a.id)));
  put_file(item_path(root_, foreign), sealed_record_bytes(random_vault_keys(), foreign, 1, note_payload("x")));
  // Counted after the damage. The corrupted signature is still a file and the removed one is not,
  // so two repairs add just one file: one is overwritten and one is new.
  const auto sig_count = count_files(root_, ".sig");

  EXPECT_EQ(repair(), 2u);
  EXPECT_TRUE(item_verifies(a.id));
  EXPECT_TRUE(reopen().read_trash_record(keys_, b.id));
  EXPECT_EQ(count_files(root_, ".sig"), sig_count + 1);
  EXPECT_FALSE(fs::exists(item_sig_path(root_, misfiled)));
  EXPECT_FALSE(fs::exists(item_sig_path(root_, foreign)));
  EXPECT_EQ(repair(), 0u);
}

// Enough files that the check spreads over several threads: every genuine
// unsigned record is repaired once, nothing else gains a signature.
TEST_F(Maintenance, RepairOfALargeVaultSignsEachGenuineRecordOnce) {
  // An item made the ordinary way already has its signature, so it must not show up in the
  // repair's count.
  create(note_payload("first"));
  std::vector<base::Uuid> genuine, foreign;
  for (std::uint32_t i = 0; i < 1100; ++i) {
    base::Uuid id{};
    // The loop number is spread over two bytes to keep the ids distinct past 255: 300 gives 1 and
    // 44, since 256 + 44 = 300.
    id.bytes[0] = 0x40;
    id.bytes[1] = static_cast<std::uint8_t>(i >> 8);
    id.bytes[2] = static_cast<std::uint8_t>(i);
    // Every tenth record is genuine, from 0 to 1090, which makes 110 to repair among 990 that must
    // stay unsigned.
    const bool is_genuine = i % 10 == 0;
    const crypto_core::VaultKeys& sealing = is_genuine ? keys_ : other_keys_;
    put_file(item_path(root_, id), sealed_record_bytes(sealing, id, 1, note_payload("n")));
    (is_genuine ? genuine : foreign).push_back(id);
  }
  EXPECT_EQ(repair(), genuine.size());
  // ASSERT stops at the first wrong file and so avoids hundreds of messages of the same kind.
  for (const auto& id : genuine) ASSERT_TRUE(fs::exists(item_sig_path(root_, id)));
  for (const auto& id : foreign) ASSERT_FALSE(fs::exists(item_sig_path(root_, id)));
  EXPECT_EQ(repair(), 0u);
}

TEST_F(Maintenance, RepairResignsAGenuineManifestWithAStaleSignature) {
  create(note_payload("a"));
  // As after a crash between writing "manifest.enc" and "manifest.sig".
  const std::string stale = read_text(manifest_sig_path(root_));
  create(note_payload("b"));
  // A single change only appends to the change log: the pair is written whole here.
  ASSERT_TRUE(vault().rebuild_manifest(keys_));
  // Puts back the signature of the manifest with one item, next to a manifest that now lists two.
  write_text(manifest_sig_path(root_), stale);
  // A new handle has to read both files, so it meets the mismatch that the writing handle might
  // not notice.
  EXPECT_EQ(reopen().listing().list_items(keys_, {}).error().kind(), Kind::SignatureInvalid);
  // The manifest counts towards the same total as the items. Both items were signed properly, so
  // the 1 is the manifest's.
  EXPECT_EQ(repair(), 1u);
  auto listed = reopen().listing().list_items(keys_, {});
  ASSERT_TRUE(listed) << error_text(listed);
  EXPECT_EQ(listed->size(), 2u);

  // An empty file and one of five bytes: a signature of the wrong length is replaced just like a
  // stale one.
  for (const char* torn : {"", "short"}) {
    write_text(manifest_sig_path(root_), torn);
    EXPECT_TRUE(*vault().upkeep().repair_manifest_signature(keys_));
    EXPECT_TRUE(reopen().listing().list_items(keys_, {}));
  }
  // True means that a signature was written, so an intact pair gives false.
  EXPECT_FALSE(*vault().upkeep().repair_manifest_signature(keys_));
}

TEST_F(Maintenance, ResignItemsSignsGivenItemsEveryTime) {
  const ItemRecord a = create(note_payload("a"));
  const ItemRecord b = create(note_payload("b"));
  ASSERT_TRUE(vault().edits().trash_item(keys_, b.id));
  EXPECT_EQ(*vault().upkeep().resign_items(keys_, {}), 0u);
  const std::vector<base::Uuid> unknown{base::Uuid{{0x77}}};
  EXPECT_EQ(*vault().upkeep().resign_items(keys_, unknown), 0u);
  corrupt_signature(item_sig_path(root_, a.id));
  // A live item, a trashed one and an id without any record. The unknown id is passed over without
  // an error and the other two are signed, hence 2.
  const std::vector<base::Uuid> ids{a.id, b.id, base::Uuid{{0x77}}};
  EXPECT_EQ(*vault().upkeep().resign_items(keys_, ids), 2u);
  EXPECT_TRUE(item_verifies(a.id));
  // The signatures are valid by now and the count is still 2: this step does not look for damage
  // first, as the repair does.
  EXPECT_EQ(*vault().upkeep().resign_items(keys_, ids), 2u);
  // A record that does not prove genuine keeps its missing signature.
  const base::Uuid foreign{{0x2f}};
  put_file(item_path(root_, foreign), sealed_record_bytes(random_vault_keys(), foreign, 1, note_payload("x")));
  EXPECT_EQ(*vault().upkeep().resign_items(keys_, std::vector<base::Uuid>{foreign}), 0u);
  EXPECT_FALSE(fs::exists(item_sig_path(root_, foreign)));
}

TEST_F(Maintenance, UnsignedVaultsAreLeftAlone) {
  const ItemRecord a = create(note_payload("a"));
  VaultDoc doc = *load_vault_doc(root_);
  // Both halves of the signing key leave the vault document, and the signature files go after it,
  // which gives a vault that does not sign at all.
  doc.signing_pubkey.reset();
  doc.wrapped_signing_seed.reset();
  ASSERT_TRUE(VaultDoc::write(doc, root_));
  for (const auto& entry : fs::recursive_directory_iterator(root_))
    if (entry.path().extension() == ".sig") fs::remove(entry.path());
  // Opened after the document was rewritten, so the handle works from the version without a
  // signing key.
  auto fresh = reopen();
  const auto before = tree(root_);
  EXPECT_EQ(*fresh.upkeep().resign_vault(keys_), (ResignReport{}));
  EXPECT_EQ(*fresh.upkeep().repair_item_signatures(keys_), 0u);
  EXPECT_EQ(*fresh.upkeep().resign_items(keys_, std::vector<base::Uuid>{a.id}), 0u);
  EXPECT_EQ(tree(root_), before);
  // The upkeep must not bring in a signing key by itself: the document still has exactly the bytes
  // written above.
  EXPECT_EQ(read_text(vault_doc_path(root_)), doc.serialize());
}

TEST_F(Maintenance, BackfillHostsTakesOnlyTheHostPart) {
  // The address has a user name, a port, a path and a query, so each part around the host has to
  // be cut away to leave "shop.example.com".
  const ItemRecord login = create(login_payload("Shop", "alice", "pw", "https://bob@shop.example.com:8443/cart?x=1"));
  const ItemRecord note = create(note_payload("Note"));
  // Creating a login already fills in its host, so it is taken out to give the backfill something
  // to do.
  set_entry(login.id, [](ItemMetadata& e) { e.host.reset(); });
  EXPECT_EQ(*vault().upkeep().backfill_item_hosts(keys_), 1u);
  EXPECT_EQ(entry(login.id).host->view(), "shop.example.com");
  EXPECT_FALSE(entry(note.id).host.has_value());
  // The second run must leave the manifest's bytes alone, and not merely report a count of zero.
  const std::string manifest = read_text(manifest_path(root_));
  EXPECT_EQ(*vault().upkeep().backfill_item_hosts(keys_), 0u);
  EXPECT_EQ(read_text(manifest_path(root_)), manifest);
}

// Logins without a site never get a host, so every run of the backfill
// looks at them again: it reads them through the session index, whose
// listings then read none of them again, nor does the next run.
TEST_F(Maintenance, BackfillHostsReadsTheLoginsOnceWithTheIndex) {
  std::vector<base::Uuid> logins;
  for (const char* title : {"One", "Two", "Three"}) {
    ItemPayload no_site = login_payload(title);
    // Without an address there is no host to find, so these three entries stay without one after
    // every run.
    no_site.body.get_if<LoginBody>()->urls.clear();
    logins.push_back(create(std::move(no_site)).id);
  }
  logins.push_back(create(login_payload("Shop", "alice", "pw", "https://shop.example.com/cart")).id);
  set_entry(logins.back(), [](ItemMetadata& e) { e.host.reset(); });
  // The index keeps the texts of a file only once its change is past the file clock's tick.
  auto settled = [&] {
    // The clock is read once, before the files are looked at, so all of them are measured against
    // the same moment. A file whose identity cannot be had counts as not yet settled.
    const std::int64_t now = base::file_clock_now_ns();
    for (const auto& id : logins)
      if (auto identity = base::file_identity(item_path(root_, id));
          !identity || !base::identity_settled(*identity, now))
        return false;
    return true;
  };
  while (!settled()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  // Four logins have no host and are looked at, but only the last one has an address to take it
  // from.
  EXPECT_EQ(*vault().upkeep().backfill_item_hosts(keys_), 1u);
  EXPECT_EQ(entry(logins.back()).host->view(), "shop.example.com");
  // Taken after the first backfill, so any later rise means that a login was read again.
  const std::uint64_t read = *vault().listing().index_texts_read(keys_);
  std::vector<ItemMetadata> entries;
  for (const auto& id : logins) entries.push_back(entry(id));
  auto texts = vault().listing().account_texts(keys_, entries);
  ASSERT_TRUE(texts);
  // An unchanged counter would also fit a listing that read nothing and gave nothing, so the texts
  // must be there as well.
  EXPECT_TRUE(std::all_of(texts->begin(), texts->end(), [](const auto& t) { return t.readable; }));
  EXPECT_EQ(*vault().listing().index_texts_read(keys_), read) << "the listing read a login the backfill had read";
  EXPECT_EQ(*vault().upkeep().backfill_item_hosts(keys_), 0u);
  EXPECT_EQ(*vault().listing().index_texts_read(keys_), read) << "the next backfill read a login again";
}

TEST_F(Maintenance, BackfillCreatedAtFromTheRecords) {
  const ItemRecord a = create(note_payload("a"));
  const ItemRecord b = create(note_payload("b"));
  ASSERT_TRUE(vault().edits().trash_item(keys_, b.id));
  // A created_at of 0 counts as not known. The trashed item is included because its record lies in
  // another place and must be found there.
  for (const auto& id : {a.id, b.id}) set_entry(id, [](ItemMetadata& e) { e.created_at = 0; });
  EXPECT_EQ(*vault().upkeep().backfill_item_created_at(keys_), 2u);
  EXPECT_EQ(entry(a.id).created_at, a.created_at);
  EXPECT_EQ(entry(b.id).created_at, b.created_at);
  EXPECT_EQ(*vault().upkeep().backfill_item_created_at(keys_), 0u);
}

TEST_F(Maintenance, LegacyAiTagsBecomeTheFlag) {
  ItemPayload tagged = note_payload("Tagged");
  // The same tag twice, in different letter case, beside one that has to survive. Both spellings
  // must go, and together they set a single flag.
  tagged.tags = {"AI-Readable", "work", "ai-readable"};
  const ItemRecord a = create(tagged);
  ItemPayload trashed_payload = note_payload("Trashed");
  trashed_payload.tags = {"ai-readable"};
  const ItemRecord t = create(trashed_payload);
  ASSERT_TRUE(vault().edits().trash_item(keys_, t.id));
  const std::string trashed_file = read_text(trash_item_path(root_, t.id));

  // One and not two: the trashed item has the tag as well, but only live items are changed.
  EXPECT_EQ(*vault().upkeep().migrate_ai_readable_tags(keys_), 1u);
  const ItemPayload migrated = *vault().get_item(keys_, a.id);
  EXPECT_TRUE(migrated.ai_readable);
  EXPECT_EQ(migrated.tags, TextList{"work"});
  // The record is written anew with the next version, yet the check below finds no history entry,
  // which an ordinary update would have left for version 1.
  EXPECT_EQ(vault().read_item_record(keys_, a.id)->version, 2u);
  EXPECT_TRUE(vault().history().list_history_versions(a.id)->empty());
  // The manifest keeps its own copy of the flag, the tags and the version, which must agree with
  // the rewritten record.
  const ItemMetadata e = entry(a.id);
  EXPECT_TRUE(e.ai_readable);
  EXPECT_EQ(e.tags, TextList{"work"});
  EXPECT_EQ(e.version, 2u);
  EXPECT_EQ(read_text(trash_item_path(root_, t.id)), trashed_file);

  const auto after = tree(root_);
  EXPECT_EQ(*vault().upkeep().migrate_ai_readable_tags(keys_), 0u);
  EXPECT_EQ(tree(root_), after);
}

// What an unlock's upkeep runs every time finds, on most unlocks, nothing
// to do: it finds that without a copy of the whole manifest (at 100,000
// items each copy cost a third of a second), and copies it only to change it.
TEST_F(Maintenance, UpkeepWithNothingToDoCopiesNoManifest) {
  const ItemRecord login = create(login_payload("Shop", "alice", "pw", "https://shop.example.com/"));
  const ItemRecord note = create(note_payload("Note"));
  ASSERT_TRUE(vault().edits().trash_item(keys_, note.id));
  // Taken after the setup, whose own changes may copy the manifest. From here on each step has to
  // find out that it has no work without adding to the number.
  const std::uint64_t before = vault().manifest_copies_made();
  EXPECT_EQ(*vault().upkeep().backfill_item_hosts(keys_), 0u);
  EXPECT_EQ(*vault().upkeep().backfill_item_created_at(keys_), 0u);
  EXPECT_EQ(*vault().upkeep().migrate_ai_readable_tags(keys_), 0u);
  EXPECT_TRUE(vault().edits().purge_expired_trash(keys_, 30)->empty());
  EXPECT_EQ(vault().manifest_copies_made(), before);
  // With something to do, the one to do it copies it.
  set_entry(login.id, [](ItemMetadata& e) { e.host.reset(); });
  // Taken again because set_entry loads and saves a manifest itself; the 1 added below is then the
  // backfill's alone.
  const std::uint64_t with_work = vault().manifest_copies_made();
  EXPECT_EQ(*vault().upkeep().backfill_item_hosts(keys_), 1u);
  EXPECT_EQ(vault().manifest_copies_made(), with_work + 1);
  EXPECT_EQ(entry(login.id).host->view(), "shop.example.com");
}

TEST_F(Maintenance, RebuildKeepsTheVaultKind) {
  create(note_payload("a"));
  auto manifest = *vault().load_manifest(keys_);
  // Differs from the kind a rebuild falls back on, so a rebuild that lost the kind would show.
  manifest.vault_kind = VaultKind::SharedOwned;
  ASSERT_TRUE(vault().save_manifest(keys_, std::move(manifest)));
  auto rebuilt = vault().rebuild_manifest(keys_);
  ASSERT_TRUE(rebuilt) << error_text(rebuilt);
  EXPECT_EQ(rebuilt->vault_kind, VaultKind::SharedOwned);
  EXPECT_EQ(vault().load_manifest(keys_)->vault_kind, VaultKind::SharedOwned);
  // A manifest that cannot be read gives the default kind.
  fs::remove(manifest_sig_path(root_));
  // With its signature gone the manifest cannot be read by a new handle, so the kind saved in it
  // is lost and the rebuild still succeeds with the default.
  EXPECT_EQ(reopen().rebuild_manifest(keys_)->vault_kind, VaultKind::Individual);
}

}  // namespace maintenance_test
