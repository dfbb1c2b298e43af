// The provider configuration calls: their checks in order, what they store,
// and that a locked target vault gets nothing written.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "safecore/api/sync/configure.hpp"
#include "safecore/api/sync/sync_config.hpp"
#include "safecore/api/sync/sync_secrets.hpp"
#include "safecore/tests/result_support.hpp"
#include "safecore/tests/sync_api_support.hpp"

namespace sync_configure_test {

namespace sync = safecore::api::sync;
using base::SecretString;
using safecore::CoreResult;
using safecore::FfiError;

// Thirty-two hex pairs, the 32 bytes of a SHA-256 digest, in mixed case and joined by colons. This
// form must be accepted.
constexpr std::string_view pin =
    "AB:CD:EF:01:23:45:67:89:ab:cd:ef:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:ab:cd:ef:01:23:45:67:89";

// Wraps the configure functions, whose parameters differ, in one callable type so that a test can
// run them from a table. The helpers capture their arguments by copy, so a Call can be run more
// than once, and the state and target vault are supplied only when it runs.
class Configure : public sync_api_support::SyncVaultTest {
 protected:
  using Call = std::function<CoreResult<void>(safecore::session::CoreState&, sync::ConfigureTarget)>;

  static Call webdav(std::string url, std::string user = "anna", std::optional<std::string> cert = std::nullopt) {
    return [=](auto& s, auto t) {
      return sync::configure_webdav(s, {url, user, SecretString("pw"), cert}, std::move(t));
    };
  }
  static Call s3(std::string bucket, std::string region, std::string key, std::string secret,
                 std::optional<std::string> endpoint = std::nullopt) {
    return [=](auto& s, auto t) {
      return sync::configure_s3(s, {bucket, region, key, SecretString(secret), endpoint}, std::move(t));
    };
  }
  static Call dropbox(std::string token) {
    return [=](auto& s, auto t) {
      return sync::configure_dropbox_tokens(s, {SecretString(token), std::nullopt}, std::nullopt, std::move(t));
    };
  }
  static Call onedrive(std::string token) {
    return [=](auto& s, auto t) {
      return sync::configure_onedrive_tokens(s, {SecretString(token), std::nullopt}, std::move(t));
    };
  }
  Call local(std::string path) {
    return [=](auto& s, auto t) { return sync::configure_local_folder(s, path, std::move(t)); };
  }
  Call icloud(std::string path) {
    return [=](auto& s, auto t) { return sync::configure_icloud_folder(s, path, std::move(t)); };
  }

  // Both value() calls throw when the read fails or the file is missing, so a test cannot go on
  // with an empty config by mistake.
  sync::SyncConfig stored(std::string_view id = "default") {
    return sync::read_sync_config(vault(id) / "sync.config.json").value().value();
  }
  // Asks the secrets cache and not the sealed file; tests that care about the file check it
  // separately. It throws if the vault has no entry.
  sync::SyncSecrets cached(std::string_view id = "default") {
    return sync::sync_secrets_cache().find(id).value().value();
  }
};

TEST_F(Configure, EachCallsChecksInTheirOrder) {
  safecore::test::write_text(dir / "a file", "x");
  const std::string file = (dir / "a file").string();
  struct Case {
    Call call;
    std::string text;
  };
  const Case cases[] = {
      {webdav(" ", ""), "server_url is empty"},
      {webdav(" https://dav.example/", ""), "server_url must start with http:// or https://"},
      {webdav("HTTPS://dav.example/", ""), "server_url must start with http:// or https://"},
      {webdav("https://anna:pw@dav.example/", ""), "server_url must not contain a user name or password"},
      {webdav("http://dav.example/", ""), "server_url must use https:// (http:// only for this computer)"},
      {webdav("https://dav.example/", " "), "username is empty"},
      {webdav("https://dav.example/", "anna", "abc"), "cert_sha256 is not a SHA-256 fingerprint"},
      {webdav("https://dav.example/", "anna", std::string(pin) + "00"), "cert_sha256 is not a SHA-256 fingerprint"},
      {s3(" ", "", "", ""), "s3 bucket is empty"},
      {s3("b", "\t", "", ""), "s3 region is empty"},
      {s3("b", "r", " ", ""), "s3 access key is empty"},
      {s3("b", "r", "k", ""), "s3 secret key is empty"},
      {s3("b", "r", "k", "s", " https://minio"), "s3 endpoint must start with http:// or https://"},
      {s3("b", "r", "k", "s", "ftp://minio"), "s3 endpoint must start with http:// or https://"},
      {dropbox(" \n"), "dropbox token is empty"},
      {onedrive(""), "onedrive token is empty"},
      {local("\u3000"), "folder_path is empty"},
      {local(file), "folder_path is not a directory"},
      {icloud(""), "container_path is empty"},
      {icloud(file), "container_path is not a directory"},
  };
  for (const Case& c : cases) {
    // The empty target means the active vault, which is unlocked here, so nothing but the input
    // can cause the refusal.
    auto result = c.call(state, {});
    EXPECT_EQ(safecore::test::error_of(result), FfiError(FfiError::InvalidInput{c.text})) << c.text;
  }
  // Checked once after all the rows: not one of the refused calls may have left a file behind.
  EXPECT_FALSE(sync_api_support::exists(vault() / "sync.config.json"));
  EXPECT_FALSE(sync_api_support::exists(vault() / "sync.secrets.enc"));
}

TEST_F(Configure, ALockedTargetIsRefusedAfterTheChecksWithNothingWritten) {
  add_locked_vault("v_locked");
  // Neither level exists, so a folder made too early would show up in the last check of this test.
  const std::string folder = (dir / "not made" / "deep").string();
  const Call calls[] = {webdav("https://dav.example/"),
                        s3("b", "r", "k", " "),
                        dropbox("t"),
                        onedrive("t"),
                        local(folder),
                        icloud(folder)};
  for (const Call& call : calls) {
    // By id, although the active vault is unlocked; and the active vault once it is locked.
    EXPECT_EQ(safecore::test::error_of(call(state, {std::nullopt, "v_locked"})), FfiError(FfiError::NotUnlocked{}));
    ASSERT_TRUE(state.set_active_vault_id("v_locked"));
    EXPECT_EQ(safecore::test::error_of(call(state, {})), FfiError(FfiError::NotUnlocked{}));
    // Switched back so that the next call by id again runs with an unlocked vault active.
    ASSERT_TRUE(state.set_active_vault_id("default"));
  }
  for (const char* name : {"sync.config.json", "sync.secrets.enc", "device_id"})
    EXPECT_FALSE(sync_api_support::exists(vault("v_locked") / name)) << name;
  EXPECT_FALSE(sync::sync_secrets_cache().find("v_locked").value());
  EXPECT_FALSE(sync_api_support::exists(dir / "not made")) << "the folder is made only for an unlocked vault";
}

TEST_F(Configure, WebDavStoresTheUrlWithOneSlashAndBlankOptionsAsNull) {
  // Three trailing slashes become one, the blank fingerprint becomes null, and the empty target
  // options give the policy "lww".
  ASSERT_TRUE(sync::configure_webdav(state, {"https://dav.example/vault///", "anna", SecretString("pw"), " "}, {}));
  auto config = stored();
  EXPECT_EQ(config.provider, "webdav");
  EXPECT_EQ(config.conflict_policy, "lww");
  EXPECT_EQ(config.webdav_url, "https://dav.example/vault/");
  EXPECT_EQ(config.webdav_username, "anna");
  EXPECT_EQ(config.webdav_cert_sha256, std::nullopt);
  EXPECT_EQ(cached().webdav_password, SecretString("pw"));
  EXPECT_TRUE(sync_api_support::exists(vault() / "device_id"));
  EXPECT_TRUE(sync_api_support::exists(vault() / "sync.secrets.enc"));

  ASSERT_TRUE(sync::configure_webdav(state, {"http://127.0.0.1:8080/dav", "anna", std::nullopt, std::string(pin)},
                                     {"manual", std::nullopt}));
  config = stored();
  EXPECT_EQ(config.webdav_url, "http://127.0.0.1:8080/dav/");
  EXPECT_EQ(config.webdav_cert_sha256, std::string(pin));  // stored as given
  EXPECT_EQ(config.conflict_policy, "manual");
  EXPECT_EQ(cached().webdav_password, std::nullopt) << "no password clears the stored one";
  // The password was the only secret this vault had, so once it is cleared the sealed file goes
  // too.
  EXPECT_FALSE(sync_api_support::exists(vault() / "sync.secrets.enc"));
}

TEST_F(Configure, S3AndTheOAuthProvidersStoreTheirFieldsAndKeepOtherSecrets) {
  // Blank input is treated by field: an endpoint of white space is stored as null, but a secret
  // key of three spaces is kept exactly as given.
  ASSERT_TRUE(sync::configure_s3(state, {"b", "eu", "AKIA", SecretString("   "), std::string(" \t")}, {}));
  auto config = stored();
  EXPECT_EQ(config.provider, "s3");
  EXPECT_EQ(config.s3_endpoint, std::nullopt);
  EXPECT_EQ(cached().s3_secret_key, SecretString("   "));

  // The empty refresh token is stored as null, while the empty app folder stays an empty string.
  ASSERT_TRUE(sync::configure_dropbox_tokens(state, {SecretString("at"), SecretString("")}, std::string(""), {}));
  config = stored();
  EXPECT_EQ(config.provider, "dropbox");
  EXPECT_EQ(config.dropbox_app_folder, std::string(""));
  // The config is replaced as a whole, so the S3 fields are gone. Secrets are merged instead,
  // which is why the S3 key is still there below.
  EXPECT_EQ(config.s3_bucket, std::nullopt);
  EXPECT_EQ(cached().dropbox_token, SecretString("at"));
  EXPECT_EQ(cached().dropbox_refresh_token, std::nullopt);
  EXPECT_EQ(cached().s3_secret_key, SecretString("   ")) << "the other provider's secret stays";

  ASSERT_TRUE(sync::configure_onedrive_tokens(state, {SecretString("ot"), SecretString("rt")}, {}));
  EXPECT_EQ(stored().provider, "onedrive");
  EXPECT_EQ(cached().onedrive_refresh_token, SecretString("rt"));
  // The dropbox token outlives the switch to onedrive in the same way.
  EXPECT_EQ(cached().dropbox_token, SecretString("at"));
}

TEST_F(Configure, AFolderIsCreatedWithItsParentsAndAnotherVaultCanBeConfiguredById) {
  add_unlocked_vault("v_second");
  const std::string folder = (dir / "Sync" / "Orbalen").string();
  // The active vault is still "default". The id in the target must win, and the default vault must
  // get no config.
  ASSERT_TRUE(sync::configure_local_folder(state, folder, {std::nullopt, "v_second"}));
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_EQ(stored("v_second").folder_path, folder);
  EXPECT_EQ(stored("v_second").provider, "local_folder");
  EXPECT_FALSE(sync_api_support::exists(vault() / "sync.config.json"));
  // Reconfigured elsewhere: the old target's local state goes.
  safecore::test::write_text(vault("v_second") / "sync.health.json", "{}");
  // The folder is the same as before and only the provider differs, which is enough to count as a
  // new target.
  ASSERT_TRUE(sync::configure_icloud_folder(state, folder, {std::nullopt, "v_second"}));
  EXPECT_EQ(stored("v_second").provider, "icloud");
  EXPECT_FALSE(sync_api_support::exists(vault("v_second") / "sync.health.json"));
}

}  // namespace sync_configure_test
