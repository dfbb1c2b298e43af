// Attachments, restoring versions and settling conflict copies.
#include <gtest/gtest.h>

#include "safecore/items/attachments.hpp"
#include "safecore/items/reading.hpp"
#include "safecore/items/setters.hpp"
#include "safecore/items/versions.hpp"
#include "safecore/items/writes.hpp"
#include "safecore/tests/item_fixture.hpp"
#include "vault_core/store/paths.hpp"

namespace safecore::test {
namespace item_attachments_versions_test {

// Each test starts with one note at version 1. Adding or removing a file raises that version by
// one, and the version numbers expected below are counted from there.
class ItemAttachments : public ItemVaults {
 protected:
  void SetUp() override {
    open_vault("default");
    item = create(input_of("With files", note_body()));
  }
  CoreResult<dto::AttachmentDto> add(const base::SecretBytes& bytes, const std::string& name = "scan.pdf") {
    return items::add_attachment(state, item, name, "application/pdf", bytes, std::nullopt);
  }
  // Counts the blob files on disk, independently of what the item lists. With the error code
  // overload a missing attachments folder gives an end iterator, so the count is 0 rather than an
  // exception.
  std::size_t blob_count() {
    std::size_t n = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(vault_core::attachments_dir(folder()), ec))
      n += entry.path().extension() == ".blob";
    return n;
  }
  std::string item;
};

TEST_F(ItemAttachments, FiftyMebibytesAreAcceptedAndOneByteMoreIsRefused) {
  base::SecretBytes bytes;
  bytes.reserve(52'428'801);  // one buffer for both sizes: filling 50 MiB is slow under the sanitizers
  // 50 x 1,048,576 is 52,428,800, the largest size accepted. The push_back below makes it
  // 52,428,801, which still fits the reserved buffer, so the bytes are not copied to a new one.
  bytes.resize(52'428'800, 0x5a);
  const auto added = value_of(add(bytes));
  EXPECT_EQ(added.size_bytes, 52'428'800);
  EXPECT_EQ(version(item), 2u);

  bytes.push_back(0);
  EXPECT_EQ(error_of(add(bytes)),
            FfiError(FfiError::InvalidInput{"attachment too large (>50 MiB) — Phase 2 will add chunked encryption"}));
  // The refused file leaves no trace: the version is still the 2 made by the first add, and there
  // is still one blob.
  EXPECT_EQ(version(item), 2u);
  EXPECT_EQ(blob_count(), 1u);
}

TEST_F(ItemAttachments, EmptyAndRepeatedFilesEachGetTheirOwnReference) {
  const auto empty = value_of(add({}, "empty.txt"));
  EXPECT_EQ(empty.size_bytes, 0);
  EXPECT_EQ(empty.filename, "empty.txt");
  // The type is stored as the caller gave it, not derived from the .txt name; the add() helper
  // passes application/pdf for every file.
  EXPECT_EQ(empty.mime_type, "application/pdf");
  EXPECT_TRUE(value_of(items::read_attachment(state, item, empty.id, std::nullopt)).empty());
  // Same name and same bytes, yet two attachments with different ids. The item lists its files in
  // the order they were added, so the second copy is at index 2.
  const auto first = value_of(add({1, 2}));
  const auto second = value_of(add({1, 2}));
  EXPECT_NE(first.id, second.id);
  const auto detail = value_of(items::get_item(state, item, std::nullopt));
  ASSERT_EQ(detail.attachments.size(), 3u);
  EXPECT_EQ(detail.attachments[0], empty);
  EXPECT_EQ(detail.attachments[2], second);
  // Each add raised the version: the client's old one is stale now.
  EXPECT_EQ(error_of(items::update_item(state, item, 1, input_of("x", note_body()), std::nullopt)),
            FfiError(FfiError::VersionConflict{4, 1}));
}

TEST_F(ItemAttachments, UnknownAttachmentsAndTrashedItemsAreNotFound) {
  const auto added = value_of(add({7}));
  // A well-formed id that belongs to no attachment is NotFound, whereas text that is no id at all,
  // such as x below, is InvalidInput.
  const std::string unknown = "0190a0b0-c0d0-7e0f-8a1b-2c3d4e5f6071";
  EXPECT_EQ(error_of(items::read_attachment(state, item, unknown, std::nullopt)), FfiError(FfiError::NotFound{}));
  EXPECT_EQ(error_of(items::remove_attachment(state, item, unknown, std::nullopt)), FfiError(FfiError::NotFound{}));
  EXPECT_TRUE(error_of(items::read_attachment(state, item, "x", std::nullopt)).is<FfiError::InvalidInput>());
  // From here the attachment id is a real one, so NotFound comes from the item being in the trash.
  // That holds for reading, removing and adding alike.
  value_of(items::delete_item(state, item, std::nullopt));
  EXPECT_EQ(error_of(items::read_attachment(state, item, added.id, std::nullopt)), FfiError(FfiError::NotFound{}));
  EXPECT_EQ(error_of(items::remove_attachment(state, item, added.id, std::nullopt)), FfiError(FfiError::NotFound{}));
  EXPECT_EQ(error_of(add({1})), FfiError(FfiError::NotFound{}));
}

TEST_F(ItemAttachments, RemovingAFileWhoseBlobIsGoneStillRecordsTheRemoval) {
  const auto kept = value_of(add({1}));
  const auto gone = value_of(add({2}));
  // The blob is deleted directly on disk, so the removal finds the reference in the item but no
  // file to delete. It must succeed all the same, or the item could never drop the reference.
  std::filesystem::remove(vault_core::attachment_blob_path(folder(), base::parse_uuid(gone.id).value()));
  value_of(items::remove_attachment(state, item, gone.id, std::nullopt));
  const auto detail = value_of(items::get_item(state, item, std::nullopt));
  ASSERT_EQ(detail.attachments.size(), 1u);
  EXPECT_EQ(detail.attachments[0].id, kept.id);
  // Created at 1, two adds and one removal make 4. The removed id must also appear in
  // .removed.json even though its blob was already gone.
  EXPECT_EQ(detail.summary.version, 4u);
  EXPECT_NE(read_text(vault_core::attachments_dir(folder()) / ".removed.json").find(gone.id), std::string::npos);
}

class ItemVersions : public ItemVaults {
 protected:
  void SetUp() override { open_vault("default"); }
  // An item at version `n`, titled "v1" ... "vn".
  std::string item_at(std::uint32_t n) {
    // Creating gives version 1, and the loop passes v - 1 as the expected version to produce v.
    // With n equal to 1 the loop does not run.
    const std::string id = create(input_of("v1", note_body("content 1")));
    for (std::uint32_t v = 2; v <= n; ++v)
      value_of(items::update_item(state, id, v - 1,
                                  input_of("v" + std::to_string(v), note_body("content " + std::to_string(v))),
                                  std::nullopt));
    return id;
  }
};

TEST_F(ItemVersions, RestoringAVersionWritesItsContentAsTheNextVersion) {
  const std::string id = item_at(7);
  // Version numbers never go back: restoring 3 over 7 writes version 8 with the content of 3. The
  // displaced version 7 moves into the history, where it can still be read.
  const auto restored = value_of(items::restore_item_version(state, id, 3, std::nullopt, std::nullopt));
  EXPECT_EQ(restored.version, 8u);
  EXPECT_EQ(restored.title, "v3");
  EXPECT_EQ(stored_payload(id).body.get_if<vault_core::SecureNoteBody>()->content.view(), "content 3");
  const auto previous = value_of(items::get_item_history(state, id, 7, std::nullopt, std::nullopt));
  EXPECT_EQ(previous.summary.title, "v7");
  EXPECT_EQ(error_of(items::restore_item_version(state, id, 99, std::nullopt, std::nullopt)),
            FfiError(FfiError::NotFound{}));
  value_of(items::delete_item(state, id, std::nullopt));
  EXPECT_EQ(error_of(items::restore_item_version(state, id, 3, std::nullopt, std::nullopt)),
            FfiError(FfiError::NotFound{}));
}

TEST_F(ItemVersions, ARestoreKeepsTheLaterReminderAndBringsBackRemovedAttachments) {
  const std::string id = item_at(1);
  const auto file = value_of(items::add_attachment(state, id, "a.txt", "text/plain", {9}, std::nullopt));  // v2
  value_of(items::remove_attachment(state, id, file.id, std::nullopt));                                    // v3
  dto::ReminderDto reminder;
  reminder.kind = dto::ReminderKindDto::expiry;
  reminder.due_at = t0;
  value_of(items::set_reminder(state, id, reminder, 3, std::nullopt));  // v4
  // Version 2 had the file but no reminder, and version 4 has the reminder but no file. The
  // result, version 5, has both: attachments come back from the restored version while the
  // reminder stays as it currently is.
  const auto restored = value_of(items::restore_item_version(state, id, 2, std::nullopt, std::nullopt));
  EXPECT_EQ(restored.version, 5u);
  EXPECT_EQ(restored.reminder_due_at, t0);
  const auto payload = stored_payload(id);
  ASSERT_EQ(payload.attachments.size(), 1u);
  EXPECT_EQ(payload.attachments[0].id.to_string(), file.id);
}

// A file added after the version that is restored stays with the item.
TEST_F(ItemVersions, ARestoreKeepsTheFilesAddedSince) {
  const std::string id = item_at(1);
  const auto before = value_of(items::add_attachment(state, id, "a.txt", "text/plain", {1}, std::nullopt));  // v2
  const auto added = value_of(items::add_attachment(state, id, "b.txt", "text/plain", {2}, std::nullopt));   // v3
  // Version 2 lists only a.txt. The restored list comes first and b.txt, added in version 3,
  // follows it, so a restore does not lose a file.
  value_of(items::restore_item_version(state, id, 2, std::nullopt, std::nullopt));
  const auto payload = stored_payload(id);
  ASSERT_EQ(payload.attachments.size(), 2u);
  EXPECT_EQ(payload.attachments[0].id.to_string(), before.id);
  EXPECT_EQ(payload.attachments[1].id.to_string(), added.id);
}

TEST_F(ItemVersions, AdoptingAConflictCopyTakesItsContentAndRemovesIt) {
  const std::string id = item_at(1);
  // This copies the item's file as it is now, so it has to come before the update; afterwards the
  // copy would hold the local edit instead of v1.
  keep_conflict_copy(id, 1);
  value_of(items::update_item(state, id, 1, input_of("local", note_body("local edit")), std::nullopt));
  // A stale client needs no version: the copy goes over whatever is current.
  const auto adopted = value_of(items::adopt_conflict_version(state, id, 1, std::nullopt));
  // The local edit made version 2, so adopting writes version 3. The copy is gone afterwards, and
  // adopting it again is NotFound.
  EXPECT_EQ(adopted.version, 3u);
  EXPECT_EQ(adopted.title, "v1");
  EXPECT_TRUE(value_of(items::list_item_conflicts(state, id, std::nullopt)).empty());
  EXPECT_EQ(error_of(items::adopt_conflict_version(state, id, 1, std::nullopt)), FfiError(FfiError::NotFound{}));
}

TEST_F(ItemVersions, DiscardingTheLastCopyRemovesTheConflictFolder) {
  const std::string id = item_at(2);
  keep_conflict_copy(id, 2);
  // Both copies hold the same content, since the item stays at version 2. The number only tells
  // them apart, and the folder must last until the second one is discarded.
  keep_conflict_copy(id, 5);
  const auto conflicts = vault_core::item_conflicts_dir(folder(), base::parse_uuid(id).value());
  value_of(items::discard_conflict_version(state, id, 9, std::nullopt));  // none such: fine
  value_of(items::discard_conflict_version(state, id, 2, std::nullopt));
  EXPECT_TRUE(std::filesystem::exists(conflicts));
  value_of(items::discard_conflict_version(state, id, 5, std::nullopt));
  EXPECT_FALSE(std::filesystem::exists(conflicts));
  EXPECT_EQ(version(id), 2u);  // the item itself is not touched
}

}  // namespace item_attachments_versions_test
}  // namespace safecore::test
