// Adopting another account's vault found in this vault's sync storage: two
// computers with accounts of their own, one folder between them; the merge,
// the choice of vault, the old copies, the warnings, the backup, and a
// failure at any file operation leaving this computer as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "base/io_fault.hpp"
#include "safecore/api/sync/configure.hpp"
#include "safecore/api/sync/sync_now.hpp"
#include "safecore/api/sync_adopt/adopt.hpp"
#include "safecore/api/sync_adopt/data_swap.hpp"
#include "safecore/api/vault/account_lifecycle.hpp"
#include "safecore/api/vaults/registry.hpp"
#include "safecore/tests/account_fixture.hpp"
#include "safecore/tests/core_test_support.hpp"
#include "safecore/tests/sync_device_support.hpp"
#include "safecore/tests/sync_join_support.hpp"
#include "vault_core/records/vault_doc.hpp"

namespace sync_adopt_test {

namespace fs = std::filesystem;
namespace sync = safecore::api::sync;
namespace adopt = safecore::api::sync_adopt;
using safecore::FfiError;
using sync_device_support::Device;

constexpr std::string_view other_password = "the other computer's password";

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::vector<std::string> siblings_named(const fs::path& data, std::string_view infix) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(data.parent_path()))
    if (entry.path().filename().string().find(infix) != std::string::npos)
      found.push_back(entry.path().filename().string());
  return found;
}

// This computer ("mine", its own account) and another one whose vault it
// adopts, both syncing to one folder.
class AdoptWorld {
 public:
  AdoptWorld() {
    configure(other, "default");
    other.create("Shared note");
    sync_now(other);

    const auto kept = base::parse_uuid(mine.create("Mine")).value();
    attach(mine, kept);
    const auto old = base::parse_uuid(mine.create("Old")).value();
    in(mine, [&](safecore::session::Session& s) { return s.manager.edits().set_archived(s.keys, old, true, 1); });
    const auto gone = base::parse_uuid(mine.create("Gone")).value();
    in(mine, [&](safecore::session::Session& s) { return s.manager.edits().trash_item(s.keys, gone); });
    publish_beside(mine, "default");
    // The registry writes the vaults' "meta.json" at its first listing.
    EXPECT_TRUE(safecore::api::vaults::list_vaults(mine.state()));
  }

  fs::path folder() const { return remote.path() / "Orbalen"; }
  void configure(Device& device, std::string vault_id) {
    auto configured = sync::configure_local_folder(device.state(), folder().string(), {{}, std::move(vault_id)});
    ASSERT_TRUE(configured) << configured.error().describe();
  }
  // A storage refuses a second account's vault, so this one is synced to
  // a folder of its own and its copy put beside the other's: as if the
  // storage had held it first. Then the vault is configured for the storage.
  void publish_beside(Device& device, const std::string& vault_id) {
    const fs::path own = remote.path() / ("own-" + vault_id + "-" + std::to_string(++published_));
    auto configured = sync::configure_local_folder(device.state(), own.string(), {{}, vault_id});
    ASSERT_TRUE(configured) << configured.error().describe();
    sync_now(device, vault_id);
    for (const auto& entry : fs::directory_iterator(own))
      fs::copy(entry.path(), folder() / entry.path().filename(), fs::copy_options::recursive);
    configure(device, vault_id);
  }
  void sync_now(Device& device, std::optional<std::string> vault_id = std::nullopt) {
    auto synced = sync::sync_now_with_decisions(device.state(), vault_id, {});
    ASSERT_TRUE(synced) << synced.error().describe();
  }
  template <class Operation>
  void in(Device& device, Operation&& operation, std::string_view vault_id = "default") {
    auto done = device.state().with_session(vault_id, std::forward<Operation>(operation));
    ASSERT_TRUE(done) << done.error().describe();
  }
  void attach(Device& device, const base::Uuid& item, std::string_view vault_id = "default") {
    in(
        device,
        [&](safecore::session::Session& s) {
          return s.manager.attachments().add_attachment(s.keys, item, "plan.txt", "text/plain", bytes_of("the plan"));
        },
        vault_id);
  }
  safecore::CoreResult<safecore::api::sync_adopt::AdoptResult> adopt_now(std::string_view password = other_password) {
    return adopt::adopt_remote_vault_and_merge(mine.state(), base::SecretString(password), std::nullopt);
  }
  std::size_t remote_files_of(const base::Uuid& vault) {
    const fs::path root = folder() / vault.to_string();
    std::size_t files = 0;
    for (const auto& entry : sync_join_support::tree_of(root)) files += fs::is_regular_file(root / entry) ? 1 : 0;
    return files;
  }
  bool attempt() { return adopt_now().has_value(); }
  sync_join_support::FolderDigest digest() { return sync_join_support::digest_of(mine.data()); }
  void expect_as_before(const sync_join_support::FolderDigest& before) {
    EXPECT_EQ(sync_join_support::digest_difference(before, digest()), "");
    EXPECT_TRUE(mine.state().is_unlocked().value());
    EXPECT_EQ(mine.state().current_vault_id().value(), "default");
    EXPECT_EQ(mine.item_count(), 2u);
    EXPECT_EQ(siblings_named(mine.data(), adopt::merge_backup_infix), std::vector<std::string>{});
  }

  safecore::test::TestAccount other_account = safecore::test::member_account(0, other_password);
  safecore::test::TestAccount my_account = safecore::test::member_account(1);
  base::testing::TempDir remote{"orbalen-adopt-remote"};
  Device other{other_account};
  Device mine{my_account};
  int published_ = 0;
};

class SyncAdopt : public ::testing::Test, public AdoptWorld {};

TEST_F(SyncAdopt, ItemsArriveAsNewItemsAndTheOldCopyLeavesTheStorage) {
  const auto my_uuid = mine.vault_uuid();
  std::set<std::string> my_ids;
  auto mine_listed = mine.state().with_session("default", [](safecore::session::Session& s) {
    return s.manager.listing().list_items(s.keys, vault_core::manager::ItemListFilter::everything());
  });
  ASSERT_TRUE(mine_listed);
  for (const auto& entry : *mine_listed) my_ids.insert(entry.id.to_string());
  const std::string my_account_file = safecore::test::read_text(mine.data() / "account.json");
  ASSERT_GT(remote_files_of(my_uuid), 0u);

  auto adopted = adopt_now();
  ASSERT_TRUE(adopted) << adopted.error().describe();
  EXPECT_EQ(adopted->merged_items, 2u);  // "Gone" was in the trash
  EXPECT_EQ(adopted->merged_attachments, 1u);
  EXPECT_EQ(adopted->push_error, std::nullopt);
  EXPECT_EQ(remote_files_of(my_uuid), 0u);
  EXPECT_GT(remote_files_of(other.vault_uuid()), 0u);

  const sync_join_support::ItemsSeen expected = {
      {"Mine", {{"plan.txt", "the plan"}}}, {"Old", {}}, {"Shared note", {}}};
  EXPECT_EQ(sync_join_support::active_vault_items(mine.state()), expected);
  const auto active = mine.state().current_vault_id().value();
  EXPECT_EQ(active, other.vault_uuid().to_string());
  auto listed = mine.state().with_session(active, [](safecore::session::Session& s) {
    return s.manager.listing().list_items(s.keys, vault_core::manager::ItemListFilter::live_and_archived());
  });
  ASSERT_TRUE(listed);
  std::size_t archived = 0;
  for (const auto& entry : *listed) {
    archived += entry.is_archived() ? 1 : 0;
    EXPECT_FALSE(my_ids.contains(entry.id.to_string()));  // every merged item is new
  }
  EXPECT_EQ(archived, 1u);

  // The backup holds the complete old data, account included.
  const fs::path backup(adopted->backup_dir);
  EXPECT_EQ(backup.parent_path(), mine.data().parent_path());
  EXPECT_TRUE(backup.filename().string().starts_with("orbalen.before-merge-"));
  EXPECT_EQ(safecore::test::read_text(backup / "account.json"), my_account_file);
  EXPECT_TRUE(fs::exists(backup / "default" / "vault.json"));

  // The other computer sees the merged items at its next round.
  sync_now(other);
  EXPECT_EQ(other.item_count(), 3u);
}

TEST_F(SyncAdopt, AStorageWithOnlyThisAccountsVaultsHasNothingToAdopt) {
  fs::remove_all(folder() / other.vault_uuid().to_string());
  auto adopted = adopt_now();
  ASSERT_FALSE(adopted);
  EXPECT_EQ(*adopted.error().ffi_error(), FfiError(FfiError::NotFound{}));
}

TEST_F(SyncAdopt, VaultsOfTwoOtherAccountsAreRefused) {
  safecore::test::TestAccount third_account = safecore::test::member_account(2, other_password);
  Device third(third_account);
  publish_beside(third, "default");
  auto adopted = adopt_now();
  ASSERT_FALSE(adopted);
  EXPECT_EQ(*adopted.error().ffi_error(), FfiError(FfiError::InvalidInput{std::string(adopt::several_accounts_text)}));
}

TEST_F(SyncAdopt, ALockedVaultKeepsItsRemoteCopyAndIsNamedInTheWarning) {
  mine.add_vault("v_second", my_account);
  publish_beside(mine, "v_second");
  const auto second_doc = vault_core::load_vault_doc(mine.vault("v_second"));
  ASSERT_TRUE(second_doc) << second_doc.error().describe();
  const auto second_uuid = second_doc->vault_id;
  ASSERT_GT(remote_files_of(second_uuid), 0u);
  ASSERT_TRUE(mine.state().close_session("v_second"));
  std::string second_name;
  const auto vaults = safecore::api::vaults::list_vaults(mine.state());
  ASSERT_TRUE(vaults);
  for (const auto& vault : *vaults)
    if (vault.id == "v_second") second_name = vault.name;

  const auto my_uuid = mine.vault_uuid();
  mine.state().reply_language().set_chinese(false);
  auto adopted = adopt_now();
  ASSERT_TRUE(adopted) << adopted.error().describe();
  EXPECT_EQ(adopted->merged_items, 2u);
  EXPECT_EQ(adopted->push_error, adopt::locked_vault_warning(second_name, false));
  EXPECT_GT(remote_files_of(second_uuid), 0u);
  EXPECT_EQ(remote_files_of(my_uuid), 0u);
}

TEST(SyncAdoptWarnings, BothTextsInBothLanguages) {
  const FfiError error = FfiError::Unavailable{"offline"};
  EXPECT_EQ(adopt::old_copy_warning(error, false),
            "Couldn't remove the old vault copy from the other device: " + error.display());
  EXPECT_EQ(adopt::old_copy_warning(error, true), "旧库副本未能从对端清除:" + error.display());
  EXPECT_EQ(adopt::locked_vault_warning("Work", false),
            "The vault \"Work\" was locked: its items were not merged and its old copy stays in sync storage");
  EXPECT_EQ(adopt::locked_vault_warning("Work", true), "保险库「Work」未解锁,其条目未合并,同步存储里的旧副本已保留");
}

TEST_F(SyncAdopt, AWrongPasswordRollsBackToTheOldDataStillUnlocked) {
  const auto before = sync_join_support::digest_of(mine.data());
  auto adopted = adopt_now("not it");
  ASSERT_FALSE(adopted);
  EXPECT_EQ(*adopted.error().ffi_error(), FfiError(FfiError::InvalidCredentials{}));
  expect_as_before(before);
}

// The join downloads for seconds; a lock asked for meanwhile (the screen
// locked, the tray's "Lock") must hold whichever way the swap ends: the
// state held aside is not given back after a failed join, and the fresh
// state a join unlocked is locked once it has succeeded.
TEST(SyncAdoptSwap, ALockAskedWhileTheDataFolderIsSwappedHoldsAtEitherEnd) {
  struct Case {
    const char* name;
    bool join_succeeds;
    bool lock_asked;
    bool unlocked_after;
  };
  const Case cases[] = {
      {"a failed join, a lock asked", false, true, false},
      {"a failed join, no lock", false, false, true},
      {"a join that succeeds after a lock asked", true, true, false},
      {"a join that succeeds, no lock", true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AdoptWorld world;
    auto& state = world.mine.state();
    const auto before = world.digest();
    auto swap = adopt::DataFolderSwap::begin(state, world.mine.data(),
                                             adopt::backup_path(world.mine.data(), adopt::merge_backup_infix, 1));
    ASSERT_TRUE(swap) << swap.error().describe();
    ASSERT_FALSE(state.is_unlocked().value());
    if (c.lock_asked) ASSERT_TRUE(safecore::api::vault::lock_vault(state));
    if (c.join_succeeds) {
      // The join's part: the fresh folder holds an account, unlocked here.
      fs::copy(swap->backup(), world.mine.data(), fs::copy_options::recursive);
      world.mine.unlock_default();
      swap->finish();
      EXPECT_EQ(world.mine.item_count() > 0, c.unlocked_after);
    } else {
      swap->roll_back(safecore::CoreFailure(FfiError(FfiError::InvalidCredentials{})), "adopt");
      EXPECT_EQ(sync_join_support::digest_difference(before, world.digest()), "") << "the old data is back";
    }
    EXPECT_EQ(state.is_unlocked().value(), c.unlocked_after);
  }
}

// A failure at a file operation of the adoption, at a subset of them or
// at every one.
TEST(SyncAdoptFaults, EveryFailedRunLeavesTheOldDataInPlaceAndTheUserUnlocked) {
  sync_join_support::sweep_file_faults<AdoptWorld>(base::testing::Sweep::subset);
}

TEST(SyncAdoptFaultsLong, EveryFailedRunLeavesTheOldDataInPlaceAndTheUserUnlocked) {
  sync_join_support::sweep_file_faults<AdoptWorld>(base::testing::Sweep::exhaustive);
}

}  // namespace sync_adopt_test
