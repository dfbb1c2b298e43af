// The sharing identity on the core's own test account: turning sharing on,
// reading, rotating and publishing it, its fingerprint against b3sum, the
// move from an older folder, and keeping it the same on two computers.
#include "safecore/api/shared_vault/identity.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>

#include "base/encoding.hpp"
#include "safecore/account_store/files.hpp"
#include "safecore/api/rotation/identity_secret.hpp"
#include "safecore/api/shared_vault/local_files.hpp"
#include "safecore/api/shared_vault/pins.hpp"
#include "safecore/api/shared_vault/storage.hpp"
#include "safecore/api/sync/configure.hpp"
#include "safecore/api/sync/round.hpp"
#include "safecore/api/sync/sync_config.hpp"
#include "safecore/tests/sync_device_support.hpp"
#include "sync_core/local_folder_store.hpp"
#include "vault_core/records/vault_doc.hpp"
#include "vault_core/shared_vault/member_list.hpp"

namespace shared_vault_identity_test {

namespace fs = std::filesystem;
namespace sv = vault_core::shared_vault;
namespace api = safecore::api::shared_vault;
using safecore::FfiError;
using sync_device_support::Device;
// Used by every call here that is meant to pass the password check; the refusal test hands in
// another text to get InvalidCredentials.
constexpr std::string_view password = safecore::test::test_password;

std::string describe(const safecore::CoreFailure& failure) { return failure.describe(); }
// Dereferences the result unchecked, so it may only be given a failure that carries an FfiError.
// Check that the call failed before reading its error.
FfiError ffi(const safecore::CoreFailure& failure) { return *failure.ffi_error(); }

// symlink_status does not follow links, so a dangling link still counts as present. The error_code
// overload makes a missing or unreadable path come back as false instead of throwing out of the
// test.
bool path_exists(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

// The fingerprint b3sum gives for the two keys, X25519 first.
std::string b3sum_fingerprint(const std::string& x25519_b64, const std::string& ed25519_b64, const fs::path& scratch) {
  // Both texts must decode, since value() throws otherwise; each is then written below as 32 raw
  // bytes.
  const auto x = sv::decode_key_text(x25519_b64).value();
  const auto e = sv::decode_key_text(ed25519_b64).value();
  {
    // The inner block closes the stream, so all 64 bytes are on disk before b3sum opens the file.
    // The order of the two writes matters: swapped keys give another hash.
    std::ofstream out(scratch, std::ios::binary);
    out.write(reinterpret_cast<const char*>(x.data()), 32);
    out.write(reinterpret_cast<const char*>(e.data()), 32);
  }
  // With --raw the output is the hash bytes themselves, and -l 16 cuts it to 16 bytes, so the loop
  // below must not treat it as text.
  const std::string raw = safecore::test::run_command("b3sum --raw -l 16 " + scratch.string());
  std::string hex;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // A space goes before every second byte except the first: bytes 1a 2b 3c become "1A2B 3C".
    // Sixteen bytes give eight groups of four digits, 39 characters with the spaces.
    if (i > 0 && i % 2 == 0) hex += ' ';
    const std::uint8_t byte = static_cast<std::uint8_t>(raw[i]);
    for (char c : base::hex_encode(std::span(&byte, 1))) hex += static_cast<char>(std::toupper(c));
  }
  return hex;
}

// Each test gets a fresh temporary folder and account. env is declared first and so is destroyed
// last, after dir and account are gone.
class SharedIdentity : public ::testing::Test {
 protected:
  // The constructor body runs after the members are initialised, so dir and account already exist
  // when the variable is set.
  SharedIdentity() { env.emplace("ORBALEN_DATA_DIR", ""); }

  // The display name is always "Ann"; the sync test relies on that when it expects "Annie" to
  // lose. The password can be replaced so that a refusal can be provoked.
  safecore::CoreResult<api::IdentityInfo> enable(Device& device, std::string user = "ann@example.com",
                                                 std::string_view with = password) {
    return api::enable_sharing(device.state(), user, with, "Ann", std::nullopt);
  }
  // Writes the shared-storage configuration straight into the vault folder, so the next publishing
  // call finds it. A failed ASSERT in this helper only returns from the helper; the calling test
  // goes on.
  void connect_storage(Device& device, const fs::path& folder) {
    safecore::api::sync::SyncConfig config;
    config.provider = "local_folder";
    config.folder_path = folder.string();
    config.conflict_policy = "lww";
    fs::create_directories(folder);
    ASSERT_TRUE(safecore::api::sync::write_sync_config(device.vault() / api::shared_storage_file_name, config));
  }

  std::optional<safecore::test::ScopedEnv> env;
  safecore::test::TempDir dir;
  safecore::test::TestAccount account = safecore::test::make_account();
};

TEST_F(SharedIdentity, TurningSharingOnThenReadingAndRotating) {
  Device device(account);
  // The result has two layers: the outer one tells whether the call worked, the inner one whether
  // there is an identity. Having none is a success with an empty value, not an error.
  auto before = api::get_self_identity(device.state());
  ASSERT_TRUE(before) << describe(before.error());
  EXPECT_FALSE(*before);

  auto info = enable(device);
  ASSERT_TRUE(info) << describe(info.error());
  EXPECT_EQ(info->user_id, "ann@example.com");
  EXPECT_EQ(info->display_name, "Ann");
  // One's own identity carries no pin state; a fetched one does, as the publishing test shows with
  // "first_seen".
  EXPECT_FALSE(info->pin_state);
  // A key is 32 bytes, or 256 bits. Base64 without padding holds 6 bits a character, so 42
  // characters (252 bits) are too few and 43 are needed.
  EXPECT_EQ(info->x25519_public_key.size(), 43u);
  EXPECT_EQ(info->fingerprint, b3sum_fingerprint(info->x25519_public_key, info->ed25519_public_key, dir / "keys"));
  EXPECT_TRUE(path_exists(device.vault() / "identity.json"));
  EXPECT_TRUE(path_exists(device.vault() / "identity.secret.enc"));
  EXPECT_EQ(api::get_self_identity(device.state()).value(), info.value());

  // Turning sharing on twice must not make new keys, as others may already hold the first ones.
  // The unchanged fingerprint below shows that the refusal came before anything was replaced.
  auto again = enable(device);
  ASSERT_FALSE(again);
  EXPECT_EQ(ffi(again.error()), FfiError(FfiError::AlreadyExists{}));
  EXPECT_EQ(api::get_self_identity(device.state()).value()->fingerprint, info->fingerprint);

  const auto created = api::read_identity_doc(device.vault()).value()->created_at;
  // created_at is compared with a strict greater-than below, so the clock has to move between the
  // two writes.
  device.clock().advance(std::chrono::seconds(5));
  auto rotated = api::rotate_self_identity(device.state(), password);
  ASSERT_TRUE(rotated) << describe(rotated.error());
  EXPECT_EQ(rotated->user_id, info->user_id);
  EXPECT_EQ(rotated->display_name, info->display_name);
  EXPECT_NE(rotated->x25519_public_key, info->x25519_public_key);
  EXPECT_NE(rotated->ed25519_public_key, info->ed25519_public_key);
  EXPECT_NE(rotated->fingerprint, info->fingerprint);
  EXPECT_GT(api::read_identity_doc(device.vault()).value()->created_at, created);
  // Rotation replaces both the document and the sealed secret. Opening the secret and comparing
  // its public key with the reported one shows that the two files belong to the same new pair.
  auto unlocked = api::unlock_identity_with_password(device.state(), password);
  ASSERT_TRUE(unlocked);
  EXPECT_EQ(sv::key_text(unlocked->x25519_public), rotated->x25519_public_key);
}

TEST_F(SharedIdentity, RefusalsWriteNothing) {
  Device device(account);
  auto wrong = enable(device, "ann@example.com", "not the password");
  ASSERT_FALSE(wrong);
  EXPECT_EQ(ffi(wrong.error()), FfiError(FfiError::InvalidCredentials{}));
  // The id is a space, a tab and U+3000, the ideographic space, in UTF-8. The password is right
  // this time, so the refusal comes from the id alone, and blank covers more than ASCII spaces.
  auto blank = enable(device, " \t\xE3\x80\x80");
  ASSERT_FALSE(blank);
  EXPECT_EQ(ffi(blank.error()), FfiError(FfiError::InvalidInput{"user_id empty"}));
  // Looked at after both refusals, so neither a wrong password nor a blank id may leave half of
  // the pair behind.
  EXPECT_FALSE(path_exists(device.vault() / "identity.json"));
  EXPECT_FALSE(path_exists(device.vault() / "identity.secret.enc"));

  // With no identity, rotating and unlocking are both InvalidInput but with different texts. Code
  // that matches on the text must keep them apart.
  auto rotate = api::rotate_self_identity(device.state(), password);
  EXPECT_EQ(ffi(rotate.error()), FfiError(FfiError::InvalidInput{"identity not enabled"}));
  auto unlock = api::unlock_identity_with_password(device.state(), password);
  EXPECT_EQ(ffi(unlock.error()), FfiError(FfiError::InvalidInput{"shared_identity_missing"}));
  EXPECT_EQ(ffi(api::read_my_user_id(device.vault()).error()),
            FfiError(FfiError::InvalidInput{"shared_identity_missing"}));

  // Spaces around an id are kept: the UI trims.
  ASSERT_TRUE(enable(device, " ann@example.com "));
  EXPECT_EQ(api::read_my_user_id(device.vault()).value(), " ann@example.com ");
  // A locked vault that does hold an identity must give NotUnlocked. An empty success would read
  // as sharing never having been turned on.
  device.lock();
  EXPECT_EQ(ffi(api::get_self_identity(device.state()).error()), FfiError(FfiError::NotUnlocked{}));
}

TEST_F(SharedIdentity, PublishingBestEffortAndOnlyWhenBothKeysMatch) {
  Device device(account);
  {
    // Enabling also tries to publish. Without configured storage that is a normal state, so it
    // must neither fail the call nor leave a log line.
    safecore::test::LogCapture log;
    ASSERT_TRUE(enable(device));  // no shared storage: silently nothing
    EXPECT_TRUE(log.lines().empty());
  }
  // Storage is connected only after enabling, so what the reader fetches below can only have been
  // put there by the rotation.
  connect_storage(device, dir / "shared");
  device.clock().advance(std::chrono::seconds(1));
  auto rotated = api::rotate_self_identity(device.state(), password);
  ASSERT_TRUE(rotated);
  sync_core::LocalFolderStore shared(dir / "shared");
  // The reader has a folder of its own without any pins, which is why the identity comes back as
  // "first_seen".
  auto fetched = api::fetch_checked_identity(dir / "reader", shared, "ann@example.com", 1);
  ASSERT_TRUE(fetched) << fetched.error().debug();
  EXPECT_EQ(fetched->fingerprint, rotated->fingerprint);
  EXPECT_EQ(fetched->pin_state, "first_seen");

  // identity.json with another X25519 key is not published under this identity.
  auto identity = api::unlock_identity_with_password(device.state(), password).value();
  auto doc = *api::read_identity_doc(device.vault()).value();
  // Only the X25519 key is exchanged. The Ed25519 key still agrees with the unlocked identity, so
  // comparing that key alone would let this document through.
  doc.x25519_pk_b64 = sv::key_text(crypto_core::generate_identity().value().x25519_public);
  safecore::test::write_text(device.vault() / "identity.json", sv::pretty_text(doc));
  auto refused = api::publish_own_identity(device.vault(), shared, identity);
  EXPECT_EQ(refused.error(),
            FfiError(FfiError::Corrupted{"local identity.json ed25519_pk does not match loaded identity"}));
}

TEST_F(SharedIdentity, AnIdentityInAnOlderFolderMovesIntoTheHomeVault) {
  Device device(account);
  device.add_vault("v_00000000000000000000000000000001", account);
  const fs::path old_folder = device.vault("v_00000000000000000000000000000001");
  // An identity sealed under the other vault, with pins and a shared-vault folder beside it.
  auto identity = crypto_core::generate_identity().value();
  // Sealing needs the keys of that vault's own session, and for the same reason the move can't go
  // ahead while the vault is locked.
  auto sealed =
      device.state()
          .with_session("v_00000000000000000000000000000001",
                        [&](safecore::session::Session& s) -> std::expected<crypto_core::WrappedIdentity, FfiError> {
                          return crypto_core::seal_identity_secret(identity, s.keys).value();
                        })
          .value();
  const sv::IdentityDoc doc{1,
                            "ann@example.com",
                            std::nullopt,
                            sv::key_text(identity.signing_key.verifying_key().bytes()),
                            sv::key_text(identity.x25519_public),
                            7,
                            std::nullopt};
  // Writes the document and the secret together; the pins file and the shared-vault folder
  // complete what an older folder can hold.
  ASSERT_TRUE(api::write_identity_files(old_folder, doc, sealed));
  ASSERT_TRUE(api::write_identity_pins(old_folder, {}));
  fs::create_directories(old_folder / "shared_vaults" / "x");
  fs::create_directories(device.vault() / "shared_vaults");  // already here: the old one stays

  // Locked source: the move waits and the call goes on.
  auto taken = device.state().take_session("v_00000000000000000000000000000001");
  ASSERT_TRUE(taken && *taken);
  {
    safecore::test::LogCapture log;
    // Reading is what triggers the move. A deferred move is reported in the log only: the caller
    // gets a success without an identity, and the next read tries again.
    auto info = api::get_self_identity(device.state());
    ASSERT_TRUE(info);
    EXPECT_FALSE(*info);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0],
              "[Orbalen] shared identity migration from v_00000000000000000000000000000001 deferred: NotUnlocked");
  }
  // Both unlocked: moved.
  ASSERT_TRUE(device.state().insert_session("v_00000000000000000000000000000001", std::move(**taken)));
  safecore::test::LogCapture log;
  // The same read as before, now with both sessions present, carries out the move before it
  // answers.
  auto moved = api::get_self_identity(device.state());
  ASSERT_TRUE(moved) << describe(moved.error());
  ASSERT_TRUE(*moved);
  EXPECT_EQ((*moved)->ed25519_public_key, doc.ed25519_pk_b64);
  EXPECT_TRUE(log.contains("[Orbalen] shared identity moved from v_00000000000000000000000000000001 into default"));
  // The source must lose both files. Otherwise two folders would hold the same identity and a
  // later rotation would change only one of them.
  EXPECT_FALSE(path_exists(old_folder / "identity.secret.enc"));
  EXPECT_FALSE(path_exists(old_folder / "identity.json"));
  EXPECT_TRUE(path_exists(device.vault() / "identity_pins.json"));
  // The home vault already had a shared_vaults folder, so the old one is left where it is and its
  // contents survive.
  EXPECT_TRUE(path_exists(old_folder / "shared_vaults" / "x"));
  auto opened = api::unlock_identity_with_password(device.state(), password);
  ASSERT_TRUE(opened) << describe(opened.error());
  // Comparing the opened key, not just the document, shows that the secret itself arrived and
  // opens from the home vault.
  EXPECT_EQ(opened->x25519_public, identity.x25519_public);
}

TEST_F(SharedIdentity, ADocumentWithoutItsSecretIsReplacedAndASharedVaultIsNoSource) {
  Device device(account);
  device.add_vault("v_00000000000000000000000000000003", account);
  const fs::path shared = device.vault("v_00000000000000000000000000000003");
  // A shared vault's folder holding an identity is never where one is moved from.
  const auto stray = crypto_core::generate_identity().value();
  auto sealed =
      device.state()
          .with_session("v_00000000000000000000000000000003",
                        [&](safecore::session::Session& s) -> std::expected<crypto_core::WrappedIdentity, FfiError> {
                          return crypto_core::seal_identity_secret(stray, s.keys).value();
                        })
          .value();
  const sv::IdentityDoc old_doc{1,
                                "old@example.com",
                                std::nullopt,
                                sv::key_text(stray.signing_key.verifying_key().bytes()),
                                sv::key_text(stray.x25519_public),
                                3,
                                std::nullopt};
  ASSERT_TRUE(api::write_identity_files(shared, old_doc, sealed));
  // The marker's presence alone rules the folder out as a source, though "{}" names no shared
  // vault. Without it this complete pair in an unlocked vault could be moved like the one in the
  // test above.
  safecore::test::write_text(shared / "shared_vault.json", "{}");
  // "identity.json" alone: read as it is until sharing is turned on.
  safecore::test::write_text(device.vault() / "identity.json", sv::pretty_text(old_doc));
  safecore::test::LogCapture log;
  EXPECT_EQ(api::get_self_identity(device.state()).value()->user_id, "old@example.com");
  // A document without its secret does not count as an existing identity, so this succeeds instead
  // of giving AlreadyExists, and the lone document is overwritten.
  auto info = enable(device);
  ASSERT_TRUE(info) << describe(info.error());
  EXPECT_EQ(api::get_self_identity(device.state()).value()->user_id, "ann@example.com");
  EXPECT_TRUE(path_exists(shared / "identity.secret.enc"));
  // The empty log shows that the shared folder was passed over altogether: a move or a deferred
  // move would each have left a line.
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(SharedIdentity, WithoutAHomeVaultASharedCurrentVaultHoldsNoIdentity) {
  const fs::path data = dir / "orbalen";
  // Overrides the fixture's value for this test. Vaults are looked up in the "orbalen" folder
  // below this directory, hence the path in data.
  safecore::test::ScopedEnv here("ORBALEN_DATA_DIR", dir.path().c_str());
  safecore::session::CoreState state;
  (void)safecore::test::add_vault(data, "v_00000000000000000000000000000002", account);
  ASSERT_TRUE(state.set_active_vault_id("v_00000000000000000000000000000002"));
  // The data folder has no home vault, so the active vault stands in for it as long as it is not a
  // shared one.
  auto plain = api::resolve_identity_vault(state);
  ASSERT_TRUE(plain) << describe(plain.error());
  EXPECT_EQ(plain->folder, data / "v_00000000000000000000000000000002");
  // Adding an empty marker is the only change between the two calls, so it alone turns the same
  // vault from accepted to refused.
  safecore::test::write_text(data / "v_00000000000000000000000000000002" / "shared_vault.json", "");
  auto shared = api::resolve_identity_vault(state);
  ASSERT_FALSE(shared);
  EXPECT_EQ(ffi(shared.error()), FfiError(FfiError::InvalidInput{"shared_identity_missing"}));
}

// ---- the identity on the user's own sync storage

class IdentitySync : public SharedIdentity {
 protected:
  // Each call runs one identity sync for one device. Nothing is returned to check, so a failure
  // shows only in the log. All devices use the one store, so the order of calls decides who
  // uploads and who downloads.
  void sync(Device& device) {
    device.use();
    api::sync_identity(device.state(), "default", device.vault(), device.vault_uuid(), store);
  }
  // The storage keeps the pair in a folder named after the vault's UUID. Device b is built from a
  // and syncs to the same folder, so a's UUID finds uploads from either.
  std::string remote(std::string_view name) {
    return safecore::test::read_text(dir / "own" / (a.vault_uuid().to_string() + "/" + std::string(name)));
  }
  Device a{account};
  sync_core::LocalFolderStore store{dir / "own"};
};

TEST_F(IdentitySync, UploadsDownloadsAndTheNewerWins) {
  Device b(a, account);
  // A sync with nothing on either side must not even create the vault's folder in the storage.
  sync(a);  // neither side has one
  EXPECT_FALSE(path_exists(dir / "own" / a.vault_uuid().to_string()));
  ASSERT_TRUE(enable(a));
  sync(a);
  EXPECT_EQ(remote("identity.json"), safecore::test::read_text(a.vault() / "identity.json"));
  EXPECT_EQ(remote("identity.secret.enc"), safecore::test::read_text(a.vault() / "identity.secret.enc"));
  sync(b);
  EXPECT_EQ(api::get_self_identity(b.state()).value(), api::get_self_identity(a.state()).value());
  // The secret from a opens on b with the password, so b can use the identity and not merely show
  // it.
  EXPECT_TRUE(api::unlock_identity_with_password(b.state(), password));

  // Same time, other display name: the remote copy wins.
  auto doc = *api::read_identity_doc(b.vault()).value();
  // created_at stays as it was, so the times tie and only the content differs. Letting the remote
  // copy win a tie makes all devices settle on one document.
  doc.display_name = "Annie";
  safecore::test::write_text(b.vault() / "identity.json", sv::pretty_text(doc));
  sync(b);
  EXPECT_EQ(api::read_identity_doc(b.vault()).value()->display_name, "Ann");

  // A rotation on b is newer and goes up; a takes it on its next sync.
  b.clock().advance(std::chrono::seconds(10));
  ASSERT_TRUE(api::rotate_self_identity(b.state(), password));
  sync(b);
  sync(a);
  EXPECT_EQ(api::get_self_identity(a.state()).value(), api::get_self_identity(b.state()).value());

  // A remote document that does not parse is replaced by the local one.
  safecore::test::write_text(dir / "own" / (a.vault_uuid().to_string() + "/identity.json"), "{");
  // A broken remote document has no time to compare, so a's own copy goes up and the storage
  // recovers without help.
  sync(a);
  EXPECT_EQ(remote("identity.json"), safecore::test::read_text(a.vault() / "identity.json"));
}

TEST_F(IdentitySync, ASwappedDocumentIsRefusedAndAReplacedPairIsKept) {
  Device b(a, account);
  ASSERT_TRUE(enable(b, "ann@example.com"));  // b's own, older identity
  // Both files are kept as text: first to show that a refused download changes nothing, then to
  // check the copies set aside.
  const std::string b_doc = safecore::test::read_text(b.vault() / "identity.json");
  const std::string b_secret = safecore::test::read_text(b.vault() / "identity.secret.enc");
  // Makes a's identity the newer one, so b's sync wants to download it and reaches the key check.
  a.clock().advance(std::chrono::seconds(30));
  ASSERT_TRUE(enable(a, "ann@example.com"));
  sync(a);

  // The storage swaps the encryption key of the uploaded document.
  const fs::path remote_doc = dir / "own" / (a.vault_uuid().to_string() + "/identity.json");
  auto swapped = *sv::read_identity_doc(safecore::test::read_text(remote_doc));
  const std::string genuine = swapped.x25519_pk_b64;
  // The signing key and the time stay untouched, so the document still looks newer. Only comparing
  // it with the keys inside the downloaded secret reveals the swap.
  swapped.x25519_pk_b64 = sv::key_text(crypto_core::generate_identity().value().x25519_public);
  safecore::test::write_text(remote_doc, sv::pretty_text(swapped));
  {
    safecore::test::LogCapture log;
    sync(b);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0],
              "[Orbalen] shared identity sync failed: Corrupted(\"downloaded identity.json does not carry the keys "
              "of its secret\")");
  }
  // The check must come before either local file is written; otherwise b would be left with a
  // document and a secret of different identities.
  EXPECT_EQ(safecore::test::read_text(b.vault() / "identity.json"), b_doc);
  EXPECT_EQ(safecore::test::read_text(b.vault() / "identity.secret.enc"), b_secret);

  // The genuine document replaces b's pair, which is kept beside.
  swapped.x25519_pk_b64 = genuine;
  safecore::test::write_text(remote_doc, sv::pretty_text(swapped));
  sync(b);
  EXPECT_EQ(api::get_self_identity(b.state()).value(), api::get_self_identity(a.state()).value());
  // The suffix is b's clock in milliseconds. Nothing moves that clock after the sync, so the test
  // can work out the exact file names.
  const std::string stamp = std::to_string(b.clock().unix_ms());
  EXPECT_EQ(safecore::test::read_text(b.vault() / ("identity.json.replaced." + stamp)), b_doc);
  EXPECT_EQ(safecore::test::read_text(b.vault() / ("identity.secret.enc.replaced." + stamp)), b_secret);
}

TEST_F(IdentitySync, TheHomeVaultsSyncRoundCarriesTheIdentity) {
  // Points the vault's ordinary sync at the folder that store also uses, so remote() can read the
  // result.
  auto configured = safecore::api::sync::configure_local_folder(a.state(), (dir / "own").string(), {});
  ASSERT_TRUE(configured) << describe(configured.error());
  ASSERT_TRUE(enable(a));
  // sync_identity is not called here; the file appearing in the storage shows that the ordinary
  // round takes the identity along.
  auto round = safecore::api::sync::run_vault_sync(a.state(), std::nullopt, {}, true);
  ASSERT_TRUE(round) << describe(round.error());
  EXPECT_EQ(remote("identity.json"), safecore::test::read_text(a.vault() / "identity.json"));
}

}  // namespace shared_vault_identity_test
