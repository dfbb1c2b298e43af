// The keyset bundle around a round: the refusal to sync into another
// account's storage, the publication of a rotation this computer made, and
// a master password changed on one computer taken over by the other.
#include <gtest/gtest.h>

#include <filesystem>

#include "safecore/account_store/files.hpp"
#include "safecore/api/rekey/rotation.hpp"
#include "safecore/api/sync/configure.hpp"
#include "safecore/api/sync/keyset_checks.hpp"
#include "safecore/api/sync/round.hpp"
#include "safecore/api/sync/sync_now.hpp"
#include "safecore/api/vault/account_lifecycle.hpp"
#include "safecore/session/manifest_ciphers.hpp"
#include "safecore/tests/sync_device_support.hpp"
#include "sync_core/keyset_bundle.hpp"
#include "sync_core/keyset_publish.hpp"
#include "sync_core/local_folder_store.hpp"

namespace sync_keyset_test {

namespace fs = std::filesystem;
namespace sync = safecore::api::sync;
using safecore::FfiError;
using sync_device_support::Device;

// A folder store that also names the vault a paired computer publishes.
class PublishingStore final : public sync_core::RemoteStore {
 public:
  PublishingStore(fs::path root, std::optional<std::string> published)
      : store_(std::move(root)), published_(std::move(published)) {}
  sync_core::SyncResult<std::vector<sync_core::RemoteFileEntry>> list() const override { return store_.list(); }
  sync_core::SyncResult<std::vector<std::uint8_t>> get(std::string_view path) const override {
    return store_.get(path);
  }
  sync_core::SyncResult<void> put(std::string_view path, std::span<const std::uint8_t> bytes) const override {
    return store_.put(path, bytes);
  }
  sync_core::SyncResult<void> delete_file(std::string_view path) const override { return store_.delete_file(path); }
  sync_core::SyncResult<sync_core::RemoteFileMeta> head(std::string_view path) const override {
    return store_.head(path);
  }
  std::uint32_t max_concurrency() const override { return 1; }
  bool is_materialized(std::string_view path) const override { return store_.is_materialized(path); }
  std::optional<std::string> published_vault_id() const override { return published_; }

 private:
  sync_core::LocalFolderStore store_;
  std::optional<std::string> published_;
};

class KeysetChecks : public ::testing::Test {
 protected:
  KeysetChecks() { env.emplace("ORBALEN_DATA_DIR", ""); }

  // A bundle of vault `uuid` under `keys`, as `owner`'s computer publishes it.
  void put_bundle(const sync_core::RemoteStore& store, const base::Uuid& uuid, safecore::test::TestAccount& owner,
                  const crypto_core::VaultKeys& keys, std::optional<std::int64_t> rotated_at = std::nullopt) {
    auto made = safecore::test::new_vault_keys(owner);
    auto slot = made.slot;
    slot.vault_id = uuid.bytes;
    slot.account_id = owner.key_set.account_id;
    auto key_set = owner.key_set;
    made.entry.vault_id = uuid.bytes;
    key_set.vaults.push_back(made.entry);
    base::testing::TempDir anchor{"orbalen-other-anchor"};
    safecore::session::KeyManifestCipher sealer(keys);
    const sync_core::KeysetPublish publish{store, uuid, base::Uuid{}, key_set, slot, anchor.path(), sealer, 0};
    auto published = rotated_at ? sync_core::publish_keyset_bundle_rekeyed(publish, *rotated_at)
                                : sync_core::publish_keyset_bundle_update(publish);
    ASSERT_TRUE(published) << published.error().display();
  }
  void configure_local(Device& device) {
    ASSERT_TRUE(sync::configure_local_folder(device.state(), folder().string(), {}));
  }
  fs::path folder() const { return remote.path() / "Orbalen"; }
  fs::path journal(Device& device) const { return device.vault() / "sync.rekey.publish.json"; }

  std::optional<safecore::test::ScopedEnv> env;
  base::testing::TempDir remote{"orbalen-keyset-remote"};
  safecore::test::TestAccount account = safecore::test::make_account();
  safecore::test::TestAccount stranger = safecore::test::make_account("another person's password");
};

TEST_F(KeysetChecks, TheForeignVaultCheckInEveryCase) {
  Device a(account);
  const base::Uuid own = a.vault_uuid();
  const base::Uuid ours = base::parse_uuid("0190a6b2-7c1d-7e3f-8a9b-0c1d2e3f4a51").value();
  const base::Uuid theirs = base::parse_uuid("0190a6b2-7c1d-7e3f-8a9b-0c1d2e3f4a52").value();
  const auto some_keys = safecore::test::new_vault_keys(account).keys.clone();
  enum Holds { nothing = 0, own_bundle = 1, same_account = 2, other_account = 4 };
  struct Case {
    const char* name;
    int holds;
    std::string provider;
    std::optional<std::string> published;
    std::optional<FfiError> expected;
  };
  const FfiError foreign = FfiError::ForeignVault{};
  const FfiError unpublished = FfiError::Unavailable{"lan peer has not published a vault yet"};
  const std::vector<Case> cases = {
      {"empty store", nothing, "local_folder", {}, {}},
      {"only another account", other_account, "webdav", {}, foreign},
      {"another account and one of ours", other_account | same_account, "webdav", {}, {}},
      {"this vault is there already", own_bundle | other_account, "webdav", {}, {}},
      {"lan: another account and one of ours", other_account | same_account, "lan", {}, foreign},
      {"lan: nothing published, nothing there", nothing, "lan", {}, unpublished},
      {"lan: own bundle, nothing else", own_bundle, "lan", {}, {}},
      {"lan: publishes this vault", other_account, "lan", own.to_string(), {}},
      {"lan: publishes a vault without a bundle", nothing, "lan", ours.to_string(), unpublished},
      {"lan: publishes another account's vault", other_account, "lan", theirs.to_string(), foreign},
      {"lan: publishes one of ours", same_account | other_account, "lan", ours.to_string(), {}},
      {"lan: publishes no uuid", other_account, "lan", std::string("garbage"), foreign},
      {"lan_share is never checked", other_account, "lan_share", {}, {}},
  };
  for (const auto& c : cases) {
    base::testing::TempDir root{"orbalen-foreign"};
    PublishingStore store(root.path(), c.published);
    if (c.holds & own_bundle) put_bundle(store, own, account, a.keys());
    if (c.holds & same_account) put_bundle(store, ours, account, some_keys);
    if (c.holds & other_account) put_bundle(store, theirs, stranger, some_keys);
    a.use();
    auto checked = sync::check_foreign_vault(store, own, c.provider);
    if (c.expected) {
      ASSERT_FALSE(checked) << c.name;
      EXPECT_EQ(checked.error(), *c.expected) << c.name;
    } else {
      EXPECT_TRUE(checked) << c.name << ": " << checked.error().display();
    }
  }
}

TEST_F(KeysetChecks, ARoundIntoAnotherAccountsStorageIsRefused) {
  Device a(account);
  configure_local(a);
  const auto some_keys = safecore::test::new_vault_keys(stranger).keys.clone();
  sync_core::LocalFolderStore store(folder());
  put_bundle(store, base::parse_uuid("0190a6b2-7c1d-7e3f-8a9b-0c1d2e3f4a52").value(), stranger, some_keys);
  auto outcome = sync::run_vault_sync(a.state(), std::nullopt, {}, true);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(*outcome.error().ffi_error(), FfiError(FfiError::ForeignVault{}));
  // The status the sync page reads names the refusal by its kind.
  ASSERT_FALSE(sync::sync_now_with_decisions(a.state(), std::nullopt, {}));
  auto status = sync::get_sync_status(a.state(), std::nullopt);
  ASSERT_TRUE(status) << status.error().describe();
  EXPECT_TRUE(status->last_error.has_value());
  EXPECT_EQ(status->last_error_kind, std::optional(sync::SyncProblemDto::foreign_vault));
}

// A store that is not there is named by its kind in the status, and a
// success afterwards leaves no kind behind.
TEST_F(KeysetChecks, AStoreNotThereIsNamedByItsKindUntilASuccess) {
  Device a(account);
  configure_local(a);
  a.create("Mail");
  ASSERT_TRUE(sync::sync_now_with_decisions(a.state(), std::nullopt, {}));
  const fs::path away = folder().string() + ".away";  // a drive that was unplugged
  fs::rename(folder(), away);
  ASSERT_FALSE(sync::sync_now_with_decisions(a.state(), std::nullopt, {}));
  auto status = sync::get_sync_status(a.state(), std::nullopt);
  ASSERT_TRUE(status) << status.error().describe();
  EXPECT_EQ(status->last_error_kind, std::optional(sync::SyncProblemDto::backend_unavailable));
  fs::rename(away, folder());
  auto again = sync::sync_now_with_decisions(a.state(), std::nullopt, {});
  ASSERT_TRUE(again) << again.error().describe();
  status = sync::get_sync_status(a.state(), std::nullopt);
  ASSERT_TRUE(status) << status.error().describe();
  EXPECT_EQ(status->last_error_kind, std::nullopt);
}

TEST_F(KeysetChecks, TheJournalsThreeOutcomes) {
  Device a(account);
  configure_local(a);
  a.create("Mail");
  ASSERT_TRUE(sync::run_vault_sync(a.state(), std::nullopt, {}, true));
  sync_core::LocalFolderStore store(folder());
  const base::Uuid uuid = a.vault_uuid();
  auto publish_pending = [&] { return sync::publish_pending_rekey(a.state(), "default", a.vault(), uuid, store); };
  auto remote_files = [&] { return store.list().value().size(); };

  // The bundle already carries this vault's keys: only the journal goes.
  const auto files = remote_files();
  ASSERT_TRUE(safecore::api::rekey::write_publish_marker(a.vault(), 100, std::nullopt));
  ASSERT_TRUE(publish_pending());
  EXPECT_FALSE(fs::exists(journal(a)));
  EXPECT_EQ(remote_files(), files);

  // Another computer rotated the keys since this one began: refused, the journal stays.
  const auto other_keys = safecore::test::new_vault_keys(account).keys.clone();
  put_bundle(store, uuid, account, other_keys, 50);
  ASSERT_TRUE(safecore::api::rekey::write_publish_marker(a.vault(), 100, std::nullopt));
  auto refused = publish_pending();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), FfiError(FfiError::Corrupted{std::string(sync::vault_rekeyed_text)}));
  EXPECT_TRUE(refused.error().display().find("vault_rekeyed") != std::string::npos);
  EXPECT_TRUE(fs::exists(journal(a)));
  auto round = sync::run_vault_sync(a.state(), std::nullopt, {}, true);
  ASSERT_FALSE(round);
  EXPECT_EQ(*round.error().ffi_error(), refused.error());
  EXPECT_TRUE(sync::is_vault_rekeyed(refused.error()));
  EXPECT_FALSE(sync::is_vault_rekeyed(FfiError::Corrupted{"vault_rekeyed"}));
  // The status the sync page reads names the rotation by its kind.
  ASSERT_FALSE(sync::sync_now_with_decisions(a.state(), std::nullopt, {}));
  auto status = sync::get_sync_status(a.state(), std::nullopt);
  ASSERT_TRUE(status) << status.error().describe();
  EXPECT_EQ(status->last_error_kind, std::optional(sync::SyncProblemDto::vault_rekeyed));
  // And the error's variant and cause, by their names in the error table.
  EXPECT_EQ(status->last_error_variant, std::optional<std::string>("corrupted"));
  EXPECT_EQ(status->last_error_cause, std::optional<std::string>("vault_rekeyed"));
  EXPECT_EQ(refused.error().cause(), base::ErrorCause::VaultRekeyed);

  // The remote's rotation is the one this computer saw before: published, remote area wiped.
  ASSERT_TRUE(safecore::api::rekey::write_publish_marker(a.vault(), 100, 50));
  ASSERT_TRUE(publish_pending());
  EXPECT_FALSE(fs::exists(journal(a)));
  EXPECT_EQ(remote_files(), 1u);
  auto bundle = sync_core::fetch_keyset_bundle(store, uuid);
  ASSERT_TRUE(bundle);
  EXPECT_EQ(bundle->rekeyed_at, std::optional<std::int64_t>(100));
  safecore::session::KeyManifestCipher sealer(a.keys());
  const auto verified = sync_core::verify_keyset_version_tag(*bundle, sealer);
  EXPECT_TRUE(verified && *verified);
  // The next round uploads the vault again (the rotation dropped the local sync state).
  fs::remove(a.vault() / "sync.manifest.local.json");
  auto again = sync::run_vault_sync(a.state(), std::nullopt, {}, true);
  ASSERT_TRUE(again) << again.error().describe();
  EXPECT_EQ(again->items_uploaded, 1u);
}

TEST_F(KeysetChecks, JournalTexts) {
  struct Case {
    const char* text;
    std::optional<sync::RekeyJournal> expected;
  };
  const std::vector<Case> cases = {
      {R"({"rekeyed_at":5,"remote_rekeyed_at_before":null})", sync::RekeyJournal{5, std::nullopt}},
      {R"({"remote_rekeyed_at_before":3,"other":true,"rekeyed_at":5})", sync::RekeyJournal{5, 3}},
      {R"({"rekeyed_at":5})", sync::RekeyJournal{5, std::nullopt}},
      {R"([5,3])", sync::RekeyJournal{5, 3}},
      {R"([5,null])", sync::RekeyJournal{5, std::nullopt}},
      {R"({"remote_rekeyed_at_before":3})", std::nullopt},
      {R"({"rekeyed_at":"5"})", std::nullopt},
      {R"({"rekeyed_at":5} x)", std::nullopt},
      {R"([5])", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(sync::parse_rekey_journal(c.text), c.expected) << c.text;
}

TEST_F(KeysetChecks, APasswordChangedOnOneComputerOpensTheOtherAndKeepsItsOwnVaults) {
  Device a(account);
  Device b(a, account);
  b.add_vault("v_b", account);
  configure_local(a);
  configure_local(b);
  ASSERT_TRUE(sync::sync_now_with_decisions(a.state(), std::nullopt, {}));
  ASSERT_TRUE(sync::sync_now_with_decisions(b.state(), std::nullopt, {}));

  const base::SecretString next("the new master password");
  ASSERT_TRUE(safecore::api::vault::change_master_password(a.state(), base::SecretString(safecore::test::test_password),
                                                           next, safecore::test::fast_kdf));
  auto adopted = sync::sync_now_with_decisions(b.state(), std::nullopt, {});
  ASSERT_TRUE(adopted) << adopted.error().describe();
  EXPECT_TRUE(adopted->master_password_changed_elsewhere);
  auto quiet = sync::sync_now_with_decisions(b.state(), std::nullopt, {});
  ASSERT_TRUE(quiet);
  EXPECT_FALSE(quiet->master_password_changed_elsewhere);

  b.lock();
  ASSERT_TRUE(safecore::api::vault::unlock(b.state(), next, std::nullopt));
  for (const char* id : {"default", "v_b"})
    EXPECT_TRUE(b.state().with_session(id, [](auto&) -> std::expected<int, FfiError> { return 1; })) << id;
  EXPECT_EQ(safecore::account_store::load_account(b.data()).value().vaults.size(), 2u);
}

TEST_F(KeysetChecks, EqualPasswordTimesOnBothSidesChangeNothing) {
  Device a(account);
  configure_local(a);
  ASSERT_TRUE(sync::sync_now_with_decisions(a.state(), std::nullopt, {}));
  sync_core::LocalFolderStore store(folder());
  const auto before = sync_core::fetch_keyset_bundle(store, a.vault_uuid()).value();
  EXPECT_FALSE(sync::reconcile_keyset_after_sync(a.state(), a.vault(), a.vault_uuid(), store));
  EXPECT_EQ(sync_core::fetch_keyset_bundle(store, a.vault_uuid()).value(), before);
}

}  // namespace sync_keyset_test

namespace sync_keyset_test {

TEST_F(KeysetChecks, RotatingASyncedVaultPublishesItAndStopsTheOtherComputer) {
  Device a(account);
  Device b(a, account);
  configure_local(a);
  configure_local(b);
  const std::string mail = a.create("Mail");
  ASSERT_TRUE(sync::sync_now_with_decisions(a.state(), std::nullopt, {}));
  ASSERT_TRUE(sync::sync_now_with_decisions(b.state(), std::nullopt, {}));

  auto rotated = safecore::api::rekey::change_master_password_and_rotate_keys(
      a.state(), base::SecretString(safecore::test::test_password), base::SecretString("rotated password"),
      safecore::test::fast_kdf);
  ASSERT_TRUE(rotated) << rotated.error().describe();
  EXPECT_EQ(rotated->sync_warnings, std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(journal(a)));
  // The vault went up again under the new keys.
  auto bundle = sync_core::fetch_keyset_bundle(sync_core::LocalFolderStore(folder()), a.vault_uuid());
  ASSERT_TRUE(bundle);
  EXPECT_TRUE(bundle->rekeyed_at);
  auto again = sync::sync_now_with_decisions(a.state(), std::nullopt, {});
  ASSERT_TRUE(again) << again.error().describe();
  EXPECT_TRUE(again->no_changes);

  auto stopped = sync::sync_now_with_decisions(b.state(), std::nullopt, {});
  ASSERT_FALSE(stopped);
  EXPECT_TRUE(stopped.error().describe().find("vault_rekeyed") != std::string::npos) << stopped.error().describe();
  EXPECT_EQ(b.item(mail).title.view(), "Mail");
}

}  // namespace sync_keyset_test

namespace sync_keyset_test {

TEST_F(KeysetChecks, APasswordWrapBelowTheClientMinimumIsNotAdopted) {
  Device a(account);
  configure_local(a);
  ASSERT_TRUE(sync::sync_now_with_decisions(a.state(), std::nullopt, {}));
  // Another computer publishes a newer password whose derivation is too cheap.
  auto weak = safecore::account_store::load_account(a.data()).value();
  weak.kdf.memory_kib = 1024;
  weak.kdf.salt[0] ^= 1;
  sync_core::LocalFolderStore store(folder());
  auto slot = safecore::account_store::load_key_slot(a.vault()).value();
  base::testing::TempDir anchor{"orbalen-other-anchor"};
  safecore::session::KeyManifestCipher sealer(a.keys());
  const sync_core::KeysetPublish publish{store, a.vault_uuid(), base::Uuid{}, weak,
                                         slot,  anchor.path(),  sealer,       a.clock().unix_ms() + 1000};
  ASSERT_TRUE(sync_core::publish_keyset_bundle_update(publish));
  const auto before = safecore::test::read_text(a.data() / "account.json");
  safecore::test::LogCapture log;
  EXPECT_FALSE(sync::reconcile_keyset_after_sync(a.state(), a.vault(), a.vault_uuid(), store));
  EXPECT_EQ(safecore::test::read_text(a.data() / "account.json"), before);
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("[Orbalen] adopt master password from another device failed: ")) << lines[0];
}

}  // namespace sync_keyset_test
