// The account key chain: password key -> account root key (ARK) -> per vault
// KEK -> VMK -> IKEK. Pure functions over the account and key-slot records;
// storing them is the account store's work.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "base/secret.hpp"
#include "crypto_core/error.hpp"
#include "crypto_core/kdf.hpp"
#include "crypto_core/keys.hpp"
#include "crypto_core/records.hpp"

namespace crypto_core {

// A shared vault's VMK and IKEK, derived from the key all its members hold.
struct SharedVaultDerivedKeys {
  base::SecretKey32 vmk;
  base::SecretKey32 ikek;
};

// Every member holding the same shared-vault key derives the same pair.
SharedVaultDerivedKeys derive_shared_vault_keys(const base::SecretKey32& shared_vault_key, const RawId& vault_id);

}  // namespace crypto_core

namespace crypto_core::account {

struct VaultKeyMaterial {
  AccountVaultEntry entry;
  VaultKeySlot slot;
  VaultKeys keys;
};

struct NewAccount {
  AccountKeySet account;  // created_at 0: the account store stamps it
  UnlockedAccount unlocked;
};

struct VaultRekey {
  AccountVaultEntry entry;
  VaultKeySlot slot;
  VaultKeys previous_keys;
  VaultKeys rotated_keys;
};

struct RekeyResult {
  AccountKeySet account;
  std::vector<VaultRekey> vaults;  // in the order of the slots given
  UnlockedAccount unlocked;        // with the new ARK
  UnlockedAccount previous;        // with the old ARK, for what the rotation re-wraps beside the slots
  base::SecretKey32 password_key;  // the new password's, under the new key set's parameters
};

struct SharedVaultRewrap {
  VaultKeySlot slot;
  VaultKeys keys;
};

// The operations that set a password write `cost` with a fresh salt; callers
// other than tests keep the default.
std::expected<NewAccount, CryptoError> create_account(std::string_view master_password,
                                                      const KdfCost& cost = account_kdf_cost);

std::expected<UnlockedAccount, CryptoError> unlock_account(std::string_view password, const AccountKeySet& account);

// As `unlock_account`, with the password's key already derived under the
// account's parameters (as a rekey derives it): every other check is the same.
std::expected<UnlockedAccount, CryptoError> unlock_account_with_password_key(const base::SecretKey32& password_key,
                                                                             const AccountKeySet& account);

// One password tried on several key sets (the bundles of a remote's vaults):
// its key is derived once for each set of parameters, salt included, so the
// vaults of one account cost one derivation. Each unlock checks what
// `unlock_account` checks, in the same order.
class PasswordKeys {
 public:
  explicit PasswordKeys(std::string_view password) : password_(password) {}
  std::expected<UnlockedAccount, CryptoError> unlock(const AccountKeySet& account);

 private:
  std::string_view password_;
  std::vector<std::pair<KdfParams, base::SecretKey32>> derived_;
};

// Accepts an ARK from outside the password path only if it opens the
// account's first vault.
std::expected<UnlockedAccount, CryptoError> unlock_account_with_ark(const base::SecretKey32& candidate,
                                                                    const AccountKeySet& account);

// Keeps the ARK; replaces only the password wrap and its parameters.
std::expected<AccountKeySet, CryptoError> change_password(std::string_view current_password,
                                                          std::string_view new_password, const AccountKeySet& account,
                                                          const KdfCost& cost = account_kdf_cost);

// Changes the password and rotates every key of the account. The slots must
// cover the account's vaults exactly.
std::expected<RekeyResult, CryptoError> rekey_account(std::string_view current_password, std::string_view new_password,
                                                      const AccountKeySet& account, std::span<const VaultKeySlot> slots,
                                                      const KdfCost& cost = account_kdf_cost);

std::vector<AccountVaultEntry> rekey_collect_vault_entries(std::span<const VaultRekey> vaults);

// A new vault: a fresh vault id, KEK, VMK and IKEK.
std::expected<VaultKeyMaterial, CryptoError> create_vault_keys(const UnlockedAccount& unlocked);

// Wraps an existing VMK and IKEK under a fresh KEK for this account.
std::expected<VaultKeyMaterial, CryptoError> new_vault_keys(const UnlockedAccount& unlocked, const RawId& vault_id,
                                                            base::SecretKey32 vmk, base::SecretKey32 ikek);

// The same VMK and IKEK (so every item of the vault) under a new KEK.
std::expected<VaultKeyMaterial, CryptoError> rewrap_vault_keys(const UnlockedAccount& unlocked, const VaultKeys& keys);

std::expected<VaultKeys, CryptoError> open_vault_keys(const UnlockedAccount& unlocked, const AccountVaultEntry& entry,
                                                      const VaultKeySlot& slot);

std::expected<VaultKeyMaterial, CryptoError> new_shared_vault_keys(const UnlockedAccount& unlocked,
                                                                   const RawId& vault_id,
                                                                   const base::SecretKey32& shared_vault_key);

// After a new shared-vault key: new VMK and IKEK under the unchanged KEK.
std::expected<SharedVaultRewrap, CryptoError> rewrap_shared_vault_keys(const VaultKeys& keys,
                                                                       const base::SecretKey32& shared_vault_key);

// Associated data of each link of the chain.
std::vector<std::uint8_t> ark_wrap_aad(const RawId& account_id, const KdfParams& kdf);
std::vector<std::uint8_t> vault_kek_wrap_aad(const RawId& account_id, const RawId& vault_id);
std::vector<std::uint8_t> vmk_wrap_aad(const RawId& account_id, const RawId& vault_id);
std::vector<std::uint8_t> ikek_wrap_aad(const RawId& vault_id);

}  // namespace crypto_core::account
