// Rejoining a vault whose keys another computer rotated: this computer's
// unsynced edits survive the fresh download, also one on an item trashed
// over there; a wrong password or a failure at any file operation leaves
// the old data and the unlocked vault as they were; the backup names.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/io_fault.hpp"
#include "safecore/api/rekey/rotation.hpp"
#include "safecore/api/sync/configure.hpp"
#include "safecore/api/sync/lan_pairing.hpp"
#include "safecore/api/sync/lan_server_control.hpp"
#include "safecore/api/sync/sync_now.hpp"
#include "safecore/api/sync_adopt/data_swap.hpp"
#include "safecore/api/sync_adopt/rejoin.hpp"
#include "safecore/api/vaults/registry.hpp"
#include "safecore/lan_sync/server/lan_server.hpp"
#include "safecore/tests/account_fixture.hpp"
#include "safecore/tests/core_test_support.hpp"
#include "safecore/tests/sync_device_support.hpp"
#include "safecore/tests/sync_join_support.hpp"

namespace sync_rejoin_test {

namespace fs = std::filesystem;
namespace sync = safecore::api::sync;
namespace rekey = safecore::api::rekey;
using safecore::FfiError;
using sync_device_support::Device;

constexpr std::string_view rotated_password = "rotated password";

std::vector<std::string> backups_beside(const fs::path& data) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(data.parent_path()))
    if (entry.path().filename().string().find("rejoin") != std::string::npos)
      found.push_back(entry.path().filename().string());
  return found;
}

// Two computers of one account on one folder; "there" rotates the keys
// after "here" made changes it has not synced.
class RejoinWorld {
 public:
  RejoinWorld() {
    configure(there);
    mail = there.create("Mail");
    bank = there.create("Bank");
    sync_now(there);
    configure(here);
    sync_now(here);

    trash_there();
    sync_now(there);
    here.edit(bank, [](vault_core::ItemPayload& p) { p.title = vault_core::Text("Bank, edited here"); });
    here.create("New here");

    auto rotated =
        rekey::change_master_password_and_rotate_keys(there.state(), base::SecretString(safecore::test::test_password),
                                                      base::SecretString(rotated_password), safecore::test::fast_kdf);
    EXPECT_TRUE(rotated) << rotated.error().describe();
    auto stopped = sync::sync_now_with_decisions(here.state(), std::nullopt, {});
    EXPECT_FALSE(stopped);
    // The registry writes the vaults' "meta.json" at its first listing.
    EXPECT_TRUE(safecore::api::vaults::list_vaults(here.state()));
  }

  fs::path folder() const { return remote.path() / "Orbalen"; }
  void configure(Device& device) { configure_at(device, folder()); }
  static void configure_at(Device& device, const fs::path& folder) {
    auto configured = sync::configure_local_folder(device.state(), folder.string(), {});
    ASSERT_TRUE(configured) << configured.error().describe();
  }
  void sync_now(Device& device) {
    auto synced = sync::sync_now_with_decisions(device.state(), std::nullopt, {});
    ASSERT_TRUE(synced) << synced.error().describe();
  }
  void trash_there() {
    const auto id = base::parse_uuid(bank).value();
    auto trashed = there.state().with_session(
        "default", [&](safecore::session::Session& s) { return s.manager.edits().trash_item(s.keys, id); });
    ASSERT_TRUE(trashed);
  }
  safecore::CoreResult<rekey::RejoinResult> rejoin_now(std::string_view password = rotated_password) {
    return rekey::rejoin_rekeyed_vault(here.state(), base::SecretString(password), std::nullopt);
  }
  bool attempt() { return rejoin_now().has_value(); }
  sync_join_support::FolderDigest digest() { return sync_join_support::digest_of(here.data()); }
  void expect_as_before(const sync_join_support::FolderDigest& before) {
    EXPECT_EQ(sync_join_support::digest_difference(before, digest()), "");
    EXPECT_TRUE(here.state().is_unlocked().value());
    EXPECT_EQ(here.state().current_vault_id().value(), "default");
    EXPECT_EQ(here.item_count(), 3u);
    EXPECT_EQ(backups_beside(here.data()), std::vector<std::string>{});
  }

  safecore::test::TestAccount account = safecore::test::shared_account();
  base::testing::TempDir remote{"orbalen-rejoin-remote"};
  Device there{account};
  Device here{there, account};
  std::string mail;
  std::string bank;
};

class SyncRejoin : public ::testing::Test, public RejoinWorld {};

TEST_F(SyncRejoin, UnsyncedEditsSurviveAndOneOnAnItemTrashedThereBringsItBack) {
  const std::string account_before = safecore::test::read_text(here.data() / "account.json");
  auto rejoined = rejoin_now();
  ASSERT_TRUE(rejoined) << rejoined.error().describe();
  EXPECT_EQ(rejoined->carried_changes, 2u);

  const sync_join_support::ItemsSeen expected = {{"Bank, edited here", {}}, {"Mail", {}}, {"New here", {}}};
  EXPECT_EQ(sync_join_support::active_vault_items(here.state()), expected);
  EXPECT_TRUE(here.state().is_unlocked().value());

  const fs::path backup(rejoined->backup_dir);
  EXPECT_TRUE(backup.filename().string().starts_with("orbalen.before-rejoin-"));
  EXPECT_EQ(safecore::test::read_text(backup / "account.json"), account_before);

  // The rotated computer gets the edits at its next round.
  sync_now(there);
  EXPECT_EQ(there.item(bank).title.view(), "Bank, edited here");
  EXPECT_EQ(there.item_count(), 3u);
}

TEST_F(SyncRejoin, TheOldPasswordRollsBackToTheOldDataStillUnlocked) {
  const auto before = sync_join_support::digest_of(here.data());
  auto rejoined = rejoin_now(safecore::test::test_password);
  ASSERT_FALSE(rejoined);
  EXPECT_EQ(*rejoined.error().ffi_error(), FfiError(FfiError::InvalidCredentials{}));
  expect_as_before(before);
}

TEST_F(SyncRejoin, ALockedVaultAndAnEmptyPasswordChangeNothing) {
  auto empty = rejoin_now("");
  ASSERT_FALSE(empty);
  EXPECT_EQ(*empty.error().ffi_error(), FfiError(FfiError::InvalidInput{"master password is empty"}));
  here.lock();
  auto locked = rejoin_now();
  ASSERT_FALSE(locked);
  EXPECT_EQ(*locked.error().ffi_error(), FfiError(FfiError::NotUnlocked{}));
  EXPECT_EQ(backups_beside(here.data()), std::vector<std::string>{});
}

TEST_F(SyncRejoin, AProviderTheJoinCannotOpenIsRefusedBeforeAnythingMoves) {
  sync::SyncConfig config;
  config.provider = "lan";
  config.conflict_policy = "lww";
  config.lan_host = "192.168.1.5";
  config.lan_port = 7443;
  config.lan_cert_der_b64 = "AAAA";  // and no token stored
  ASSERT_TRUE(sync::write_sync_config(here.vault() / "sync.config.json", config));
  const auto before = digest();
  auto rejoined = rejoin_now();
  ASSERT_FALSE(rejoined);
  EXPECT_EQ(*rejoined.error().ffi_error(), FfiError(FfiError::InvalidInput{"lan pairing code or token required"}));
  expect_as_before(before);
}

// A failure at a file operation of the rejoin, at a subset of them or at
// every one.
TEST(SyncRejoinFaults, EveryFailedRunLeavesTheOldDataInPlaceAndTheUserUnlocked) {
  sync_join_support::sweep_file_faults<RejoinWorld>(base::testing::Sweep::subset);
}

TEST(SyncRejoinFaultsLong, EveryFailedRunLeavesTheOldDataInPlaceAndTheUserUnlocked) {
  sync_join_support::sweep_file_faults<RejoinWorld>(base::testing::Sweep::exhaustive);
}

// ---- Backup names

TEST(RejoinBackupNames, TheDataFoldersNameOrOrbalenThenTheInfixAndTheMillisecond) {
  namespace adopt = safecore::api::sync_adopt;
  EXPECT_EQ(adopt::backup_name("/", adopt::merge_backup_infix, 17), "orbalen.before-merge-17");
  EXPECT_EQ(adopt::backup_name("", adopt::merge_backup_infix, 17), "orbalen.before-merge-17");
  EXPECT_EQ(adopt::backup_name("/home/anna/data/", adopt::rejoin_backup_infix, 5), "data.before-rejoin-5");
  EXPECT_EQ(adopt::backup_name(fs::path("/tmp/d\xff"
                                        "e"),
                               adopt::rejoin_backup_infix, 5),
            "d\xEF\xBF\xBD"
            "e.before-rejoin-5");
  EXPECT_EQ(adopt::backup_path("/home/anna/orbalen", adopt::merge_backup_infix, 9),
            fs::path("/home/anna/orbalen.before-merge-9"));

  const auto names = rekey::rejoin_backups("/home/anna/orbalen", 1797000000123);
  EXPECT_EQ(names.data, fs::path("/home/anna/orbalen.before-rejoin-1797000000123"));
  EXPECT_EQ(names.share, fs::path("/home/anna/orbalen.rejoin-lan-share-1797000000123"));
  EXPECT_EQ(names.server, fs::path("/home/anna/orbalen.rejoin-lan-server-1797000000123"));
}

}  // namespace sync_rejoin_test

namespace sync_rejoin_test {

// ---- A vault this computer serves to its LAN peers

// "here" runs the LAN server of its vault (provider "lan_share"); "there"
// syncs to the served folder directly and rotates the keys.
class LanShareWorld {
 public:
  LanShareWorld() {
    auto started = sync::start_lan_sync_server(here.state(), std::nullopt, std::string("default"), {});
    EXPECT_TRUE(started) << started.error().describe();
    here.create("Mail");
    sync_now(here);
    auto configured = sync::configure_local_folder(there.state(), share().string(), {});
    EXPECT_TRUE(configured) << configured.error().describe();
    sync_now(there);
    here.create("New here");
    auto rotated =
        rekey::change_master_password_and_rotate_keys(there.state(), base::SecretString(safecore::test::test_password),
                                                      base::SecretString(rotated_password), safecore::test::fast_kdf);
    EXPECT_TRUE(rotated) << rotated.error().describe();
    // One server per process: the rotation's lock stopped it, so it starts
    // again as this computer's.
    auto restarted = sync::start_lan_sync_server(here.state(), std::nullopt, std::string("default"), {});
    EXPECT_TRUE(restarted) << restarted.error().describe();
    EXPECT_TRUE(safecore::api::vaults::list_vaults(here.state()));
    certificate = safecore::test::read_text(server_state() / "lan-server.cert.pem");
  }
  ~LanShareWorld() { (void)safecore::lan_sync::server::stop_running_server(); }

  fs::path share() const { return here.vault() / "lan-share"; }
  fs::path server_state() const { return here.vault() / "lan-server"; }
  void sync_now(Device& device) {
    auto synced = sync::sync_now_with_decisions(device.state(), std::nullopt, {});
    ASSERT_TRUE(synced) << synced.error().describe();
  }
  bool server_running() {
    auto status = sync::lan_sync_server_status(here.state());
    return status && status->running;
  }
  safecore::CoreResult<rekey::RejoinResult> rejoin_now(std::string_view password = rotated_password) {
    return rekey::rejoin_rekeyed_vault(here.state(), base::SecretString(password), std::nullopt);
  }

  safecore::test::TestAccount account = safecore::test::shared_account();
  Device here{account};
  Device there{here, account};
  std::string certificate;

  bool attempt() { return rejoin_now().has_value(); }
  // The server writes its port again whenever it starts, and the served
  // folder is the peers' storage, which the failed join's round may have
  // written to: what must be back is that folder itself.
  sync_join_support::FolderDigest digest() {
    auto files = sync_join_support::digest_of(here.data());
    files.erase("default/lan-server/listen.port");
    std::erase_if(files, [](const auto& file) { return file.first.starts_with("default/lan-share/"); });
    return files;
  }
  void expect_as_before(const sync_join_support::FolderDigest& before) {
    EXPECT_EQ(sync_join_support::digest_difference(before, digest()), "");
    EXPECT_EQ(backups_beside(here.data()), std::vector<std::string>{});
    EXPECT_TRUE(here.state().is_unlocked().value());
    EXPECT_EQ(here.state().current_vault_id().value(), "default");
    EXPECT_TRUE(fs::exists(share() / here.vault_uuid().to_string() / "keyset.bundle"));
    EXPECT_TRUE(server_running());
    EXPECT_EQ(sync::lan_pairing_open_now(), false);
  }
};

class SyncRejoinLanShare : public ::testing::Test, public LanShareWorld {};

TEST_F(SyncRejoinLanShare, TheServedFoldersMoveIntoTheFetchedVaultAndTheServerRunsAgainWithoutPairing) {
  const auto uuid = here.vault_uuid().to_string();
  auto rejoined = rejoin_now();
  ASSERT_TRUE(rejoined) << rejoined.error().describe();
  EXPECT_EQ(rejoined->carried_changes, 1u);
  const fs::path fetched = here.data() / uuid;
  EXPECT_TRUE(fs::exists(fetched / "lan-share" / uuid / "keyset.bundle"));
  EXPECT_EQ(safecore::test::read_text(fetched / "lan-server" / "lan-server.cert.pem"), certificate);
  auto config = sync::read_sync_config(fetched / "sync.config.json");
  ASSERT_TRUE(config && *config);
  EXPECT_EQ((*config)->provider, "lan_share");
  EXPECT_EQ((*config)->folder_path, (fetched / "lan-share").string());
  EXPECT_EQ(backups_beside(here.data()), std::vector<std::string>{fs::path(rejoined->backup_dir).filename().string()});
  EXPECT_TRUE(server_running());
  EXPECT_EQ(sync::lan_pairing_open_now(), false);
  EXPECT_EQ(sync_join_support::active_vault_items(here.state()),
            (sync_join_support::ItemsSeen{{"Mail", {}}, {"New here", {}}}));
}

TEST_F(SyncRejoinLanShare, AServerThatWasStoppedStaysStopped) {
  ASSERT_TRUE(safecore::lan_sync::server::stop_running_server());
  auto rejoined = rejoin_now();
  ASSERT_TRUE(rejoined) << rejoined.error().describe();
  const fs::path fetched = here.data() / here.state().current_vault_id().value();
  EXPECT_TRUE(fs::exists(fetched / "lan-share"));
  EXPECT_TRUE(fs::exists(fetched / "lan-server" / "lan-server.cert.pem"));
  EXPECT_FALSE(server_running());
}

TEST_F(SyncRejoinLanShare, AFailedRejoinPutsTheServedFoldersBackAndResumesTheServer) {
  const auto before = digest();
  auto rejoined = rejoin_now("not the new password");
  ASSERT_FALSE(rejoined);
  expect_as_before(before);
}

// Every failure, also after the served folders moved into the fetched
// vault (a failed write-back among them), puts them back and resumes the server.
TEST(SyncRejoinLanShareFaults, EveryFailedRunPutsTheServedFoldersBack) {
  sync_join_support::sweep_file_faults<LanShareWorld>(base::testing::Sweep::subset);
}

// This computer changed nothing since its last round; the other one edited
// items (one with an attachment, both at item versions ahead of their sync
// entries) and rotated. Nothing is carried over, and the other computer's
// edits stay on both.
class SyncRejoinAfterEditsThere : public ::testing::Test {
 protected:
  void SetUp() override {
    RejoinWorld::configure_at(there, folder());
    mail = there.create("Mail");
    attach(there, mail, "note.txt", "first");
    bank = there.create("Bank");
    there.edit(bank, [](vault_core::ItemPayload& p) { p.title = vault_core::Text("Bank 2"); });
    sync_now(there);
    RejoinWorld::configure_at(here, folder());
    sync_now(here);
    there.edit(mail, [](vault_core::ItemPayload& p) { p.title = vault_core::Text("Mail, newer there"); });
    there.edit(bank, [](vault_core::ItemPayload& p) { p.title = vault_core::Text("Bank, newer there"); });
    sync_now(there);
    auto rotated =
        rekey::change_master_password_and_rotate_keys(there.state(), base::SecretString(safecore::test::test_password),
                                                      base::SecretString(rotated_password), safecore::test::fast_kdf);
    ASSERT_TRUE(rotated) << rotated.error().describe();
  }

  static void attach(Device& device, const std::string& id, std::string name, std::string content) {
    const auto uuid = base::parse_uuid(id).value();
    auto added = device.state().with_session("default", [&](safecore::session::Session& s) {
      return s.manager.attachments().add_attachment(
          s.keys, uuid, name, "text/plain",
          std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()));
    });
    ASSERT_TRUE(added) << added.error().describe();
  }
  static void sync_now(Device& device) {
    auto synced = sync::sync_now_with_decisions(device.state(), std::nullopt, {});
    ASSERT_TRUE(synced) << synced.error().describe();
  }
  fs::path folder() const { return remote.path() / "Orbalen"; }

  safecore::test::TestAccount account = safecore::test::shared_account();
  base::testing::TempDir remote{"orbalen-rejoin-remote"};
  Device there{account};
  Device here{there, account};
  std::string mail;
  std::string bank;
};

TEST_F(SyncRejoinAfterEditsThere, NothingIsCarriedAndTheNewerEditsStay) {
  auto rejoined = rekey::rejoin_rekeyed_vault(here.state(), base::SecretString(rotated_password), std::nullopt);
  ASSERT_TRUE(rejoined) << rejoined.error().describe();
  EXPECT_EQ(rejoined->carried_changes, 0u);
  const sync_join_support::ItemsSeen expected = {{"Bank, newer there", {}},
                                                 {"Mail, newer there", {{"note.txt", "first"}}}};
  EXPECT_EQ(sync_join_support::active_vault_items(here.state()), expected);
  sync_now(there);
  EXPECT_EQ(sync_join_support::active_vault_items(there.state()), expected);
}

}  // namespace sync_rejoin_test
