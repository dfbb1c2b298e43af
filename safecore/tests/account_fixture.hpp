// Accounts and vaults on disk for the account-store and session tests, with
// the fast client-minimum key derivation.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "crypto_core/account.hpp"
#include "crypto_core/keys.hpp"
#include "crypto_core/records.hpp"

namespace safecore::test {

inline constexpr crypto_core::KdfCost fast_kdf{19456, 2, 1};
inline constexpr std::string_view test_password = "correct horse battery staple";
// The first retry pause of the remote stores in the sync tests: their servers
// fail on purpose and keep failing the same request, so waiting longer only
// costs time; the number of tries is the product's.
inline constexpr std::chrono::milliseconds store_retry_pause{1};

struct TestAccount {
  crypto_core::AccountKeySet key_set;
  crypto_core::UnlockedAccount unlocked;
};

TestAccount make_account(std::string_view password = test_password);
// A copy of one account made once per process (with test_password), for
// fixtures that need an account's keys and test nothing of the account
// itself: each derivation at the client minimum costs a tenth of a second
// in a sanitized test.
TestAccount shared_account();
// Copies of a few more accounts made once per process, told apart by
// `which` (and apart from shared_account()): for fixtures whose devices or
// members each need an account of their own, a fresh key set each case
// would cost a derivation per account.
TestAccount member_account(std::size_t which, std::string_view password = test_password);

struct TestVault {
  crypto_core::AccountVaultEntry entry;
  crypto_core::VaultKeySlot slot;
  crypto_core::VaultKeys keys;
};

// A vault folder (vault.json and its folders) with its key slot; the entry
// is added to the in-memory key set, not saved.
TestVault add_vault(const std::filesystem::path& data_dir, std::string_view folder, TestAccount& account);

// New vault keys without any folder.
TestVault new_vault_keys(const TestAccount& account);

}  // namespace safecore::test
