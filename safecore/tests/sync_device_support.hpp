// Computers of one account for the sync round tests: each has its own data
// folder, core state and clock, and the same vault ("default", same UUID and
// keys). A call made for a computer points ORBALEN_DATA_DIR at its folder
// first, so two of them take turns in one process.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "base/tests/temp_dir.hpp"
#include "base/time.hpp"
#include "crypto_core/keys.hpp"
#include "safecore/session/state.hpp"
#include "safecore/tests/account_fixture.hpp"
#include "safecore/tests/core_test_support.hpp"
#include "vault_core/payloads/item_payload.hpp"

namespace sync_device_support {

class Device {
 public:
  // A fresh account with the vault "default", its files saved, unlocked.
  explicit Device(safecore::test::TestAccount& account);
  // A copy of `other`'s data folder without its sync state: the same vault
  // on a second computer, unlocked.
  Device(const Device& other, safecore::test::TestAccount& account);
  ~Device();

  std::filesystem::path data() const { return dir_.path() / "orbalen"; }
  std::filesystem::path vault(std::string_view id = "default") const { return data() / id; }
  safecore::session::CoreState& state() {
    use();
    return *state_;
  }
  base::testing::TestClock& clock() { return clock_; }
  const crypto_core::VaultKeys& keys() const { return keys_; }
  // The UUID of "default" from its "vault.json".
  base::Uuid vault_uuid() const;
  // Points ORBALEN_DATA_DIR here.
  void use() const;
  // A vault of the account (entry saved in "account.json") unlocked here.
  void add_vault(std::string_view id, safecore::test::TestAccount& account);
  void lock();
  void unlock_default();

  std::string create(std::string title, std::string username = "anna", std::string password = "pw");
  // Changes the item as `change` says, one second later than the last change.
  void edit(const std::string& id, const std::function<void(vault_core::ItemPayload&)>& change);
  vault_core::ItemPayload item(const std::string& id);
  std::size_t item_count();

 private:
  void open_session(std::string_view id, crypto_core::VaultKeys keys);

  base::testing::TempDir dir_{"orbalen-sync-device"};
  base::testing::TestClock clock_;
  std::unique_ptr<safecore::session::CoreState> state_;
  crypto_core::VaultKeys keys_;
};

vault_core::ItemPayload login(std::string title, std::string username, std::string password);
std::string username_of(const vault_core::ItemPayload& payload);
std::string password_of(const vault_core::ItemPayload& payload);

}  // namespace sync_device_support
