// open_remote_store: every provider's checks, the stores it builds, and the
// refresh hooks that seal renewed OAuth tokens for the unlock they began in.
#include <gtest/gtest.h>

#include <string>

#include "base/json/codec.hpp"
#include "crypto_core/item.hpp"
#include "safecore/api/sync/remote_store_factory.hpp"
#include "safecore/api/sync/retrying_store.hpp"
#include "safecore/dropbox/dropbox_store.hpp"
#include "safecore/lan_sync/client/lan_client_store.hpp"
#include "safecore/onedrive/onedrive_store.hpp"
#include "safecore/s3/s3_store.hpp"
#include "safecore/session/pseudo_item_ids.hpp"
#include "safecore/tests/sync_api_support.hpp"
#include "safecore/webdav/webdav_store.hpp"
#include "sync_core/local_folder_store.hpp"
#include "vault_core/records/key_records.hpp"

namespace remote_store_factory_test {

namespace sync = safecore::api::sync;
using base::SecretString;
using safecore::FfiError;
using sync::SyncConfig;
using sync::SyncSecrets;

// The store the factory's retrying store wraps.
sync_core::RemoteStore* bare(const sync::RemoteStorePtr& store) {
  // The reference form of dynamic_cast throws std::bad_cast if the factory hands back a store
  // without the retry wrapper. The result is borrowed from the wrapper, so the RemoteStorePtr must
  // outlive the pointer.
  return &dynamic_cast<sync::RetryingStore&>(*store).retried();
}

// Leaves the provider's own fields unset, so a test adds just what it needs. The name goes in
// exactly as given, which lets the table try "" and "Dropbox".
SyncConfig config_of(std::string provider) {
  SyncConfig config;
  config.provider = std::move(provider);
  config.conflict_policy = "lww";
  return config;
}

// Takes the configuration by value: the change lands on a copy, and a complete base such as s3
// stays complete for the next case.
SyncConfig with(SyncConfig config, const std::function<void(SyncConfig&)>& change) {
  change(config);
  return config;
}

// Whatever the change does not touch keeps its default, so a case can hold one token and lack the
// rest.
SyncSecrets secrets_with(const std::function<void(SyncSecrets&)>& change) {
  SyncSecrets secrets;
  change(secrets);
  return secrets;
}

class RemoteStoreFactory : public sync_api_support::SyncVaultTest {
 protected:
  // The vault id passed here must stay the one cached() looks up; otherwise the hook tests would
  // look in the wrong cache slot.
  std::expected<sync::RemoteStorePtr, FfiError> open(const SyncConfig& config, const SyncSecrets& secrets) {
    return sync::open_remote_store(state, config, secrets, "default");
  }
  // The value() call unwraps the lookup and throws if the lookup itself failed, so nullopt means
  // only that the cache holds nothing for this vault.
  std::optional<SyncSecrets> cached() { return sync::sync_secrets_cache().find("default").value(); }
  // Reads back what is on disk, independently of the cache: JSON to blob, blob opened under the
  // item id reserved for sync secrets, plaintext to SyncSecrets. It uses the fixture's own keys,
  // so it still works after lock_everything. Only a missing file gives nullopt; a damaged blob or
  // a wrong key throws at value().
  std::optional<SyncSecrets> sealed() {
    if (!sync_api_support::exists(vault() / "sync.secrets.enc")) return std::nullopt;
    auto blob =
        base::json::read<crypto_core::EncryptedItemBlob>(sync_api_support::file_text(vault() / "sync.secrets.enc"));
    auto plain = crypto_core::open_item(blob.value(), safecore::session::sync_secrets_item_id, keys);
    return sync::parse_sync_secrets_plaintext(std::string(plain.value().begin(), plain.value().end()));
  }
};

// Several cases lack both a setting and the secret, and they fix the order of the checks: s3
// without a bucket and without a secret key reports the bucket, and webdav without a url and
// password reports the url. Moving the credentials check to the front would change these texts.
TEST_F(RemoteStoreFactory, EveryProvidersChecksAndTexts) {
  // No endpoint is set, and the case that uses this base unchanged fails on the secret key alone,
  // so the endpoint is optional.
  const SyncConfig s3 = with(config_of("s3"), [](SyncConfig& c) {
    c.s3_bucket = "b";
    c.s3_region = "eu";
    c.s3_access_key = "k";
  });
  // Port 0 counts as given: the case without a token keeps it and still gets as far as the
  // credentials error. Only an unset port is "missing".
  const SyncConfig lan = with(config_of("lan"), [](SyncConfig& c) {
    c.lan_host = "192.168.1.2";
    c.lan_port = 0;
    c.lan_cert_der_b64 = "";  // valid Base64 of no bytes
  });
  const SyncConfig webdav = with(config_of("webdav"), [](SyncConfig& c) {
    c.webdav_url = "https://dav.example/";
    c.webdav_username = "anna";
  });
  // Present in the cases about LAN fields, so that the field named in the error is the only thing
  // wrong there.
  const auto lan_token = secrets_with([](SyncSecrets& s) { s.lan_token = SecretString("t"); });
  // The whole error is compared, kind and text, so rewording a message in the factory breaks the
  // matching row.
  struct Case {
    SyncConfig config;
    SyncSecrets secrets;
    FfiError expected;
  };
  const auto invalid = [](std::string text) { return FfiError(FfiError::InvalidInput{std::move(text)}); };
  // An empty secret is treated like an absent one, as the s3 and webdav rows with "" show. "AAE"
  // is refused because its padding is missing; "AAE=" is accepted in the next test. OneDrive needs
  // its access token even when a refresh token is there. Provider names match by exact case:
  // "Dropbox" is unsupported although its token is supplied.
  const Case cases[] = {
      {with(s3, [](SyncConfig& c) { c.s3_bucket.reset(); }), {}, invalid("s3 missing bucket")},
      {with(s3, [](SyncConfig& c) { c.s3_region.reset(); }), {}, invalid("s3 missing region")},
      {with(s3, [](SyncConfig& c) { c.s3_access_key.reset(); }), {}, invalid("s3 missing access key")},
      {s3, secrets_with([](SyncSecrets& s) { s.s3_secret_key = SecretString(""); }),
       invalid("sync_credentials_missing:S3")},
      {with(lan, [](SyncConfig& c) { c.lan_host.reset(); }), lan_token, invalid("lan missing host")},
      {with(lan, [](SyncConfig& c) { c.lan_port.reset(); }), lan_token, invalid("lan missing port")},
      {with(lan, [](SyncConfig& c) { c.lan_cert_der_b64.reset(); }), lan_token, invalid("lan missing cert")},
      {with(lan, [](SyncConfig& c) { c.lan_cert_der_b64 = "AAE"; }), lan_token, invalid("lan cert not base64")},
      {with(lan, [](SyncConfig& c) { c.lan_cert_der_b64 = "AA=="; }), {}, invalid("sync_credentials_missing:LAN")},
      {config_of("local_folder"), {}, invalid("local_folder missing path")},
      {config_of("icloud"), {}, invalid("icloud missing path")},
      {config_of("lan_share"), {}, invalid("lan_share missing path")},
      {with(webdav, [](SyncConfig& c) { c.webdav_url.reset(); }), {}, invalid("webdav missing url")},
      {with(webdav, [](SyncConfig& c) { c.webdav_username.reset(); }), {}, invalid("webdav missing username")},
      {webdav, secrets_with([](SyncSecrets& s) { s.webdav_password = SecretString(""); }),
       invalid("sync_credentials_missing:WebDAV")},
      {config_of("dropbox"), {}, invalid("sync_credentials_missing:Dropbox")},
      {config_of("onedrive"), secrets_with([](SyncSecrets& s) { s.onedrive_refresh_token = SecretString("r"); }),
       invalid("sync_credentials_missing:OneDrive")},
      {config_of("Dropbox"), secrets_with([](SyncSecrets& s) { s.dropbox_token = SecretString("t"); }),
       invalid("unsupported provider: Dropbox")},
      {config_of(""), {}, invalid("unsupported provider: ")},
  };
  for (const Case& c : cases) {
    auto store = open(c.config, c.secrets);
    // Must be an ASSERT: calling error() on a result that holds a store is undefined behaviour.
    // The expected error is printed to identify the row.
    ASSERT_FALSE(store) << c.expected.debug();
    EXPECT_EQ(store.error(), c.expected);
  }
}

// Casts each unwrapped store to its concrete type, then reads the accessors to see how the
// configured values were normalised on the way in.
TEST_F(RemoteStoreFactory, TheStoresBuilt) {
  // A LAN configuration (even one whose certificate is no bytes at all) builds the paired computer's store.
  const auto token = secrets_with([](SyncSecrets& s) { s.lan_token = SecretString("t"); });
  // Both strings are valid Base64, so a certificate's content is not judged when the store is
  // built, only its encoding.
  for (const std::string cert : {"", "AAE="}) {
    auto lan = open(with(config_of("lan"),
                         [&](SyncConfig& c) {
                           c.lan_host = "192.168.1.5";
                           c.lan_port = 53001;
                           c.lan_cert_der_b64 = cert;
                         }),
                    token);
    ASSERT_TRUE(lan) << lan.error().debug();
    auto* paired = dynamic_cast<safecore::lan_sync::client::LanClientStore*>(bare(*lan));
    ASSERT_NE(paired, nullptr);
    EXPECT_EQ(paired->base_url(), "https://192.168.1.5:53001");
  }

  // The icloud provider gets the plain local folder store, rooted at the configured path as it
  // stands.
  auto folder = open(with(config_of("icloud"), [&](SyncConfig& c) { c.folder_path = (dir / "f").string(); }), {});
  ASSERT_TRUE(folder);
  auto* local = dynamic_cast<sync_core::LocalFolderStore*>(bare(*folder));
  ASSERT_NE(local, nullptr);
  EXPECT_EQ(local->root(), dir / "f");

  const auto password = secrets_with([](SyncSecrets& s) { s.webdav_password = SecretString("pw"); });
  SyncConfig webdav = with(config_of("webdav"), [](SyncConfig& c) {
    // Trailing slashes are brought down to exactly one: "/a//" becomes "/a/". The S3 endpoint
    // further down is treated differently and loses all of them.
    c.webdav_url = "https://dav.example/a//";
    c.webdav_username = "anna";
    // An empty fingerprint means no pinning, the same as leaving it unset; it is not an invalid
    // fingerprint.
    c.webdav_cert_sha256 = "";
  });
  auto unpinned = open(webdav, password);
  ASSERT_TRUE(unpinned);
  auto* dav = dynamic_cast<safecore::webdav::WebDavStore*>(bare(*unpinned));
  ASSERT_NE(dav, nullptr);
  EXPECT_EQ(dav->base_url(), "https://dav.example/a/");
  EXPECT_FALSE(dav->pinned());
  // 64 hex digits make the 32 bytes of a SHA-256, so this one is accepted and the store reports
  // itself pinned.
  webdav.webdav_cert_sha256 = std::string(64, 'a');
  auto pinned = open(webdav, password);
  ASSERT_TRUE(pinned);
  EXPECT_TRUE(dynamic_cast<safecore::webdav::WebDavStore*>(bare(*pinned))->pinned());
  // A fingerprint that is no SHA-256 fails closed rather than falling back.
  webdav.webdav_cert_sha256 = "abc";
  EXPECT_TRUE(open(webdav, password).error().is<FfiError::InvalidInput>());

  // A single space is enough to pass as a secret key. Only the empty string counts as missing, so
  // secrets are not trimmed before the check, whereas a blank endpoint below is.
  const auto secret = secrets_with([](SyncSecrets& s) { s.s3_secret_key = SecretString(" "); });
  // Opens a fresh store for each endpoint, with all the other s3 settings held the same, so a
  // difference in the result comes from the endpoint alone.
  const auto endpoint_of = [&](std::optional<std::string> endpoint) {
    auto store = open(with(config_of("s3"),
                           [&](SyncConfig& c) {
                             c.s3_bucket = "b";
                             c.s3_region = "eu-central-1";
                             c.s3_access_key = "k";
                             c.s3_endpoint = endpoint;
                           }),
                      secret);
    return dynamic_cast<safecore::s3::S3Store&>(*bare(*store)).endpoint();
  };
  // Without an endpoint the region is put into the AWS host name. Three spaces give the same
  // result as no endpoint, and a custom endpoint is kept with its port but without its trailing
  // slashes.
  EXPECT_EQ(endpoint_of(std::nullopt), "https://s3.eu-central-1.amazonaws.com");
  EXPECT_EQ(endpoint_of("   "), "https://s3.eu-central-1.amazonaws.com");
  EXPECT_EQ(endpoint_of("https://minio.local:9000///"), "https://minio.local:9000");
}

// The variable has to be set before open, because the key the store carries is the one found while
// it was built. An empty variable is passed on as an empty key and is not replaced by another
// value.
TEST_F(RemoteStoreFactory, DropboxTakesTheAppKeyFromTheEnvironmentEvenWhenEmpty) {
  const auto token = secrets_with([](SyncSecrets& s) {
    s.dropbox_token = SecretString("at");
    s.dropbox_refresh_token = SecretString("");
  });
  // The surrounding spaces and the closing slash are dropped and a leading slash is added, so "
  // Vaults/ " gives the root "/Vaults".
  const SyncConfig config = with(config_of("dropbox"), [](SyncConfig& c) { c.dropbox_app_folder = " Vaults/ "; });
  {
    // The inner block ends this setting before the second ScopedEnv begins, so the two never
    // overlap.
    safecore::test::ScopedEnv key("DROPBOX_APP_KEY", "");
    auto store = open(config, token);
    auto& dropbox = dynamic_cast<safecore::dropbox::DropboxStore&>(*bare(*store));
    EXPECT_EQ(dropbox.app_key, "");
    // An empty refresh token becomes no refresh token, although the access token beside it is
    // kept.
    EXPECT_EQ(dropbox.refresh_token, std::nullopt);
    EXPECT_EQ(dropbox.root(), "/Vaults");
    EXPECT_EQ(dropbox.current_token(), SecretString("at"));
  }
  safecore::test::ScopedEnv key("DROPBOX_APP_KEY", "k1k2k3k4k5k6k7a");
  auto store = open(config, secrets_with([](SyncSecrets& s) {
                      s.dropbox_token = SecretString("at");
                      s.dropbox_refresh_token = SecretString("rt");
                    }));
  auto& dropbox = dynamic_cast<safecore::dropbox::DropboxStore&>(*bare(*store));
  EXPECT_EQ(dropbox.app_key, "k1k2k3k4k5k6k7a");
  EXPECT_EQ(dropbox.refresh_token, SecretString("rt"));
}

// Calls the hook directly, as a store would after a renewal, at three moments: while unlocked,
// after the lock, and after a new unlock. Only the first may change anything.
TEST_F(RemoteStoreFactory, ARefreshedDropboxTokenIsSealedUntilTheVaultIsLocked) {
  const auto stored = secrets_with([](SyncSecrets& s) {
    s.dropbox_token = SecretString("old");
    s.dropbox_refresh_token = SecretString("rt");
    s.webdav_password = SecretString("pw");
  });
  // Seals the full set first, so that the later comparison covers merging: the renewed access
  // token must replace "old" while the refresh token and the password of another provider survive.
  ASSERT_TRUE(sync::persist_sync_secrets(vault(), keys, stored));
  auto store = open(config_of("dropbox"), stored);
  // The reference points into the store, which has to stay alive through the lock and the second
  // unlock for the hook to be called again.
  auto& dropbox = dynamic_cast<safecore::dropbox::DropboxStore&>(*bare(*store));
  ASSERT_TRUE(dropbox.on_token_refreshed);

  (*dropbox.on_token_refreshed)(SecretString("new"));
  SyncSecrets expected = stored;
  expected.dropbox_token = SecretString("new");
  EXPECT_EQ(cached(), expected);
  EXPECT_EQ(sealed(), expected);

  // A renewal that finishes after the lock must leave no secret in the cache and must not rewrite
  // the sealed file, which still holds "new".
  lock_everything();
  (*dropbox.on_token_refreshed)(SecretString("after lock"));
  EXPECT_EQ(cached(), std::nullopt);
  EXPECT_EQ(sealed(), expected);
  // Nor once the vault is open again: that token belongs to an earlier unlock.
  auto manager = safecore::session::vault_folder_handle(vault());
  // The new session has the same vault id and a clone of the same keys, so neither can tell the
  // two unlocks apart. The hook has to remember the unlock it began in.
  ASSERT_TRUE(state.insert_session("default", safecore::session::Session{std::move(*manager), keys.clone()}));
  (*dropbox.on_token_refreshed)(SecretString("after unlock"));
  EXPECT_EQ(cached(), std::nullopt);
  EXPECT_EQ(sealed(), expected);
}

// OneDrive's hook receives both tokens at once, and both are replaced: "old" and "rt" become "new"
// and "rt2". Keeping the earlier refresh token would fail the comparison.
TEST_F(RemoteStoreFactory, OneDriveGetsItsRefreshTokenAndSealsEachRenewedPair) {
  const auto stored = secrets_with([](SyncSecrets& s) {
    s.onedrive_token = SecretString("old");
    s.onedrive_refresh_token = SecretString("rt");
  });
  ASSERT_TRUE(sync::persist_sync_secrets(vault(), keys, stored));
  auto store = open(config_of("onedrive"), stored);
  auto& onedrive = dynamic_cast<safecore::onedrive::OneDriveStore&>(*bare(*store));
  EXPECT_EQ(onedrive.tokens().refresh_token, SecretString("rt"));
  ASSERT_TRUE(onedrive.on_tokens_refreshed);

  (*onedrive.on_tokens_refreshed)({SecretString("new"), SecretString("rt2")});
  SyncSecrets expected = stored;
  expected.onedrive_token = SecretString("new");
  expected.onedrive_refresh_token = SecretString("rt2");
  EXPECT_EQ(cached(), expected);
  EXPECT_EQ(sealed(), expected);

  // The late call carries no refresh token. Neither its access token nor that gap may reach the
  // cache or the file, so the sealed pair stays "new" and "rt2".
  lock_everything();
  (*onedrive.on_tokens_refreshed)({SecretString("after lock"), std::nullopt});
  EXPECT_EQ(cached(), std::nullopt);
  EXPECT_EQ(sealed(), expected);
}

}  // namespace remote_store_factory_test
