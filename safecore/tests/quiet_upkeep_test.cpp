// Locking and unlocking through the real core with the upkeep behind the
// first rows: once a check found the vault in order and nothing in its
// folders changed since, the next unlock does not survey it again; any
// change (another program's while locked, this process's own, a stray file)
// has it checked whole.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/file_identity.hpp"
#include "safecore/api/vault/account_lifecycle.hpp"
#include "safecore/api/watchtower/audit_state.hpp"
#include "safecore/api/watchtower/scan.hpp"
#include "safecore/tests/item_fixture.hpp"
#include "safecore/tests/lifecycle_support.hpp"
#include "vault_core/store/paths.hpp"

namespace safecore::test {
namespace quiet_upkeep_test {

using namespace std::chrono_literals;

std::uint8_t rated_by_length(const base::SecretString& password) { return password.size() >= 12 ? 4 : 0; }

// Public: the table's changes reach into the fixture.
class UpkeepAfterALock : public ::testing::Test, public DataDirFixture {
 public:
  void SetUp() override {
    create();
    for (int i = 0; i < 12; ++i) {
      auto made = state.with_session("default", [&](session::Session& session) {
        vault_core::ItemPayload payload;
        payload.title = vault_core::Text("Login " + std::to_string(i));
        payload.body = vault_core::LoginBody{};
        return session.manager.edits().create_item(session.keys, std::move(payload));
      });
      ASSERT_TRUE(made);
      ids.push_back(made->id);
    }
    root = value_of(
        state.with_session("default", [](session::Session& session) -> vault_core::VaultResult<std::filesystem::path> {
          return session.manager.root();
        }));
    auto cloned = state.with_session("default", [this](session::Session& session) -> vault_core::VaultResult<bool> {
      keys = std::make_unique<crypto_core::VaultKeys>(session.keys->clone());
      return true;
    });
    ASSERT_TRUE(cloned);
    // Item files looked at within the file clock's tick of a write are checked again at the next upkeep.
    wait_until_settled();
    ASSERT_TRUE(api::vault::lock_vault(state));
    state.background_upkeep().set_enabled(true);
    state.background_upkeep().set_longest_wait(0ms);
  }
  void TearDown() override { state.stop_background_work(); }

  void wait_until_settled() { wait_until_item_files_settled(root); }
  // Unlocks until an upkeep finds nothing to check (a check that wrote
  // its stamp has the next one check again), a few times at most.
  void until_quiet(const std::function<void()>& while_unlocked = nullptr) {
    for (int unlocks = 0; unlocks < 4; ++unlocks)
      if (unlock_and_count(nullptr, while_unlocked) == 0u) return;
    FAIL() << "every unlock checked the vault again";
  }

  // How many vaults the upkeep after this unlock checked.
  std::uint64_t unlock_and_count(const std::function<void()>& while_locked = nullptr,
                                 const std::function<void()>& while_unlocked = nullptr) {
    if (while_locked) while_locked();
    const std::uint64_t before = state.background_upkeep().vaults_checked.load();
    EXPECT_TRUE(api::vault::unlock(state, base::SecretString(test_password), std::string("default")));
    state.background_upkeep().wait_until_done();
    const std::uint64_t checked = state.background_upkeep().vaults_checked.load() - before;
    if (while_unlocked) while_unlocked();
    EXPECT_TRUE(api::vault::lock_vault(state));
    return checked;
  }
  void rename_item(std::size_t at, std::string_view title, vault_core::manager::VaultManager& handle) {
    auto payload = handle.get_item(*keys, ids[at]);
    ASSERT_TRUE(payload);
    payload->title = vault_core::Text(title);
    ASSERT_TRUE(handle.edits().update_item(*keys, ids[at], std::move(*payload), 1));
  }

  std::vector<base::Uuid> ids;
  std::filesystem::path root;
  std::unique_ptr<crypto_core::VaultKeys> keys;
};

TEST_F(UpkeepAfterALock, NothingChangedSinceACheckFoundItInOrderIsNotCheckedAgain) {
  EXPECT_EQ(unlock_and_count(), 1u);  // the vault's first check leaves its stamp
  EXPECT_EQ(unlock_and_count(), 1u);  // finds it all in order and writes nothing
  EXPECT_EQ(unlock_and_count(), 0u);
  EXPECT_EQ(unlock_and_count(), 0u);
}

struct Change {
  std::string name;
  std::function<void(UpkeepAfterALock&)> while_locked;
};

TEST_F(UpkeepAfterALock, AnyChangeSinceHasItCheckedWhole) {
  const std::vector<Change> changes{
      {"AnotherProgramEditsAnItem",
       [](UpkeepAfterALock& t) {
         auto other = session::vault_folder_handle(t.root);
         ASSERT_TRUE(other);
         t.rename_item(3, "Renamed elsewhere", *other);
       }},
      {"AnItemFileIsRewrittenInPlace",
       [](UpkeepAfterALock& t) {
         const auto file = vault_core::item_path(t.root, t.ids[5]);
         std::string bytes;
         {
           std::ifstream in(file, std::ios::binary);
           bytes.assign(std::istreambuf_iterator<char>(in), {});
         }
         ASSERT_FALSE(bytes.empty());
         std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
       }},
      {"AFileAppearsInTheTrash",
       [](UpkeepAfterALock& t) { std::ofstream(vault_core::trash_dir(t.root) / "stray") << "x"; }},
  };
  until_quiet();
  for (const auto& change : changes) {
    SCOPED_TRACE(change.name);
    EXPECT_EQ(unlock_and_count([&] { change.while_locked(*this); }), 1u);
    until_quiet();
  }
}

// The index's texts and the scan's entries written to disk for the next
// start (after the warming, after the scan, at a lock) are not a change of
// the vault: a lock and unlock with nothing else changed is not checked,
// and with nothing read meanwhile its lock does not write them again.
TEST_F(UpkeepAfterALock, WhatTheIndexAndTheScanKeepOnDiskIsNoChange) {
  // The program's own, whose cache a lock seals.
  auto& audit = api::watchtower::audit_state();
  const auto warm_and_scan = [&] {
    state.index_warmer().wait_until_done();
    ASSERT_TRUE(api::watchtower::security_scan(state, audit, {std::nullopt, false, 0}, &rated_by_length, 1));
  };
  state.index_warmer().set_enabled(true);
  until_quiet(warm_and_scan);
  const auto index_file = base::file_identity(root / "kept" / "index.enc");
  const auto scan_file = base::file_identity(root / "kept" / "scan.enc");
  ASSERT_TRUE(index_file);
  ASSERT_TRUE(scan_file);
  EXPECT_EQ(unlock_and_count(nullptr, warm_and_scan), 0u);
  EXPECT_EQ(unlock_and_count(nullptr, warm_and_scan), 0u);
  // Nothing read meanwhile: a lock does not write them again.
  EXPECT_EQ(base::file_identity(root / "kept" / "index.enc"), index_file);
  EXPECT_EQ(base::file_identity(root / "kept" / "scan.enc"), scan_file);
  audit.clear_scan_cache();
  (void)audit.take_sealed_scan("default");
  (void)audit.take_ratings();
}

// This process's own edit while unlocked is a change like any other.
TEST_F(UpkeepAfterALock, AnEditWhileUnlockedHasTheNextUnlockCheckIt) {
  until_quiet();
  ASSERT_TRUE(api::vault::unlock(state, base::SecretString(test_password), std::string("default")));
  state.background_upkeep().wait_until_done();
  auto edited = state.with_session("default", [&](session::Session& session) -> vault_core::VaultResult<bool> {
    auto payload = session.manager.get_item(session.keys, ids[0]);
    if (!payload) return std::unexpected(payload.error());
    payload->title = vault_core::Text("Renamed here");
    auto updated = session.manager.edits().update_item(session.keys, ids[0], std::move(*payload), 1);
    if (!updated) return std::unexpected(updated.error());
    return true;
  });
  ASSERT_TRUE(edited);
  ASSERT_TRUE(api::vault::lock_vault(state));
  EXPECT_EQ(unlock_and_count(), 1u);
}

}  // namespace quiet_upkeep_test
}  // namespace safecore::test
