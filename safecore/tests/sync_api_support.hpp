// A data folder with unlocked vaults for the sync API tests: ORBALEN_DATA_DIR
// points at a scratch folder, "default" (and any vault added) is unlocked in
// the fixture's own core state, and the process's sync secrets cache starts
// and ends empty.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "crypto_core/keys.hpp"
#include "safecore/session/state.hpp"
#include "safecore/tests/account_fixture.hpp"
#include "safecore/tests/core_test_support.hpp"

namespace sync_api_support {

class SyncVaultTest : public ::testing::Test {
 protected:
  SyncVaultTest();
  ~SyncVaultTest() override;

  std::filesystem::path data() const { return dir.path() / "orbalen"; }
  std::filesystem::path vault(std::string_view id = "default") const { return data() / id; }

  // A vault folder of the account, unlocked in `state`; returns a copy of its keys.
  crypto_core::VaultKeys add_unlocked_vault(std::string_view id);
  // A vault folder of the account whose session is not open.
  crypto_core::VaultKeys add_locked_vault(std::string_view id);
  // What lock_vault does to the process state.
  void lock_everything();

  safecore::test::TempDir dir;
  safecore::test::ScopedEnv data_dir_env;
  safecore::test::TestAccount account = safecore::test::shared_account();
  safecore::session::CoreState state;
  crypto_core::VaultKeys keys;  // those of "default"
};

std::string file_text(const std::filesystem::path& path);
bool exists(const std::filesystem::path& path);

}  // namespace sync_api_support
