// Joining a vault kept in sync storage from a computer without an account:
// the join through a folder another computer syncs to, its argument checks
// (also through the dispatcher), and the choice among the vaults a storage
// holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/io_fault.hpp"
#include "safecore/account_store/files.hpp"
#include "safecore/api/sync/bootstrap.hpp"
#include "safecore/api/sync/configure.hpp"
#include "safecore/api/sync/sync_now.hpp"
#include "safecore/tests/account_fixture.hpp"
#include "safecore/tests/core_test_support.hpp"
#include "safecore/tests/sync_device_support.hpp"
#include "safecore/tests/sync_join_support.hpp"
#include "sync_core/keyset_bundle.hpp"
#include "sync_core/local_folder_store.hpp"

namespace sync_bootstrap_test {

namespace fs = std::filesystem;
namespace sync = safecore::api::sync;
using safecore::FfiError;
using sync_device_support::Device;
using sync_join_support::folder_join;
using sync_join_support::FreshComputer;

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::vector<std::string> lock_only(const fs::path& data) {
  if (fs::exists(data / "account.json.lock")) return {"account.json.lock"};
  return {};
}

class SyncJoin : public ::testing::Test {
 protected:
  SyncJoin() {
    auto configured = sync::configure_local_folder(other.state(), folder().string(), {});
    EXPECT_TRUE(configured) << configured.error().describe();
    const auto mail = base::parse_uuid(other.create("Mail")).value();
    other.create("Bank");
    auto attached = other.state().with_session("default", [&](safecore::session::Session& s) {
      return s.manager.attachments().add_attachment(s.keys, mail, "note.txt", "text/plain",
                                                    bytes_of("remember the milk"));
    });
    EXPECT_TRUE(attached);
    auto synced = sync::sync_now_with_decisions(other.state(), std::nullopt, {});
    EXPECT_TRUE(synced) << synced.error().describe();
  }

  fs::path folder() const { return remote.path() / "Orbalen"; }

  safecore::test::TestAccount account = safecore::test::shared_account();
  Device other{account};
  base::testing::TempDir remote{"orbalen-join-remote"};
  FreshComputer fresh;
};

TEST_F(SyncJoin, AFreshComputerEndsUnlockedWithEveryItemAndANextRoundChangesNothing) {
  auto joined = fresh.join(folder_join(folder(), safecore::test::test_password));
  ASSERT_TRUE(joined) << joined.error().describe();
  EXPECT_EQ(joined->vault_id, other.vault_uuid().to_string());
  EXPECT_TRUE(fs::exists(fresh.data() / "account.json"));
  EXPECT_EQ(fs::path(joined->vault_dir).parent_path(), fresh.data());

  const sync_join_support::ItemsSeen expected = {{"Bank", {}}, {"Mail", {{"note.txt", "remember the milk"}}}};
  EXPECT_EQ(sync_join_support::active_vault_items(fresh.state()), expected);
  EXPECT_TRUE(fresh.state().is_unlocked().value());

  auto next = sync::sync_now_with_decisions(fresh.state(), std::nullopt, {});
  ASSERT_TRUE(next) << next.error().describe();
  EXPECT_EQ(next->uploaded, 0u);
  EXPECT_EQ(next->downloaded, 0u);
  EXPECT_EQ(next->conflicts.size(), 0u);
}

TEST_F(SyncJoin, AWrongPasswordWritesNothingAndASecondJoinIsRefused) {
  auto wrong = fresh.join(folder_join(folder(), "not the password"));
  ASSERT_FALSE(wrong);
  EXPECT_EQ(*wrong.error().ffi_error(), FfiError(FfiError::InvalidCredentials{}));
  EXPECT_EQ(sync_join_support::tree_of(fresh.data()), std::vector<std::string>{});

  ASSERT_TRUE(fresh.join(folder_join(folder(), safecore::test::test_password)));
  auto again = fresh.join(folder_join(folder(), safecore::test::test_password));
  ASSERT_FALSE(again);
  EXPECT_EQ(*again.error().ffi_error(), FfiError(FfiError::AlreadyExists{}));
}

TEST_F(SyncJoin, AFailedWriteLeavesNothingBehindSoARetrySucceeds) {
  // Each file operation of the join fails in turn until one run gets
  // through: every failed run leaves no account file and no vault folder.
  for (std::uint64_t nth = 1;; ++nth) {
    base::testing::ScopedIoFault fault(nth);
    auto joined = fresh.join(folder_join(folder(), safecore::test::test_password));
    if (joined) break;
    ASSERT_TRUE(fault.fired()) << joined.error().describe();
    // The account file's lock stays; it is no account.
    EXPECT_EQ(sync_join_support::tree_of(fresh.data()), lock_only(fresh.data())) << "operation " << nth;
  }
  EXPECT_TRUE(fs::exists(fresh.data() / "account.json"));
}

TEST_F(SyncJoin, AVaultNameThatIsNotAUuidNamesTheLocalFolderOnly) {
  auto request = folder_join(folder(), safecore::test::test_password);
  request.vault_id = "default";
  auto joined = fresh.join(std::move(request));
  ASSERT_TRUE(joined) << joined.error().describe();
  EXPECT_EQ(joined->vault_id, other.vault_uuid().to_string());
  EXPECT_EQ(fs::path(joined->vault_dir), fresh.data() / "default");
  EXPECT_EQ(fresh.state().current_vault_id().value(), "default");
}

// ---- Argument checks, before anything is read or written

struct CheckCase {
  const char* name;
  sync::WireJoinArguments wire;
  std::string secret_field;  // "webdav" or "dropbox": that secret set
  const char* password;
  std::string expected;  // the InvalidInput text
};

sync::WireJoinArguments wire_for(std::string provider) {
  sync::WireJoinArguments wire;
  wire.provider = std::move(provider);
  return wire;
}

sync::WireJoinArguments with(sync::WireJoinArguments wire, const std::function<void(sync::WireJoinArguments&)>& set) {
  set(wire);
  return wire;
}

TEST(SyncJoinChecks, EachRefusalHasItsOwnText) {
  const std::string incomplete(sync::lan_config_incomplete_text);
  auto lan = [](sync::WireJoinArguments& w) {
    w.lan_host = "192.168.1.5";
    w.lan_port = 7443;
    w.lan_cert_der_b64 = "AAAA";
  };
  const std::vector<CheckCase> cases = {
      {"empty password", wire_for("local_folder"), "", "", "master password is empty"},
      {"host without code or token", with(wire_for("local_folder"), lan), "", "pw", incomplete},
      {"port without host", with(wire_for("lan"), [](auto& w) { w.lan_port = 1; }), "", "pw", incomplete},
      {"blank code counts as none",
       with(wire_for("webdav"),
            [&](auto& w) {
              lan(w);
              w.lan_pairing_code = base::SecretString("  ");
            }),
       "", "pw", incomplete},
      {"lan without settings", wire_for("lan"), "", "pw", "lan config missing"},
      {"lan cert with spaces",
       with(wire_for("lan"),
            [&](auto& w) {
              lan(w);
              w.lan_cert_der_b64 = " AAAA ";
              w.lan_token = base::SecretString("t");
            }),
       "", "pw", "lan cert not base64"},
      {"webdav without url", wire_for("webdav"), "webdav", "pw", "webdav url is empty"},
      {"webdav without user", with(wire_for("webdav"), [](auto& w) { w.webdav_url = "https://dav"; }), "webdav", "pw",
       "webdav username is empty"},
      {"webdav without password",
       with(wire_for("webdav"),
            [](auto& w) {
              w.webdav_url = "https://dav";
              w.webdav_username = "me";
            }),
       "", "pw", "webdav password is empty"},
      {"webdav scheme in capitals",
       with(wire_for("webdav"),
            [](auto& w) {
              w.webdav_url = "HTTPS://dav";
              w.webdav_username = "me";
            }),
       "webdav", "pw", "webdav url must start with http:// or https://"},
      {"folder blank", with(wire_for("icloud"), [](auto& w) { w.folder = " "; }), "", "pw", "folder_path is empty"},
      {"lan share without folder", wire_for("lan_share"), "", "pw", "folder_path is empty"},
      {"dropbox without token", wire_for("dropbox"), "", "pw", "dropbox token is empty"},
      {"s3 without its settings", wire_for("s3"), "", "pw", "s3 bucket is empty"},
      {"onedrive without a token", wire_for("onedrive"), "", "pw", "onedrive token is empty"},
      {"letter case", wire_for("Dropbox"), "dropbox", "pw", "unsupported provider: Dropbox"},
  };
  base::testing::TempDir dir{"orbalen-join-checks"};
  safecore::test::ScopedEnv env("ORBALEN_DATA_DIR", dir.path().c_str());
  safecore::session::CoreState state;
  for (const auto& c : cases) {
    sync::SyncSecrets secrets;
    if (c.secret_field == "webdav") secrets.webdav_password = base::SecretString("secret");
    if (c.secret_field == "dropbox") secrets.dropbox_token = base::SecretString("token");
    auto outcome = [&]() -> safecore::CoreResult<sync::BootstrapResult> {
      auto request = sync::join_request_from_wire(c.wire, std::move(secrets), base::SecretString(c.password), {}, {});
      if (!request) return std::unexpected(std::move(request.error()));
      return sync::bootstrap_vault_from_sync(state, std::move(*request));
    }();
    ASSERT_FALSE(outcome) << c.name;
    EXPECT_EQ(*outcome.error().ffi_error(), FfiError(FfiError::InvalidInput{c.expected})) << c.name;
  }
  EXPECT_EQ(sync_join_support::tree_of(dir.path()), std::vector<std::string>{});
}

TEST(SyncJoinChecks, TheWireArgumentsBecomeTheConfigurationTheVaultKeeps) {
  sync::WireJoinArguments wire = wire_for("dropbox");
  wire.folder = "/Apps/Orbalen";
  wire.webdav_cert_sha256 = "  ";
  wire.lan_host = "192.168.1.5";
  wire.lan_port = 7443;
  wire.lan_cert_der_b64 = "AAAA";
  wire.lan_token = base::SecretString("token");
  auto request = sync::join_request_from_wire(wire, {}, base::SecretString("pw"), {}, {});
  ASSERT_TRUE(request);
  EXPECT_EQ(request->config.dropbox_app_folder, "/Apps/Orbalen");
  EXPECT_EQ(request->config.folder_path, std::nullopt);
  EXPECT_EQ(request->config.webdav_cert_sha256, std::nullopt);
  EXPECT_EQ(request->config.lan_host, "192.168.1.5");  // whatever the provider
  EXPECT_EQ(request->config.lan_port, 7443);
  EXPECT_FALSE(request->secrets.lan_token);  // a token only for "lan"

  wire.provider = "lan";
  wire.folder = "as given ";
  request = sync::join_request_from_wire(wire, {}, base::SecretString("pw"), {}, {});
  ASSERT_TRUE(request);
  EXPECT_EQ(request->config.folder_path, "as given ");
  EXPECT_EQ(request->secrets.lan_token->view(), "token");
}

// ---- Which vault a storage's listing offers

TEST(RemoteBundleFolders, OnlyAUuidFolderWithTheBundleDirectlyInItCounts) {
  const std::string a = "0190a6b2-7c1d-7e3f-8a9b-0c1d2e3f4a5b";
  const std::string b = "0190a6b2-7c1d-7e3f-8a9b-0c1d2e3f4a5c";
  std::vector<sync_core::RemoteFileEntry> entries;
  for (const std::string& path : std::vector<std::string>{
           "//" + b + "/keyset.bundle", a + "/keyset.bundle", a + "/keyset.bundle", a + "/deeper/keyset.bundle",
           "invites/keyset.bundle", b + "/keyset.bundle.tmp", "keyset.bundle", b + "/manifest.enc"})
    entries.push_back({path, 1, 0});
  std::vector<std::string> found;
  for (const auto& uuid : sync::remote_bundle_folders(entries)) found.push_back(uuid.to_string());
  EXPECT_EQ(found, (std::vector<std::string>{a, b}));
}

class PickRemoteVault : public ::testing::Test {
 protected:
  // A vault of `account` published in the store: its bundle, and a file
  // whose time is the vault's latest change.
  base::Uuid publish(safecore::test::TestAccount& owner, std::int64_t changed_at_s) {
    auto made = safecore::test::new_vault_keys(owner);
    owner.key_set.vaults.push_back(made.entry);
    base::Uuid vault{made.slot.vault_id};
    sync_core::KeysetBundle bundle;
    bundle.vault_id = vault;
    bundle.account = owner.key_set;
    bundle.keyslot = made.slot;
    const auto encoded = sync_core::encode_keyset_bundle(bundle).value();
    const fs::path folder = root() / vault.to_string();
    fs::create_directories(folder);
    std::ofstream(folder / "keyset.bundle", std::ios::binary)
        .write(reinterpret_cast<const char*>(encoded.data()), static_cast<std::streamsize>(encoded.size()));
    std::ofstream(folder / "manifest.enc") << "x";
    const auto when =
        fs::file_time_type::clock::now() - std::chrono::hours(24 * 365) + std::chrono::seconds(changed_at_s);
    fs::last_write_time(folder / "keyset.bundle", when - std::chrono::hours(1));
    fs::last_write_time(folder / "manifest.enc", when);
    return vault;
  }
  // Rewrites the account's bundles with its full vault list.
  void republish(const safecore::test::TestAccount& owner, const std::vector<base::Uuid>& vaults) {
    for (const auto& vault : vaults) {
      auto fetched = sync_core::fetch_keyset_bundle(store, vault, vault);
      ASSERT_TRUE(fetched);
      fetched->account = owner.key_set;
      const auto encoded = sync_core::encode_keyset_bundle(*fetched).value();
      const auto path = root() / vault.to_string() / "keyset.bundle";
      const auto when = fs::last_write_time(path);
      std::ofstream(path, std::ios::binary)
          .write(reinterpret_cast<const char*>(encoded.data()), static_cast<std::streamsize>(encoded.size()));
      fs::last_write_time(path, when);
    }
  }
  safecore::CoreResult<base::Uuid> pick(std::string_view password = safecore::test::test_password) {
    return sync::pick_remote_vault(store, password);
  }
  fs::path root() const { return dir.path() / "remote"; }

  base::testing::TempDir dir{"orbalen-pick"};
  sync_core::LocalFolderStore store{(dir.path() / "remote").string()};
  safecore::test::TestAccount account = safecore::test::shared_account();
};

TEST_F(PickRemoteVault, NoneIsNotFoundAndASingleOneIsTakenBeforeAnyPasswordCheck) {
  fs::create_directories(root());
  EXPECT_EQ(*pick().error().ffi_error(), FfiError(FfiError::NotFound{}));
  const auto only = publish(account, 10);
  EXPECT_EQ(pick("wrong").value(), only);
}

TEST_F(PickRemoteVault, OfSeveralTheFirstVaultWinsElseTheLatestChange) {
  const auto first = publish(account, 10);
  const auto second = publish(account, 30);
  const auto third = publish(account, 20);
  republish(account, {first, second, third});
  EXPECT_EQ(pick().value(), first);  // the account's first vault, though changed earlier

  fs::remove_all(root() / first.to_string());
  EXPECT_EQ(pick().value(), second);  // without it, the latest change
}

TEST_F(PickRemoteVault, UnfetchableBundlesAreSkippedAndNoUnlockingOneIsInvalidCredentials) {
  const auto good = publish(account, 10);
  const auto broken = publish(account, 50);
  republish(account, {good, broken});
  std::ofstream(root() / broken.to_string() / "keyset.bundle") << "{not json";
  EXPECT_EQ(pick().value(), good);

  auto stranger = safecore::test::make_account("another password");
  publish(stranger, 99);
  EXPECT_EQ(pick().value(), good);
  EXPECT_EQ(*pick("nobody's password").error().ffi_error(), FfiError(FfiError::InvalidCredentials{}));
}

}  // namespace sync_bootstrap_test
