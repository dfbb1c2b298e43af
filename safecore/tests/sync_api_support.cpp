#include "safecore/tests/sync_api_support.hpp"

#include <system_error>

#include "safecore/api/sync/sync_secrets.hpp"
#include "safecore/session/lock.hpp"

namespace sync_api_support {

SyncVaultTest::SyncVaultTest() : data_dir_env("ORBALEN_DATA_DIR", dir.path().c_str()) {
  EXPECT_TRUE(safecore::api::sync::sync_secrets_cache().clear());
  keys = add_unlocked_vault("default");
}

SyncVaultTest::~SyncVaultTest() { EXPECT_TRUE(safecore::api::sync::sync_secrets_cache().clear()); }

crypto_core::VaultKeys SyncVaultTest::add_unlocked_vault(std::string_view id) {
  auto made = safecore::test::add_vault(data(), id, account);
  crypto_core::VaultKeys copy = made.keys.clone();
  auto manager = safecore::session::vault_folder_handle(vault(id));
  EXPECT_TRUE(manager);
  EXPECT_TRUE(
      state.insert_session(std::string(id), safecore::session::Session{std::move(*manager), std::move(made.keys)}));
  return copy;
}

crypto_core::VaultKeys SyncVaultTest::add_locked_vault(std::string_view id) {
  return safecore::test::add_vault(data(), id, account).keys.clone();
}

void SyncVaultTest::lock_everything() { ASSERT_TRUE(safecore::session::lock_all(state)); }

std::string file_text(const std::filesystem::path& path) { return safecore::test::read_text(path); }

bool exists(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

}  // namespace sync_api_support
