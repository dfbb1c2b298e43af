// Rejoining a vault whose keys another computer rotated: this computer's
// unsynced edits survive the fresh download, also one on an item trashed
// over there; a wrong password or a failure at any file operation leaves
// the old data and the unlocked vault as they were; the backup names.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/io_fault.hpp"
#include "safecore/api/rekey/rotation.hpp"
#include "safecore/api/sync/configure.hpp"
#include "safecore/api/sync/sync_now.hpp"
#include "safecore/api/sync_adopt/data_swap.hpp"
#include "safecore/api/sync_adopt/rejoin.hpp"
#include "safecore/api/vaults/registry.hpp"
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
  void configure(Device& device) {
    auto configured = sync::configure_local_folder(device.state(), folder().string(), {});
    ASSERT_TRUE(configured) << configured.error().describe();
  }
  void sync_now(Device& device) {
    auto synced = sync::sync_now_with_decisions(device.state(), std::nullopt, {});
    ASSERT_TRUE(synced) << synced.error().describe();
  }
  void trash_there() {
    const auto id = base::parse_uuid(bank).value();
    auto trashed = there.state().with_session(
        "default", [&](safecore::session::Session& s) { return s.manager.trash_item(s.keys, id); });
    ASSERT_TRUE(trashed);
  }
  safecore::CoreResult<rekey::RejoinResult> rejoin_now(std::string_view password = rotated_password) {
    return rekey::rejoin_rekeyed_vault(here.state(), base::SecretString(password), std::nullopt);
  }
  bool attempt() { return rejoin_now().has_value(); }
  sync_join_support::FolderDigest digest() { return sync_join_support::digest_of(here.data()); }
  void expect_as_before(const sync_join_support::FolderDigest& before) {
    EXPECT_EQ(sync_join_support::digest_of(here.data()), before);
    EXPECT_TRUE(here.state().is_unlocked().value());
    EXPECT_EQ(here.state().current_vault_id().value(), "default");
    EXPECT_EQ(here.item_count(), 3u);
    EXPECT_EQ(backups_beside(here.data()), std::vector<std::string>{});
  }

  safecore::test::TestAccount account = safecore::test::make_account();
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
