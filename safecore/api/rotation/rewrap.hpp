// Moving a vault's account entry from the old account key to the new one:
// the key-encrypting key stays, so the vault's key slot still opens with it.
// Needs no key slot, so entries whose vault cannot be read now keep working.
#pragma once

#include <expected>

#include "crypto_core/error.hpp"
#include "crypto_core/keys.hpp"
#include "crypto_core/records.hpp"

namespace safecore::api::rotation {

// Decrypt when the old account key does not open the entry.
std::expected<crypto_core::AccountVaultEntry, crypto_core::CryptoError> rewrap_entry(
    const crypto_core::UnlockedAccount& old_account, const crypto_core::UnlockedAccount& new_account,
    const crypto_core::AccountVaultEntry& entry);

}  // namespace safecore::api::rotation
