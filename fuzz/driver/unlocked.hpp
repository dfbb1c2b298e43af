// The fixture's account, unlocked once per harness process over a private
// copy of its data folder: the account record, its root key and the keys
// and handle of the vault "default".
#pragma once

#include <filesystem>
#include <string_view>

#include "crypto_core/records.hpp"
#include "safecore/account_store/unlock.hpp"

namespace orbalen::fuzz {

struct Unlocked {
  std::filesystem::path data_dir;
  std::filesystem::path vault_folder;
  crypto_core::AccountKeySet account;
  crypto_core::UnlockedAccount unlocked;
  crypto_core::VaultKeys keys;
};

// Copies the fixture and unlocks it with the account key the seed generator
// kept (fixture_ark_file).
Unlocked unlock_fixture(std::string_view harness);

}  // namespace orbalen::fuzz
