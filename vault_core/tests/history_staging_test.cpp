/*
 * Runs the item history and the sync staging folders against a real vault directory. Tests put
 * conflict and superseded copies into staging as files, absorb them, then compare listings and the
 * files on disk. An absorbed copy enters the history under its plain number if that is free,
 * otherwise under its number plus a label hashed from its bytes. Listing an item's history absorbs
 * that item's staging first, so checks on staging itself must come before such a listing.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "staging_fixture.hpp"
#include "vault_core/history/labels.hpp"
#include "vault_core/store/staging.hpp"

namespace history_staging_test {

using namespace vault_core;
using namespace vault_core::testing;
using Kind = VaultError::Kind;
using manager::HistoryLabel;
using manager::Signature;

// The helpers dereference results directly where a failure would mean a broken setup. Items start
// at version 1, and each update moves the previous record into the history as a numbered, signed
// copy.
class HistoryStaging : public VaultTest {
 protected:
  // An item at version 2 whose history holds its version 1.
  ItemRecord updated_item() {
    const ItemRecord r = create(note_payload("v1"));
    // The last argument is the version the item holds before the update, here 1.
    auto updated = vault().edits().update_item(keys_, r.id, note_payload("v2"), 1);
    EXPECT_TRUE(updated) << error_text(updated);
    return *updated;
  }
  Signature sign(std::string_view bytes) { return vault().signing_key(keys_)->sign(as_bytes(bytes)); }
  std::vector<HistoryLabel> labelled(const base::Uuid& id) { return *vault().history().list_history_entries(id); }
  // Returns how many copies entered the history. On an error it gives 999, a count no test
  // expects, so the caller's comparison fails as well.
  std::uint32_t absorb(const base::Uuid& id) {
    auto added = vault().sync_staging().absorb_item_staging(keys_, id);
    EXPECT_TRUE(added) << error_text(added);
    return added ? *added : 999;
  }
};

TEST_F(HistoryStaging, LabelledCopiesArePrunedInNumberThenLabelOrder) {
  const ItemRecord r = updated_item();
  // Eleven labelled copies: numbers 3, 3 and 4 to 12.
  std::vector<HistoryLabel> written;
  // Number 3 comes twice so that the label has to break the tie.
  for (std::uint32_t n : {3u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u}) {
    // The running count in the title makes the payloads differ, so the two copies numbered 3 get
    // different bytes and different labels.
    const std::string bytes =
        sealed_record_bytes(keys_, r.id, n, note_payload("copy " + std::to_string(written.size())));
    const std::string label = history_label_of(as_bytes(bytes));
    ASSERT_TRUE(vault().history().write_history_entry(r.id, n, label, as_bytes(bytes), sign(bytes)));
    written.push_back({n, label});
  }
  // Which copy numbered 3 has the smaller label depends on the hash, so the order is only known
  // after sorting. written[0] is then the one copy expected to go: eleven were written and ten may
  // stay.
  std::sort(written.begin(), written.end());
  ASSERT_TRUE(vault().history().prune_history(r.id));
  const auto kept = labelled(r.id);
  ASSERT_EQ(kept.size(), 10u);
  EXPECT_EQ(kept, std::vector<HistoryLabel>(written.begin() + 1, written.end()));
  EXPECT_FALSE(fs::exists(history_entry_path(root_, r.id, 3, written[0].label)));
  EXPECT_FALSE(fs::exists(history_entry_sig_path(root_, r.id, 3, written[0].label)));
  // The numbered copies are counted apart and untouched.
  EXPECT_EQ(*vault().history().list_history_versions(r.id), std::vector<std::uint32_t>{1});
}

// The copies an update drops past the limit need no flush, but they still
// come back when the update is taken back, and nothing is left beside them.
TEST_F(HistoryStaging, CopiesPastTheLimitGoWithAnUpdateAndComeBackWhenItIsTakenBack) {
  const ItemRecord r = create(note_payload("v1"));
  const auto limit = static_cast<std::uint32_t>(vault().history_limit());
  // Afterwards the item is at version limit + 1 and the history holds 1 to limit, exactly full, so
  // one more update must push out version 1.
  for (std::uint32_t v = 1; v <= limit; ++v)
    ASSERT_TRUE(vault().edits().update_item(keys_, r.id, note_payload("v" + std::to_string(v + 1)), v));
  // File names rather than listed versions, so that a leftover temporary or signature file would
  // show up too.
  auto names = [&] {
    std::set<std::string> out;
    for (const auto& entry : fs::directory_iterator(item_history_dir(root_, r.id)))
      out.insert(entry.path().filename().string());
    return out;
  };
  // A full history: limit consecutive numbers beginning at first.
  auto versions_from = [&](std::uint32_t first) {
    std::vector<std::uint32_t> out;
    for (std::uint32_t v = first; v < first + limit; ++v) out.push_back(v);
    return out;
  };
  ASSERT_EQ(*vault().history().list_history_versions(r.id), versions_from(1));
  const std::set<std::string> before = names();
  // Two files a copy, the record and its signature.
  ASSERT_EQ(before.size(), 2 * limit);
  {
    // Nothing commits this batch, so leaving the block takes its update back. The inner braces are
    // what end it before the names are compared.
    auto batch = vault().begin_batch(keys_);
    ASSERT_TRUE(batch && *batch) << error_text(batch);
    ASSERT_TRUE(vault().edits().update_item(keys_, r.id, note_payload("taken back"), limit + 1));
    // Within the batch the listing already shows the result: version 1 gone, version limit + 1
    // added.
    EXPECT_EQ(*vault().history().list_history_versions(r.id), versions_from(2));
  }
  EXPECT_EQ(names(), before);
  // Passing limit + 1 again works only because the item itself also went back to that version.
  ASSERT_TRUE(vault().edits().update_item(keys_, r.id, note_payload("kept"), limit + 1));
  EXPECT_EQ(*vault().history().list_history_versions(r.id), versions_from(2));
  EXPECT_EQ(names().size(), 2 * limit);
  EXPECT_FALSE(fs::exists(history_version_path(root_, r.id, 1)));
  EXPECT_FALSE(fs::exists(history_sig_path(root_, r.id, 1)));
}

TEST_F(HistoryStaging, LabelsOutsideOneToSixteenHexDigitsNeverReachAPath) {
  const ItemRecord r = updated_item();
  // Genuine record bytes with a matching signature, so the label is the only thing left to refuse.
  const std::string bytes = read_text(history_version_path(root_, r.id, 1));
  // Covers an empty label, path parts, seventeen digits and letters that are not hexadecimal.
  for (const std::string label : {"", "..", "../../items/x", "0123456789abcdef0", "zz", "a/b"}) {
    EXPECT_EQ(vault().history().write_history_entry(r.id, 1, label, as_bytes(bytes), sign(bytes)).error().kind(),
              Kind::InvalidArgument)
        << label;
    EXPECT_EQ(vault().history().read_history_entry(keys_, r.id, 1, label).error().kind(), Kind::InvalidArgument)
        << label;
    EXPECT_EQ(vault().history().open_history_entry(keys_, r.id, 1, label).error().kind(), Kind::InvalidArgument)
        << label;
  }
  // The refused writes left nothing behind: only the numbered copy from the update and its
  // signature are there.
  EXPECT_EQ(tree(item_history_dir(root_, r.id)), (std::set<std::string>{"1.item", "1.sig"}));

  // Names whose label is empty, not hexadecimal or too long are not listed (and so never pruned).
  for (const char* name : {"4~.item", "4~xyz.item", "4~0123456789abcdef0.item", "x~ab.item", "4~ab.sig"})
    put_file(item_history_dir(root_, r.id) / name, bytes);
  // "4~ab.sig" has a good label but is a signature without its record, which does not make an
  // entry either.
  EXPECT_TRUE(labelled(r.id).empty());
  // A leading plus is accepted in the number, and the label keeps its letter case as found in the
  // file name.
  put_file(item_history_dir(root_, r.id) / "+4~ABcd.item", bytes);
  EXPECT_EQ(labelled(r.id), (std::vector<HistoryLabel>{{4, "ABcd"}}));
}

TEST_F(HistoryStaging, SupersededCopyEqualToTheItemFileIsDroppedWithoutACopy) {
  const ItemRecord r = updated_item();
  // Version 2 is the current one, and the staged bytes are the same as the item file's, so the
  // history would gain nothing from them.
  put_file(superseded_copy_path(root_, r.id, 2), read_text(item_path(root_, r.id)));
  EXPECT_EQ(absorb(r.id), 0u);
  // The count of 0 does not mean the copy was left: it is removed from staging, and its emptied
  // folder with it.
  EXPECT_FALSE(fs::exists(item_superseded_dir(root_, r.id)));
  EXPECT_TRUE(labelled(r.id).empty());
  EXPECT_EQ(*vault().history().list_history_versions(r.id), std::vector<std::uint32_t>{1});
}

TEST_F(HistoryStaging, SupersededCopiesTakeTheNumberedNameOnlyWhenItIsFree) {
  const ItemRecord r = updated_item();  // history 1, current version 2
  const std::string one = read_text(history_version_path(root_, r.id, 1));
  const std::string other_one = sealed_record_bytes(keys_, r.id, 1, note_payload("other v1"));
  const std::string two = sealed_record_bytes(keys_, r.id, 2, note_payload("remote v2"));
  const std::string five = sealed_record_bytes(keys_, r.id, 5, note_payload("v5"));
  put_file(superseded_copy_path(root_, r.id, 1), other_one);  // numbered 1 exists with other bytes
  put_file(superseded_copy_path(root_, r.id, 2), two);        // the current version's number
  put_file(superseded_copy_path(root_, r.id, 5), five);       // a free number

  // All three count as added: 1 and 2 under labels, 5 under its plain number.
  EXPECT_EQ(absorb(r.id), 3u);
  EXPECT_EQ(read_text(history_version_path(root_, r.id, 1)), one);   // not replaced
  EXPECT_EQ(read_text(history_version_path(root_, r.id, 5)), five);  // bytes unchanged
  // Number 2 is not in the history, yet its copy gets a label because the current item holds that
  // number. Taking the plain name would collide with the copy the next update makes.
  EXPECT_EQ(labelled(r.id), (std::vector<HistoryLabel>{{1, history_label_of(as_bytes(other_one))},
                                                       {2, history_label_of(as_bytes(two))}}));
  EXPECT_FALSE(fs::exists(root_ / "superseded" / r.id.to_string()));
  // Every copy is signed: the listing checks them all.
  auto history = vault().history().list_item_history(keys_, r.id);
  ASSERT_TRUE(history) << error_text(history);
  // In order: numbered 1, labelled 1, labelled 2, numbered 5. Labelled and numbered copies share
  // one list sorted by version.
  ASSERT_EQ(history->size(), 4u);
  EXPECT_EQ((*history)[0].version, 1u);
  EXPECT_EQ((*history)[3].version, 5u);
  // No label marks a copy stored under its plain number.
  EXPECT_EQ((*history)[3].label, std::nullopt);
  EXPECT_TRUE((*history)[2].label.has_value());
}

TEST_F(HistoryStaging, AbsorbingAgainAfterAnInterruptionAddsNothing) {
  const ItemRecord r = updated_item();
  // Numbers 7 and 8 are both free, so the first run stores these copies without labels.
  const std::string copy = sealed_record_bytes(keys_, r.id, 7, note_payload("v7"));
  const std::string conflict = sealed_record_bytes(keys_, r.id, 8, note_payload("v8"));
  put_file(superseded_copy_path(root_, r.id, 7), copy);
  put_file(conflict_copy_path(root_, r.id, 8), conflict);
  EXPECT_EQ(absorb(r.id), 2u);
  const auto before = tree(root_);
  // As if the first run had written the copies and stopped before removing the staging files.
  put_file(superseded_copy_path(root_, r.id, 7), copy);
  put_file(conflict_copy_path(root_, r.id, 8), conflict);
  // The numbered names are now taken, but by the same bytes. The second run must recognise that
  // instead of adding labelled duplicates.
  EXPECT_EQ(absorb(r.id), 0u);
  // Equal trees also mean that the staging files put back above were removed again.
  EXPECT_EQ(tree(root_), before);
  // The call for the whole vault finds nothing left for any item.
  EXPECT_EQ(*vault().sync_staging().absorb_sync_staging(keys_), 0u);
}

TEST_F(HistoryStaging, CopiesThatDoNotOpenStayInStaging) {
  const ItemRecord r = updated_item();
  const ItemRecord other = create(note_payload("other item"));
  // Well formed, but sealed with the keys of another vault.
  put_file(conflict_copy_path(root_, r.id, 3), sealed_record_bytes(random_vault_keys(), r.id, 3, note_payload("x")));
  put_file(conflict_copy_path(root_, r.id, 4), "not a record");
  // A genuine record of another item filed under this one does not enter its history.
  put_file(superseded_copy_path(root_, r.id, 4), read_text(item_path(root_, other.id)));
  // Copies that cannot be taken in are no error: the call succeeds with a count of 0, and the
  // lists below still name them.
  EXPECT_EQ(*vault().sync_staging().absorb_sync_staging(keys_), 0u);
  EXPECT_EQ(*list_conflict_copies(root_), std::vector<base::Uuid>{r.id});
  EXPECT_EQ(*list_superseded_copies(root_), std::vector<base::Uuid>{r.id});
  EXPECT_EQ(*vault().sync_staging().list_conflict_versions(r.id), (std::vector<std::uint32_t>{3, 4}));
  // This listing tries the same staged copies first, and they must not make it fail.
  EXPECT_TRUE(vault().history().list_item_history(keys_, r.id));
}

TEST_F(HistoryStaging, ListingHistoryAbsorbsTheItemsStagingFirst) {
  const ItemRecord r = updated_item();
  const ItemRecord untouched = create(note_payload("untouched"));
  // The last argument, 50, is the record's update time and is checked in the listing below. Number
  // 2 is the item's current version, so the copy will need a label.
  put_file(conflict_copy_path(root_, r.id, 2), sealed_record_bytes(keys_, r.id, 2, note_payload("theirs"), 50));
  put_file(conflict_copy_path(root_, untouched.id, 1), sealed_record_bytes(keys_, untouched.id, 1, note_payload("c")));

  // Reads the copy straight from staging. It must not absorb it, as the next list still names both
  // items.
  auto conflict = vault().sync_staging().read_conflict_copy(keys_, r.id, 2);
  ASSERT_TRUE(conflict) << error_text(conflict);
  EXPECT_EQ(conflict->payload.title.view(), "theirs");
  EXPECT_EQ(*vault().sync_staging().list_items_with_conflicts(), (std::vector<base::Uuid>{r.id, untouched.id}));

  auto history = vault().history().list_item_history(keys_, r.id);
  ASSERT_TRUE(history) << error_text(history);
  // The numbered version 1 and the conflict copy, now labelled. The current version is not part of
  // the history.
  ASSERT_EQ(history->size(), 2u);
  EXPECT_EQ((*history)[0].version, 1u);
  EXPECT_EQ((*history)[1].version, 2u);
  EXPECT_EQ((*history)[1].updated_at, 50);
  // A labelled entry is opened by number and label together; the number alone, as used for version
  // 1 below, names the unlabelled copy.
  auto opened = vault().history().open_history_entry(keys_, r.id, 2, *(*history)[1].label);
  ASSERT_TRUE(opened) << error_text(opened);
  EXPECT_EQ(opened->payload.title.view(), "theirs");
  EXPECT_EQ(vault().history().open_history_version(keys_, r.id, 1)->payload.title.view(), "v1");
  // Only the listed item's staging was absorbed; the other item's conflict waits for its own turn.
  EXPECT_EQ(*vault().sync_staging().list_items_with_conflicts(), std::vector<base::Uuid>{untouched.id});
}

// One copy without its signature fails the whole listing. It is not skipped, so a missing
// signature cannot pass for a shorter history.
TEST_F(HistoryStaging, AnUnsignedHistoryCopyFailsTheListing) {
  const ItemRecord r = updated_item();
  fs::remove(history_sig_path(root_, r.id, 1));
  EXPECT_EQ(vault().history().list_item_history(keys_, r.id).error().kind(), Kind::SignatureInvalid);
}

TEST_F(HistoryStaging, DiscardingRemovesTheCopyAndItsEmptyFolder) {
  const ItemRecord r = updated_item();
  // These contents are no records. Discarding takes no keys, so a copy that would never open can
  // still be removed.
  put_file(conflict_copy_path(root_, r.id, 1), "a");
  put_file(conflict_copy_path(root_, r.id, 2), "b");
  ASSERT_TRUE(vault().sync_staging().discard_conflict_copy(r.id, 1));
  // Copy 2 is still inside, so the folder has to stay until the next discard.
  EXPECT_TRUE(fs::exists(item_conflicts_dir(root_, r.id)));
  ASSERT_TRUE(vault().sync_staging().discard_conflict_copy(r.id, 2));
  EXPECT_FALSE(fs::exists(item_conflicts_dir(root_, r.id)));
  EXPECT_TRUE(vault().sync_staging().discard_conflict_copy(r.id, 2));  // nothing left: still fine
  EXPECT_TRUE(list_conflict_copies(root_)->empty());
}

}  // namespace history_staging_test
