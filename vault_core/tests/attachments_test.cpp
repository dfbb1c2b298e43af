/*
 * Exercises attachments from the vault call down to the files on disk. Adding a file writes a
 * sealed blob and a reference inside the item, which makes a new item version; removing it drops
 * the reference, deletes the blob and notes the id in a removal log. Reading goes through the
 * item's current references, so a blob on disk is not enough to get its bytes back. The later
 * tests leave the vault aside and check that the blob's own JSON reader and writer agree with the
 * general record codec in values, bytes and error text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "staging_fixture.hpp"
#include "vault_core/attachments/blob_json.hpp"
#include "vault_core/store/attachment_removals.hpp"

namespace attachments_test {

using namespace vault_core;
using namespace vault_core::testing;
using Kind = VaultError::Kind;
using Max = std::integral_constant<std::size_t, manager::ItemAttachments::max_attachment_bytes>;

class Attachments : public VaultTest {
 protected:
  // Returns the result unchecked, so the same helper serves tests that expect a refusal.
  VaultResult<AttachmentRef> add(const base::Uuid& item, std::string_view content, std::string_view name = "a.txt") {
    return vault().attachments().add_attachment(keys_, item, name, "text/plain", as_bytes(content));
  }
  // Folds a failure into the text as its description in angle brackets, so one string comparison
  // covers both outcomes.
  std::string read(const base::Uuid& item, const base::Uuid& attachment) {
    auto bytes = vault().attachments().read_attachment(keys_, item, attachment);
    return bytes ? std::string(as_text(*bytes)) : "<" + bytes.error().describe() + ">";
  }
  // Dereferences without a check: the item must exist and be readable with the fixture's keys.
  std::uint32_t version(const base::Uuid& item) { return vault().read_item_record(keys_, item)->version; }
  std::size_t blobs() { return count_files(attachments_dir(root_), ".blob"); }
};

TEST_F(Attachments, AddReadAndRemoveChangeTheItemThroughItsHistory) {
  const ItemRecord item = create(note_payload("Scans"));
  auto ref = add(item.id, "file bytes", "../../etc/scan.pdf");
  ASSERT_TRUE(ref) << error_text(ref);
  EXPECT_EQ(ref->id.version(), 7);
  EXPECT_EQ(ref->filename.view(), "../../etc/scan.pdf");  // stored as given
  EXPECT_EQ(ref->size_bytes, 10u);
  EXPECT_GT(ref->created_at, 0);
  // Creating the item stored version 1, and attaching the file is an edit of its own that makes
  // version 2.
  EXPECT_EQ(version(item.id), 2u);
  EXPECT_EQ(vault().get_item(keys_, item.id)->attachments, List<AttachmentRef>{*ref});
  EXPECT_EQ(read(item.id, ref->id), "file bytes");
  // The blob is compact JSON.
  const std::string blob = read_text(attachment_blob_path(root_, ref->id));
  EXPECT_EQ(blob.find_first_of(" \n"), std::string::npos);

  ASSERT_TRUE(vault().attachments().remove_attachment(keys_, item.id, ref->id));
  EXPECT_EQ(version(item.id), 3u);
  // Version 3 is current and therefore not in the history list; only the versions it replaced are.
  EXPECT_EQ(*vault().history().list_history_versions(item.id), (std::vector<std::uint32_t>{1, 2}));
  EXPECT_FALSE(fs::exists(attachment_blob_path(root_, ref->id)));
  EXPECT_EQ(read_attachment_removals(root_), std::vector<base::Uuid>{ref->id});
  // The older version still refers to it; its blob is gone.
  EXPECT_EQ(vault().history().open_history_version(keys_, item.id, 2)->payload.attachments.size(), 1u);
  // The item itself still exists at version 3. An attachment its current payload no longer lists
  // gives the same error text as a missing item.
  EXPECT_EQ(read(item.id, ref->id), "<item not found>");
}

TEST_F(Attachments, SizeLimitIsFiftyMebibytesInclusive) {
  const ItemRecord item = create(note_payload("Big"));
  // One byte over the limit. The pop_back further down brings the same buffer to exactly the
  // limit, so the two calls test both sides of the boundary.
  std::vector<std::uint8_t> big(Max::value + 1, 0x5a);
  auto refused = vault().attachments().add_attachment(keys_, item.id, "big.bin", "application/octet-stream", big);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), Kind::InvalidArgument);
  EXPECT_EQ(refused.error().text(), "attachment too large (>50 MiB) — Phase 2 will add chunked encryption");
  // The refusal must leave no trace: no blob on disk and no new item version.
  EXPECT_EQ(blobs(), 0u);
  EXPECT_EQ(version(item.id), 1u);

  big.pop_back();
  auto accepted = vault().attachments().add_attachment(keys_, item.id, "big.bin", "application/octet-stream", big);
  ASSERT_TRUE(accepted) << error_text(accepted);
  EXPECT_EQ(accepted->size_bytes, Max::value);
  auto back = vault().attachments().read_attachment(keys_, item.id, accepted->id);
  ASSERT_TRUE(back);
  // The form with four iterators also compares the lengths, so a shortened result fails too.
  EXPECT_TRUE(std::equal(back->begin(), back->end(), big.begin(), big.end()));
}

TEST_F(Attachments, EmptyAndRepeatedFiles) {
  const ItemRecord item = create(note_payload("Files"));
  auto empty = add(item.id, "");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->size_bytes, 0u);
  EXPECT_EQ(read(item.id, empty->id), "");
  auto first = add(item.id, "same");
  auto second = add(item.id, "same");
  ASSERT_TRUE(first && second);
  // Equal content is not shared: each add gets its own id and its own blob, so removing one copy
  // cannot take the bytes from the other.
  EXPECT_NE(first->id, second->id);
  EXPECT_EQ(blobs(), 3u);
  // Version 1 from the creation plus one for each of the three adds, the empty file included.
  EXPECT_EQ(version(item.id), 4u);
}

TEST_F(Attachments, UnknownOrTrashedItemsAndForeignReferences) {
  const ItemRecord item = create(note_payload("Mine"));
  const ItemRecord other = create(note_payload("Other"));
  auto ref = add(item.id, "mine");
  ASSERT_TRUE(ref);
  // Through another item's id, even though the blob exists.
  EXPECT_EQ(read(other.id, ref->id), "<item not found>");
  EXPECT_EQ(vault().attachments().remove_attachment(keys_, other.id, ref->id).error().kind(), Kind::NotFound);

  ASSERT_TRUE(vault().edits().trash_item(keys_, other.id));
  EXPECT_EQ(add(other.id, "x").error().kind(), Kind::NotFound);
  // An id whose first byte is 9 and whose other bytes are zero, which belongs to no item here.
  EXPECT_EQ(add(base::Uuid{{9}}, "y").error().kind(), Kind::NotFound);
  // A refused add takes its blob away again: no blob without a reference.
  EXPECT_EQ(blobs(), 1u);
}

TEST_F(Attachments, SwappedBlobsDoNotOpen) {
  const ItemRecord item = create(note_payload("Two"));
  auto a = add(item.id, "first");
  auto b = add(item.id, "second");
  ASSERT_TRUE(a && b);
  // The copied file is well formed and sealed with the same vault keys, so parsing succeeds and
  // the mismatch shows up only at decryption, as a Crypto error.
  fs::copy_file(attachment_blob_path(root_, b->id), attachment_blob_path(root_, a->id),
                fs::copy_options::overwrite_existing);
  auto swapped = vault().attachments().read_attachment(keys_, item.id, a->id);
  ASSERT_FALSE(swapped);
  EXPECT_EQ(swapped.error().kind(), Kind::Crypto);
  // An array cut short is not valid JSON, so this fails as Serialization before any decryption.
  write_text(attachment_blob_path(root_, b->id), "[1,2");
  EXPECT_EQ(vault().attachments().read_attachment(keys_, item.id, b->id).error().kind(), Kind::Serialization);
  // The item still refers to this attachment, so here NotFound comes from the absent file, not
  // from an absent reference.
  fs::remove(attachment_blob_path(root_, b->id));
  EXPECT_EQ(vault().attachments().read_attachment(keys_, item.id, b->id).error().kind(), Kind::NotFound);
}

TEST_F(Attachments, RemovingAGoneBlobStillRecordsItOnce) {
  const ItemRecord item = create(note_payload("Gone"));
  auto ref = add(item.id, "bytes");
  ASSERT_TRUE(ref);
  // Removal depends on the item's reference, not on the file, so it must succeed and be logged
  // even when the blob has already gone.
  fs::remove(attachment_blob_path(root_, ref->id));
  ASSERT_TRUE(vault().attachments().remove_attachment(keys_, item.id, ref->id));
  EXPECT_EQ(read_attachment_removals(root_), std::vector<base::Uuid>{ref->id});
  // Taken before the second removal, which must fail without adding the id again or rewriting the
  // log.
  const std::string log = read_text(attachments_dir(root_) / ".removed.json");
  EXPECT_EQ(vault().attachments().remove_attachment(keys_, item.id, ref->id).error().kind(), Kind::NotFound);
  EXPECT_EQ(read_text(attachments_dir(root_) / ".removed.json"), log);
}

TEST_F(Attachments, RemovalLog) {
  const base::Uuid a{{0xa}}, b{{0xb}}, c{{0xc}};
  const fs::path log = attachments_dir(root_) / ".removed.json";
  // No log file exists yet, and that reads as an empty list, not as an error.
  EXPECT_TRUE(read_attachment_removals(root_).empty());
  ASSERT_TRUE(record_attachment_removal(root_, a));
  ASSERT_TRUE(record_attachment_removal(root_, b));
  EXPECT_EQ(read_text(log), "[\"" + a.to_string() + "\",\"" + b.to_string() + "\"]");

  // Writes nothing when nothing changes: a log made unwritable would fail otherwise.
  const auto unchanged = [&](auto&& change) {
    // Leaves no log behind on return, so each check that follows must write its own starting list.
    fs::remove(log);
    fs::create_directory(log);  // a folder where the file was: reads as empty, cannot be replaced
    EXPECT_TRUE(change());
    fs::remove(log);
  };
  ASSERT_TRUE(write_attachment_removals(root_, std::vector<base::Uuid>{a}));
  // Recording an id that is already listed succeeds and adds no duplicate; clearing an id that is
  // not listed succeeds and removes nothing.
  EXPECT_TRUE(record_attachment_removal(root_, a));
  EXPECT_TRUE(clear_attachment_removals(root_, std::vector<base::Uuid>{c}));
  EXPECT_EQ(read_attachment_removals(root_), std::vector<base::Uuid>{a});
  unchanged([&] { return clear_attachment_removals(root_, {}).has_value(); });

  ASSERT_TRUE(write_attachment_removals(root_, std::vector<base::Uuid>{a, b, c}));
  // Only b matches: a, b, c becomes a, c with the order kept, and the unlisted id is ignored.
  ASSERT_TRUE(clear_attachment_removals(root_, std::vector<base::Uuid>{b, {{0xd}}}));
  EXPECT_EQ(read_attachment_removals(root_), (std::vector<base::Uuid>{a, c}));
  ASSERT_TRUE(write_attachment_removals(root_, {}));
  // Writing an empty list leaves a file holding an empty array; the file is not deleted.
  EXPECT_EQ(read_text(log), "[]");

  // White space is fine; anything else reads as empty and is replaced by the next record.
  write_text(log, " [ \"" + a.to_string() + "\" ] \n");
  EXPECT_EQ(read_attachment_removals(root_), std::vector<base::Uuid>{a});
  // In turn: not an array, an element that is no string, a string that is no id, text after the
  // array, and no JSON at all.
  for (const char* bad : {"{}", "[1]", "[\"x\"]", "[] x", "garbage"}) {
    write_text(log, bad);
    EXPECT_TRUE(read_attachment_removals(root_).empty()) << bad;
  }
  // The log holds "garbage" at this point, so the new log lists c alone.
  ASSERT_TRUE(record_attachment_removal(root_, c));
  EXPECT_EQ(read_text(log), "[\"" + c.to_string() + "\"]");
}

}  // namespace attachments_test

namespace attachments_test {

using namespace vault_core;

// Builds a fixed blob whose numbers have one, two and three digits. The tests below search its
// text for "[0,", ",200," and "200]", so the first nonce must start with 0 and the wrapped key
// must stay filled with 200. The factor 23 keeps that nonce within a byte, as 11 * 23 is 253,
// while the content bytes wrap around: i = 37 gives 259, stored as 3.
crypto_core::EncryptedItemBlob sample_blob(std::size_t size) {
  crypto_core::EncryptedItemBlob blob;
  blob.version = 3;
  for (std::size_t i = 0; i < 12; ++i) blob.wrapped_item_key.nonce[i] = static_cast<std::uint8_t>(i * 23);
  blob.wrapped_item_key.ciphertext.assign(48, 200);
  for (std::size_t i = 0; i < 24; ++i) blob.blob.nonce[i] = static_cast<std::uint8_t>(255 - i);
  for (std::size_t i = 0; i < size; ++i) blob.blob.ciphertext.push_back(static_cast<std::uint8_t>(i * 7));
  return blob;
}

TEST(BlobJson, WritesTheRecordCodecsBytesAndReadsThemBack) {
  // From an empty ciphertext through very short ones to 1000 bytes, which is long enough for every
  // byte value to occur.
  for (std::size_t size : {0u, 1u, 2u, 3u, 16u, 1000u}) {
    const auto blob = sample_blob(size);
    const std::string text = blob_to_compact_json(blob);
    EXPECT_EQ(text, record_to_compact(blob)) << size;
    auto back = blob_from_json(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, blob);
  }
}

TEST(BlobJson, OtherLayoutsGoThroughTheRecordCodec) {
  const auto blob = sample_blob(20);
  const std::string compact = record_to_compact(blob);
  const std::string pretty = record_to_pretty(blob);
  EXPECT_EQ(*blob_from_json(pretty), blob);
  EXPECT_EQ(*blob_from_json(compact + "\n"), blob);
  // Near misses of the compact layout: each read as the record codec reads it.
  const std::vector<std::string> texts = {
      compact.substr(0, compact.size() - 1),
      std::string(compact).replace(compact.find("[0,"), 3, "[00,"),
      std::string(compact).replace(compact.find("[0,"), 3, "[256,"),
      std::string(compact).replace(compact.find("[0,"), 3, "[-1,"),
      std::string(compact).replace(compact.find("[0,"), 3, "[0.0,"),
      std::string(compact).replace(compact.find("\"version\":3"), 11, "\"version\":70000"),
      std::string(compact).replace(compact.find("[0,"), 3, "[0 ,"),
      // Within an array and at its end, where four characters are read at once.
      std::string(compact).replace(compact.find(",200,"), 5, ",020,"),
      std::string(compact).replace(compact.find(",200,"), 5, ",2000,"),
      std::string(compact).replace(compact.find(",200,"), 5, ",256,"),
      std::string(compact).replace(compact.find(",200,"), 5, ",2x0,"),
      std::string(compact).replace(compact.find(",200,"), 5, ",,200,"),
      std::string(compact).replace(compact.find("200]"), 4, "2000]"),
      std::string(compact).replace(compact.find("200]"), 4, "200,]"),
      compact + "x",
  };
  // No verdict is written down for the single texts. Both readers get the same input and must
  // agree on success, on the value, and on the exact error text, so the dedicated reader cannot
  // drift from the codec.
  for (const auto& text : texts) {
    auto fast = blob_from_json(text);
    auto general = read_record<crypto_core::EncryptedItemBlob>(text);
    // Must be an ASSERT: the branch below asks both results for a value or both for an error,
    // which is valid only when they agree.
    ASSERT_EQ(fast.has_value(), general.has_value()) << text.substr(0, 80);
    if (fast)
      EXPECT_EQ(*fast, *general);
    else
      EXPECT_EQ(fast.error().to_string(), general.error().to_string());
  }
  // A wrong nonce length is refused like the codec refuses it.
  crypto_core::EncryptedItemBlob short_nonce = blob;
  std::string text = record_to_compact(short_nonce);
  // Drops the leading 0 from the wrapped key's nonce, leaving 11 numbers instead of 12. The other
  // nonce starts with 255, so the search cannot hit it.
  text.replace(text.find("\"nonce\":[0,"), 11, "\"nonce\":[");
  EXPECT_FALSE(blob_from_json(text));
}

}  // namespace attachments_test
