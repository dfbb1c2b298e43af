// The sealed sync secrets: the plaintext's exact bytes, the file, and the
// process cache as loads, updates, locks and disable_sync change it.
#include <gtest/gtest.h>

#include <string>

#include "base/json/codec.hpp"
#include "crypto_core/item.hpp"
#include "safecore/api/sync/provider_state.hpp"
#include "safecore/api/sync/sync_secrets.hpp"
#include "safecore/session/pseudo_item_ids.hpp"
#include "safecore/tests/sync_api_support.hpp"
#include "vault_core/records/key_records.hpp"

namespace sync_secrets_test {

namespace sync = safecore::api::sync;
using base::SecretString;
using sync::SyncSecrets;

constexpr std::string_view decrypt_failed_tail = ") — 按未配置处理,用户可重新连接";

// The plaintext the file at `path` opens to under `keys`.
std::string opened_plaintext(const std::filesystem::path& path, const crypto_core::VaultKeys& keys) {
  const std::string text = safecore::test::read_text(path);
  auto blob = base::json::read<crypto_core::EncryptedItemBlob>(text);
  EXPECT_TRUE(blob);
  if (!blob) return {};
  auto plain = crypto_core::open_item(*blob, safecore::session::sync_secrets_item_id, keys);
  EXPECT_TRUE(plain);
  if (!plain) return {};
  return {plain->begin(), plain->end()};
}

SyncSecrets webdav_secrets(std::string_view password) {
  SyncSecrets secrets;
  secrets.webdav_password = SecretString(password);
  return secrets;
}

class SyncSecretsFile : public sync_api_support::SyncVaultTest {
 protected:
  std::filesystem::path secrets_file(std::string_view id = "default") const { return vault(id) / "sync.secrets.enc"; }
  SyncSecrets load(std::string_view id = "default") { return sync::load_sync_secrets(state, id).value(); }
  std::optional<SyncSecrets> cached(std::string_view id = "default") {
    return sync::sync_secrets_cache().find(id).value();
  }
};

TEST_F(SyncSecretsFile, ThePlaintextHoldsAllSevenKeysAndAnEmptyTextStaysEmpty) {
  SyncSecrets secrets = webdav_secrets("pw");
  secrets.dropbox_token = SecretString("");
  const std::string expected =
      R"({"webdav_password":"pw","dropbox_token":"","dropbox_refresh_token":null,"onedrive_token":null,)"
      R"("onedrive_refresh_token":null,"s3_secret_key":null,"lan_token":null})";
  EXPECT_EQ(sync::sync_secrets_plaintext(secrets).view(), expected);

  ASSERT_TRUE(sync::persist_sync_secrets(vault(), keys, secrets));
  EXPECT_EQ(opened_plaintext(secrets_file(), keys), expected);
  // The blob's compact form, in its key order.
  EXPECT_TRUE(safecore::test::read_text(secrets_file()).starts_with(R"({"version":3,"wrapped_item_key":{)"));
}

TEST_F(SyncSecretsFile, ThePlaintextReadsInAnyOrderSkippingUnknownKeys) {
  auto read = sync::parse_sync_secrets_plaintext(R"({"lan_token":"t","extra":[1,{}],"webdav_password":null})");
  ASSERT_TRUE(read);
  SyncSecrets expected;
  expected.lan_token = SecretString("t");
  EXPECT_EQ(*read, expected);
  EXPECT_FALSE(sync::parse_sync_secrets_plaintext(R"({"lan_token":"a","lan_token":"b"})"));
}

TEST_F(SyncSecretsFile, PersistingNothingDeletesTheFile) {
  SyncSecrets empties;
  empties.dropbox_token = SecretString("");
  empties.s3_secret_key = SecretString("");
  ASSERT_TRUE(sync::persist_sync_secrets(vault(), keys, empties));  // no file: nothing to do
  EXPECT_FALSE(sync_api_support::exists(secrets_file()));
  ASSERT_TRUE(sync::persist_sync_secrets(vault(), keys, webdav_secrets("pw")));
  ASSERT_TRUE(sync_api_support::exists(secrets_file()));
  ASSERT_TRUE(sync::persist_sync_secrets(vault(), keys, empties));
  EXPECT_FALSE(sync_api_support::exists(secrets_file()));
}

TEST_F(SyncSecretsFile, TheFileIsReplacedWholeNotTruncatedInPlace) {
  ASSERT_TRUE(sync::persist_sync_secrets(vault(), keys, webdav_secrets("first")));
  std::filesystem::create_hard_link(secrets_file(), dir / "old-link");
  ASSERT_TRUE(sync::persist_sync_secrets(vault(), keys, webdav_secrets("second")));
  // The old file was never opened for writing: a crash mid-write leaves one of the two whole.
  EXPECT_EQ(sync::parse_sync_secrets_plaintext(opened_plaintext(dir / "old-link", keys)), webdav_secrets("first"));
  EXPECT_EQ(sync::parse_sync_secrets_plaintext(opened_plaintext(secrets_file(), keys)), webdav_secrets("second"));
}

TEST_F(SyncSecretsFile, WithoutAFileTheEmptyValueIsCachedAndServedFromTheCache) {
  EXPECT_EQ(load(), SyncSecrets{});
  ASSERT_EQ(cached(), SyncSecrets{});
  // The disk is not read again.
  ASSERT_TRUE(sync::persist_sync_secrets(vault(), keys, webdav_secrets("pw")));
  EXPECT_EQ(load(), SyncSecrets{});
}

TEST_F(SyncSecretsFile, AFileOpensUnderItsVaultsSessionOnly) {
  safecore::test::LogCapture log;
  const auto other_keys = add_locked_vault("v_locked");
  ASSERT_TRUE(sync::persist_sync_secrets(vault("v_locked"), other_keys, webdav_secrets("locked pw")));

  // Locked: empty, logged, not cached.
  EXPECT_EQ(load("v_locked"), SyncSecrets{});
  EXPECT_TRUE(
      log.contains("[Orbalen] sync secrets decrypt failed (vault is locked" + std::string(decrypt_failed_tail)));
  EXPECT_FALSE(cached("v_locked"));

  // A file copied from another vault: the vault id is bound in.
  std::filesystem::copy_file(secrets_file("v_locked"), secrets_file());
  EXPECT_EQ(load(), SyncSecrets{});
  EXPECT_TRUE(log.contains("[Orbalen] sync secrets decrypt failed (invalid master password or secret key" +
                           std::string(decrypt_failed_tail)));
  EXPECT_FALSE(cached());

  // Unlocked: the next load opens it.
  auto manager = safecore::session::vault_folder_handle(vault("v_locked"));
  ASSERT_TRUE(state.insert_session("v_locked", safecore::session::Session{std::move(*manager), other_keys.clone()}));
  EXPECT_EQ(load("v_locked"), webdav_secrets("locked pw"));
  EXPECT_EQ(cached("v_locked"), webdav_secrets("locked pw"));
}

TEST_F(SyncSecretsFile, AFileThatIsNoBlobReadsEmptyWithoutALogLine) {
  safecore::test::LogCapture log;
  safecore::test::write_text(secrets_file(), "not json");
  EXPECT_EQ(load(), SyncSecrets{});
  EXPECT_FALSE(cached());
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(SyncSecretsFile, AnUpdateBeforeAnyLoadKeepsTheOtherProvidersSecrets) {
  ASSERT_TRUE(sync::persist_sync_secrets(vault(), keys, webdav_secrets("pw")));
  ASSERT_TRUE(
      sync::update_sync_secrets(state, "default", [](SyncSecrets& s) { s.s3_secret_key = SecretString("s3 key"); }));
  SyncSecrets both = webdav_secrets("pw");
  both.s3_secret_key = SecretString("s3 key");
  EXPECT_EQ(cached(), both);
  EXPECT_EQ(sync::parse_sync_secrets_plaintext(opened_plaintext(secrets_file(), keys)), both);
}

TEST_F(SyncSecretsFile, AFailedPersistIsLoggedAndTheCacheKeepsTheChange) {
  safecore::test::LogCapture log;
  add_locked_vault("v_locked");
  ASSERT_TRUE(sync::update_sync_secrets(state, "v_locked", [](SyncSecrets& s) { s.lan_token = SecretString("t"); }));
  EXPECT_TRUE(log.contains("[Orbalen] persist sync secrets failed: vault is locked"));
  EXPECT_FALSE(sync_api_support::exists(secrets_file("v_locked")));
  SyncSecrets expected;
  expected.lan_token = SecretString("t");
  EXPECT_EQ(cached("v_locked"), expected);
}

TEST_F(SyncSecretsFile, LockingEmptiesTheWholeCacheAndDisableSyncOnlyItsVault) {
  add_unlocked_vault("v_other");
  ASSERT_TRUE(sync::update_sync_secrets(state, "default", [](SyncSecrets& s) { s = webdav_secrets("a"); }));
  ASSERT_TRUE(sync::update_sync_secrets(state, "v_other", [](SyncSecrets& s) { s = webdav_secrets("b"); }));

  ASSERT_TRUE(sync::disable_sync(state, std::string("v_other")));
  EXPECT_FALSE(cached("v_other"));
  EXPECT_FALSE(sync_api_support::exists(secrets_file("v_other")));
  EXPECT_EQ(cached(), webdav_secrets("a"));

  ASSERT_TRUE(sync::update_sync_secrets(state, "v_other", [](SyncSecrets& s) { s = webdav_secrets("c"); }));
  lock_everything();
  EXPECT_FALSE(cached());
  EXPECT_FALSE(cached("v_other"));
  EXPECT_TRUE(sync_api_support::exists(secrets_file()));  // sealed, kept for the next unlock
}

TEST_F(SyncSecretsFile, AChangeBoundToAnUnlockDoesNothingAfterALock) {
  ASSERT_TRUE(sync::persist_sync_secrets(vault(), keys, webdav_secrets("pw")));
  const std::uint64_t period = sync::sync_secrets_cache().unlock_period().value();
  const auto set_token = [](SyncSecrets& s) { s.dropbox_token = SecretString("refreshed"); };

  ASSERT_TRUE(sync::update_sync_secrets(state, "default", set_token, period));
  EXPECT_EQ(cached()->dropbox_token, SecretString("refreshed"));

  lock_everything();
  // Even with the vault unlocked again, a change of the earlier unlock is dropped.
  add_unlocked_vault("v_again");
  ASSERT_TRUE(sync::update_sync_secrets(state, "v_again", set_token, period));
  EXPECT_FALSE(cached("v_again"));
  EXPECT_FALSE(sync_api_support::exists(secrets_file("v_again")));
}

}  // namespace sync_secrets_test
