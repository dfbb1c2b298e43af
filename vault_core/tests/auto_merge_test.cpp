/*
 * Tests the three-way merge of an item with a sync conflict copy. The fixture keeps the bytes of
 * the first stored version as the common base, a test then edits the live item, writes a sealed
 * conflict copy or does both, and the merge compares the two sides against that base. True means a
 * merged version was stored, false means nothing was written, and an error is kept for inputs that
 * are missing or cannot be decrypted.
 */
#include <gtest/gtest.h>

#include <string>

#include "staging_fixture.hpp"

namespace auto_merge_test {

using namespace vault_core;
using namespace vault_core::testing;
using Kind = VaultError::Kind;

class AutoMerge : public VaultTest {
 protected:
  // The base is version 1 of a login; `current` becomes version 2.
  void SetUp() override {
    VaultTest::SetUp();
    base_ = create(login_payload("Bank"));
    // Must be read before a test edits the item, because the file at this path then holds the
    // newer version.
    base_bytes_ = read_text(item_path(root_, base_.id));
  }
  // The trailing 1 is the version the edit starts from, so this helper fits one call per test, on
  // a freshly created item.
  void change_current(ItemPayload payload) {
    ASSERT_TRUE(vault().edits().update_item(keys_, base_.id, std::move(payload), 1));
  }
  // The number n goes into both the file name and the sealed record, so the two agree.
  void put_conflict(const ItemPayload& payload, std::uint32_t n = 2) {
    put_file(conflict_copy_path(root_, base_.id, n), sealed_record_bytes(keys_, base_.id, n, payload));
  }
  VaultResult<bool> merge(std::uint32_t n = 2) {
    return vault().sync_staging().auto_merge_conflict(keys_, base_.id, as_bytes(base_bytes_), n);
  }
  ItemPayload stored() { return *vault().get_item(keys_, base_.id); }
  // Decoded from the saved bytes, not from the vault, so it still gives the base after the live
  // item has changed.
  ItemPayload base_payload() { return *decrypt_item_record(*ItemRecord::deserialize(base_bytes_), keys_); }

  ItemRecord base_;
  std::string base_bytes_;
};

TEST_F(AutoMerge, ChangesOfBothSidesEndUpInOneNewVersion) {
  ItemPayload current = base_payload();
  std::get<LoginBody>(current.body.value).notes = Text("current notes");
  change_current(current);
  ItemPayload conflict = base_payload();
  conflict.title = Text("Bank (theirs)");
  put_conflict(conflict);

  auto merged = merge();
  ASSERT_TRUE(merged) << error_text(merged);
  EXPECT_TRUE(*merged);
  const ItemPayload result = stored();
  EXPECT_EQ(result.title.view(), "Bank (theirs)");
  EXPECT_EQ(result.body.get_if<LoginBody>()->notes->view(), "current notes");
  // Version 1 is the base, 2 the local edit and 3 the merge, so the merge costs one version and
  // the local edit stays in history.
  EXPECT_EQ(vault().read_item_record(keys_, base_.id)->version, 3u);
  EXPECT_EQ(*vault().history().list_history_versions(base_.id), (std::vector<std::uint32_t>{1, 2}));
  EXPECT_EQ(vault().history().open_history_version(keys_, base_.id, 2)->payload.title.view(), "Bank");
  // The conflict copy stays for the absorb that follows.
  EXPECT_TRUE(fs::exists(conflict_copy_path(root_, base_.id, 2)));
}

TEST_F(AutoMerge, OnlyTheConflictChangedStoresItsPayload) {
  ItemPayload conflict = base_payload();
  conflict.title = Text("renamed");
  conflict.reminder = Reminder{.kind = ReminderKind::Expiry, .due_at = 5000};
  conflict.ai_readable = true;
  // The live item still equals the base, so each difference comes from the conflict copy and the
  // merge must take them all.
  put_conflict(conflict, 1);
  ASSERT_TRUE(*merge(1));
  // Stored exactly as merged: flags and reminder included.
  EXPECT_EQ(stored(), conflict);
  EXPECT_EQ(vault().read_item_record(keys_, base_.id)->version, 2u);
}

TEST_F(AutoMerge, NothingToFoldStoresNothing) {
  ItemPayload current = base_payload();
  current.title = Text("current only");
  change_current(current);
  put_conflict(base_payload());  // the conflict side equals base
  const auto before = tree(root_);
  // Success holding false: the live item already has all there is, so no version is added and the
  // directory tree stays the same.
  EXPECT_FALSE(*merge());
  EXPECT_EQ(tree(root_), before);
}

TEST_F(AutoMerge, RefusesSilentlyOrFailsAsTheCaseWants) {
  const ItemRecord other = create(note_payload("other"));
  put_conflict(base_payload());
  const auto before = tree(root_);
  // A base of another item, or one that is no record: false, nothing written.
  const std::string other_bytes = read_text(item_path(root_, other.id));
  EXPECT_FALSE(*vault().sync_staging().auto_merge_conflict(keys_, base_.id, as_bytes(other_bytes), 2));
  EXPECT_FALSE(*vault().sync_staging().auto_merge_conflict(keys_, base_.id, as_bytes("{}"), 2));
  // A conflict copy of another item: false.
  put_file(conflict_copy_path(root_, base_.id, 9), other_bytes);
  // The copy lies under this item's name but holds another item's record, so the identity inside
  // the record decides.
  EXPECT_FALSE(*merge(9));
  fs::remove(conflict_copy_path(root_, base_.id, 9));
  EXPECT_EQ(tree(root_), before);
  // A missing conflict copy: NotFound.
  EXPECT_EQ(merge(7).error().kind(), Kind::NotFound);
  // A conflict copy that does not decrypt: the error.
  put_file(conflict_copy_path(root_, base_.id, 3),
           sealed_record_bytes(random_vault_keys(), base_.id, 3, base_payload()));
  EXPECT_EQ(merge(3).error().kind(), Kind::Crypto);
  // A trashed current item is not in "items": NotFound.
  ASSERT_TRUE(vault().edits().trash_item(keys_, base_.id));
  EXPECT_EQ(merge().error().kind(), Kind::NotFound);
}

TEST_F(AutoMerge, TagsFollowTheListRules) {
  ItemPayload with_tags = base_payload();
  with_tags.tags = {"a", "b"};
  ASSERT_TRUE(vault().edits().update_item(keys_, base_.id, with_tags, 1));
  // The tags have to be part of the base, so the base is taken again at version 2, replacing the
  // one from SetUp.
  base_bytes_ = read_text(item_path(root_, base_.id));
  ItemPayload current = with_tags;
  current.tags = {"a", "b", "c"};
  ASSERT_TRUE(vault().edits().update_item(keys_, base_.id, current, 2));
  ItemPayload conflict = with_tags;
  conflict.tags = {"b", "d"};
  put_conflict(conflict, 3);
  ASSERT_TRUE(*merge(3));
  // Against the base a, b the live item added c, and the conflict copy dropped a and added d. The
  // removal and both additions hold, which gives b, c, d.
  EXPECT_EQ(stored().tags, (TextList{"b", "c", "d"}));
}

}  // namespace auto_merge_test
