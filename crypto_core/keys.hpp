// Open keys as they live in memory between unlock and lock. Every key wipes
// itself when dropped; copies are explicit (clone).
#pragma once

#include "base/secret.hpp"
#include "crypto_core/records.hpp"

namespace crypto_core {

struct UnlockedAccount {
  base::SecretKey32 ark;  // the account root key
  RawId account_id{};

  UnlockedAccount clone() const { return {ark.clone(), account_id}; }
};

// One vault's open chain: KEK (under the account root key), VMK and IKEK.
struct VaultKeys {
  base::SecretKey32 kek;
  base::SecretKey32 vmk;
  base::SecretKey32 ikek;
  RawId account_id{};
  RawId vault_id{};

  VaultKeys clone() const { return {kek.clone(), vmk.clone(), ikek.clone(), account_id, vault_id}; }
};

}  // namespace crypto_core
