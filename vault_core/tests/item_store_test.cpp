#include <gtest/gtest.h>

#include <string>

#include "vault_core/host_match.hpp"
#include "vault_core/store/item_files.hpp"
#include "vault_fixture.hpp"

namespace item_store_test {

using namespace vault_core;
using namespace vault_core::testing;
using Kind = VaultError::Kind;

using ItemFiles = VaultTest;
using Manifest = VaultTest;

TEST_F(ItemFiles, ItemFileIsThePrettyRecordWithItsSignature) {
  const ItemRecord record = create(login_payload("Mail"));
  EXPECT_EQ(read_text(item_path(root_, record.id)), record.serialize());
  EXPECT_EQ(fs::file_size(item_sig_path(root_, record.id)), 64u);
  auto back = vault().read_item_record(keys_, record.id);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, record);
  EXPECT_EQ(record.schema_version, 4);
  EXPECT_EQ(record.vault_id.bytes, keys_.vault_id);
}

TEST_F(ItemFiles, ACopiedItemFileIsRefusedEvenWithAValidSignature) {
  const ItemRecord x = create(login_payload("X"));
  const ItemRecord y = create(login_payload("Y"));
  const std::string refused = "corrupted: integrity check failed";
  fs::copy_file(item_path(root_, y.id), item_path(root_, x.id), fs::copy_options::overwrite_existing);
  fs::copy_file(item_sig_path(root_, y.id), item_sig_path(root_, x.id), fs::copy_options::overwrite_existing);
  EXPECT_EQ(error_text(vault().read_item_record(keys_, x.id)), refused);
  EXPECT_EQ(error_text(vault().get_item(keys_, x.id)), refused);

  // The same for the trash and for history copies.
  ASSERT_TRUE(vault().edits().trash_item(keys_, y.id));
  fs::copy_file(trash_item_path(root_, y.id), trash_item_path(root_, x.id));
  fs::copy_file(trash_sig_path(root_, y.id), trash_sig_path(root_, x.id));
  EXPECT_EQ(error_text(vault().read_trash_record(keys_, x.id)), refused);
  const ItemRecord z = create(note_payload("Z"));
  ASSERT_TRUE(vault().edits().update_item(keys_, z.id, note_payload("Z2"), 1));
  fs::create_directories(item_history_dir(root_, x.id));
  fs::copy_file(history_version_path(root_, z.id, 1), history_version_path(root_, x.id, 1));
  fs::copy_file(history_sig_path(root_, z.id, 1), history_sig_path(root_, x.id, 1));
  EXPECT_TRUE(vault().history().read_history_version(keys_, z.id, 1));
  EXPECT_EQ(error_text(vault().history().read_history_version(keys_, x.id, 1)), refused);
}

TEST_F(ItemFiles, NewerRecordSchemaReadsButDoesNotDecrypt) {
  ItemRecord record = create(note_payload("N"));
  record.schema_version = 5;
  ASSERT_TRUE(vault().write_item_signed(keys_, record));
  auto read = vault().read_item_record(keys_, record.id);
  ASSERT_TRUE(read);
  EXPECT_EQ(error_text(decrypt_item_record(*read, keys_)), "unsupported schema version: 5");
  EXPECT_EQ(error_text(vault().get_item(keys_, record.id)), "unsupported schema version: 5");
}

TEST_F(ItemFiles, ARecordUnderAnotherVaultsKeysDoesNotDecrypt) {
  const ItemRecord record = create(note_payload("N"));
  auto other = random_vault_keys();
  auto r = decrypt_item_record(record, other);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().describe(), "decrypt or authentication failed");
}

TEST_F(ItemFiles, ListingEntryComesFromRecordAndPayload) {
  ItemPayload payload =
      login_payload("Bank", "bob", "pw", "https://me:pw@Login.Example.com:8443/a?next=x@evil.example");
  payload.favorite = true;
  payload.ai_readable = true;
  payload.tags = {Text("b"), Text("a")};
  const std::int64_t now = 1'700'000'000'000;
  Reminder expiry{.kind = ReminderKind::Expiry, .due_at = now + 10 * 86'400'000LL, .lead_days = 30};
  payload.reminder = Reminder::mark_done(expiry, now);
  ASSERT_FALSE(payload.reminder->due()) << "a done expiry inside its lead window has no due time";
  ItemRecord record;
  record.id = *base::parse_uuid("0190b5d2-7f00-7000-8000-0000000000aa");
  record.version = 4;
  record.created_at = 1;
  record.updated_at = 2;
  record.archived_at = 3;
  const ItemMetadata entry = ItemMetadata::from_record(record, payload);
  EXPECT_EQ(entry.item_type, ItemKind::Login);
  EXPECT_EQ(entry.title.view(), "Bank");
  EXPECT_EQ(entry.subtitle, std::optional<Text>("bob"));
  EXPECT_TRUE(entry.favorite && entry.ai_readable && !entry.ai_use_only && !entry.watchtower_ignored);
  EXPECT_EQ(entry.tags, (TextList{Text("b"), Text("a")}));
  EXPECT_EQ(entry.version, 4u);
  EXPECT_EQ(entry.archived_at, std::optional<std::int64_t>(3));
  EXPECT_FALSE(entry.reminder_due_at);
  EXPECT_EQ(entry.reminder_lead_days, std::optional<std::uint32_t>(payload.reminder->effective_lead_days()));
  // Only the authority's user part is dropped: an address in the query is no host.
  EXPECT_EQ(entry.host, std::optional<Text>("Login.Example.com"));
}

TEST_F(ItemFiles, PrimaryHostOfTheFirstAddressOnly) {
  struct Case {
    std::vector<std::string> urls;
    std::optional<std::string> host;
  };
  const std::vector<Case> cases = {
      {{"   "}, std::nullopt},
      {{"https://"}, std::nullopt},
      {{"example.com/path"}, "example.com"},
      {{"https://user:pw@Host.Example:99/p?q#f"}, "Host.Example"},
      {{"https://site.example/login?email=a@b.example"}, "site.example"},
      {{"", "https://second.example"}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    LoginBody body;
    for (const auto& u : c.urls) body.urls.push_back(LoginUrl{Text(u), UrlMatchMode::Host});
    EXPECT_EQ(item_primary_host(ItemBody(std::move(body))), c.host) << (c.urls.empty() ? "" : c.urls[0]);
  }
  EXPECT_EQ(item_primary_host(ItemBody(SecureNoteBody{Text("https://x.example")})), std::nullopt);
}

TEST_F(ItemFiles, TypeIndexFollowsKindOrder) {
  ItemPayload payload;
  payload.body = BankAccountBody{};
  EXPECT_EQ(type_index(payload), 11u);
  payload.body = LoginBody{};
  EXPECT_EQ(type_index(payload), 0u);
  payload.body = ProjectBody{};
  EXPECT_EQ(type_index(payload), 18u);
}

TEST_F(Manifest, AnotherVaultsManifestDoesNotLoad) {
  const fs::path other_root = base_ / "other";
  auto other_keys = random_vault_keys();
  ASSERT_TRUE(manager::VaultManager::create(other_root, other_keys, std::nullopt));
  fs::copy_file(manifest_path(other_root), manifest_path(root_), fs::copy_options::overwrite_existing);
  EXPECT_EQ(error_text(reopen().load_manifest(keys_)), "signature invalid: vault integrity check failed");
  fs::copy_file(manifest_sig_path(other_root), manifest_sig_path(root_), fs::copy_options::overwrite_existing);
  EXPECT_EQ(error_text(reopen().load_manifest(keys_)), "signature invalid: vault integrity check failed");
}

TEST_F(Manifest, NewerManifestSchemaIsRefused) {
  ManifestPayload manifest = *vault().load_manifest(keys_);
  manifest.schema_version = 5;
  ASSERT_TRUE(vault().write_manifest(keys_, manifest));
  EXPECT_EQ(error_text(vault().load_manifest(keys_)), "unsupported schema version: 5");
}

TEST_F(Manifest, BatchWritesEveryHundredthSaveAndAtItsEnd) {
  auto on_disk = [&] { return reopen().load_manifest(keys_)->items.size(); };
  ItemMetadata filler;
  filler.title = Text("x");
  auto result = vault().run_batch(keys_, [&]() -> VaultResult<int> {
    for (int save = 1; save <= 250; ++save) {
      auto manifest = vault().load_manifest(keys_);
      if (!manifest) return std::unexpected(manifest.error());
      manifest->items.push_back(filler);
      if (auto saved = vault().save_manifest(keys_, std::move(*manifest)); !saved)
        return std::unexpected(saved.error());
      if (save == 99) {
        EXPECT_EQ(on_disk(), 0u);
      }
      if (save == 100) {
        EXPECT_EQ(on_disk(), 100u);
      }
      if (save == 199) {
        EXPECT_EQ(on_disk(), 100u);
      }
      if (save == 200) {
        EXPECT_EQ(on_disk(), 200u);
      }
    }
    EXPECT_EQ(vault().load_manifest(keys_)->items.size(), 250u);
    EXPECT_EQ(on_disk(), 200u);
    return 7;
  });
  ASSERT_TRUE(result) << error_text(result);
  EXPECT_EQ(*result, 7);
  EXPECT_EQ(on_disk(), 250u);
}

TEST_F(Manifest, EmptyAndNestedBatchesWriteNothingThemselves) {
  const std::string before = read_text(manifest_path(root_));
  auto empty = vault().run_batch(keys_, []() -> VaultResult<void> { return {}; });
  ASSERT_TRUE(empty);
  EXPECT_EQ(read_text(manifest_path(root_)), before);

  auto outer = vault().run_batch(keys_, [&]() -> VaultResult<void> {
    auto inner = vault().run_batch(
        keys_, [&]() -> VaultResult<void> { return vault().save_manifest(keys_, *vault().load_manifest(keys_)); });
    EXPECT_EQ(read_text(manifest_path(root_)), before);  // the joined batch did not write at its end
    return inner;
  });
  ASSERT_TRUE(outer);
  EXPECT_NE(read_text(manifest_path(root_)), before);
}

TEST_F(Manifest, ItemOperationsInABatchShareTheHeldManifest) {
  const std::string before = read_text(manifest_path(root_));
  auto created = vault().run_batch(keys_, [&]() -> VaultResult<int> {
    for (int i = 0; i < 5; ++i)
      if (auto r = vault().edits().create_item(keys_, note_payload("n" + std::to_string(i))); !r)
        return std::unexpected(r.error());
    EXPECT_EQ(read_text(manifest_path(root_)), before);
    return 5;
  });
  ASSERT_TRUE(created);
  EXPECT_EQ(reopen().load_manifest(keys_)->items.size(), 5u);
}

// Item operations change the batch's manifest in place; they still count as
// saves, and one that fails changes and counts nothing.
TEST_F(Manifest, ItemOperationsInABatchWriteEveryHundredthAndFailuresCountNothing) {
  auto on_disk = [&] { return reopen().load_manifest(keys_)->items.size(); };
  auto created = vault().run_batch(keys_, [&]() -> VaultResult<int> {
    for (int i = 1; i <= 150; ++i) {
      if (auto r = vault().edits().create_item(keys_, note_payload("n" + std::to_string(i))); !r)
        return std::unexpected(r.error());
      if (i == 99) {
        EXPECT_EQ(on_disk(), 0u);
        for (int miss = 0; miss < 3; ++miss)
          EXPECT_FALSE(vault().edits().record_item_use(keys_, base::Uuid{{9}}));  // no such item
      }
      if (i == 100) {
        EXPECT_EQ(on_disk(), 100u);
      }
    }
    EXPECT_EQ(vault().load_manifest(keys_)->items.size(), 150u);
    EXPECT_EQ(on_disk(), 100u);
    return 150;
  });
  ASSERT_TRUE(created) << error_text(created);
  EXPECT_EQ(on_disk(), 150u);
}

TEST_F(Manifest, RebuildSkipsUnreadableItemsAndKeepsLastUse) {
  const ItemRecord a = create(login_payload("A"));
  const ItemRecord b = create(note_payload("B"));
  const ItemRecord c = create(note_payload("C"));
  ASSERT_TRUE(vault().edits().trash_item(keys_, c.id));
  ASSERT_TRUE(vault().edits().record_item_use(keys_, a.id));
  const auto used_at = vault().load_manifest(keys_)->find(a.id)->last_used_at;
  ASSERT_TRUE(used_at);
  ManifestPayload shared = *vault().load_manifest(keys_);
  shared.vault_kind = VaultKind::SharedOwned;
  ASSERT_TRUE(vault().write_manifest(keys_, shared));
  write_text(item_sig_path(root_, b.id), std::string(64, '\0'));

  auto rebuilt = vault().rebuild_manifest(keys_);
  ASSERT_TRUE(rebuilt) << error_text(rebuilt);
  EXPECT_EQ(rebuilt->vault_kind, VaultKind::SharedOwned);  // kept from the readable old manifest
  ASSERT_EQ(rebuilt->items.size(), 2u);
  EXPECT_EQ(rebuilt->items[0].id, a.id);
  EXPECT_EQ(rebuilt->items[0].last_used_at, used_at);
  EXPECT_EQ(rebuilt->items[1].id, c.id);
  EXPECT_TRUE(rebuilt->items[1].deleted_at);
  EXPECT_EQ(*reopen().load_manifest(keys_), *rebuilt);
}

TEST_F(Manifest, RebuildStopsAtAnItemThatDoesNotDecrypt) {
  ItemRecord a = create(note_payload("A"));
  a.encrypted_blob.blob.ciphertext[0] ^= 1;
  ASSERT_TRUE(vault().write_item_signed(keys_, a));
  const std::string before = read_text(manifest_path(root_));
  EXPECT_EQ(error_text(vault().rebuild_manifest(keys_)), "decrypt or authentication failed");
  EXPECT_EQ(read_text(manifest_path(root_)), before);
}

TEST_F(Manifest, MatchesDiskComparesLiveAndTrashedIds) {
  auto matches = [&] { return *vault().manifest_matches_disk(keys_); };
  EXPECT_TRUE(matches());
  const ItemRecord a = create(note_payload("A"));
  const ItemRecord b = create(note_payload("B"));
  ASSERT_TRUE(vault().edits().trash_item(keys_, b.id));
  EXPECT_TRUE(matches());
  ManifestPayload manifest = *vault().load_manifest(keys_);
  manifest.find(a.id)->deleted_at = 5;
  ASSERT_TRUE(vault().write_manifest(keys_, manifest));
  EXPECT_FALSE(matches());
  ASSERT_TRUE(vault().rebuild_manifest(keys_));
  EXPECT_TRUE(matches());
  fs::remove(trash_item_path(root_, b.id));
  EXPECT_FALSE(matches());
}

}  // namespace item_store_test
