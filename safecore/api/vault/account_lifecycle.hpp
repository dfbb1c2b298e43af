// The account's life cycle over one process state: creating the account
// and a vault, unlocking and locking, and the master password, its hint and
// the recovery key. The bridge's functions (safecore/api/vault/functions.hpp)
// run these on the process's state with the account's key-derivation cost;
// tests pass their own state and a cheaper cost.
#pragma once

#include <optional>
#include <string>

#include "base/secret.hpp"
#include "crypto_core/kdf.hpp"
#include "generated/safecore/api/vault/records.hpp"
#include "safecore/account_store/unlock.hpp"
#include "safecore/core_result.hpp"
#include "safecore/session/state.hpp"
#include "safecore/session/unlock.hpp"

namespace safecore::api::vault {

using session::CoreState;

// ---- Creating (the account on the way when there is none).
CoreResult<CreateVaultOutput> create_vault(CoreState& state, const base::SecretString& master_password,
                                           std::optional<std::string> vault_id,
                                           const crypto_core::KdfCost& cost = crypto_core::account_kdf_cost);
bool vault_exists(CoreState& state, std::optional<std::string> vault_id);

// ---- Unlocking and locking.
CoreResult<void> unlock(CoreState& state, const base::SecretString& password, std::optional<std::string> vault_id,
                        const session::VaultUpkeep& upkeep = session::default_vault_upkeep());
// As `unlock`, the account key unwrapped by `open` (a key rotation holds the
// new password's key it has just derived).
CoreResult<void> unlock_with_opener(CoreState& state, const account_store::AccountOpener& open,
                                    std::optional<std::string> vault_id, const session::VaultUpkeep& upkeep);
CoreResult<void> lock_vault(CoreState& state);
CoreResult<bool> is_unlocked(CoreState& state);

// ---- The master password, its hint and the recovery key.
CoreResult<void> change_master_password(CoreState& state, const base::SecretString& current_password,
                                        const base::SecretString& new_password,
                                        const crypto_core::KdfCost& cost = crypto_core::account_kdf_cost);
CoreResult<base::SecretString> setup_recovery_key(CoreState& state);
CoreResult<void> reset_master_password_with_recovery_key(
    CoreState& state, const base::SecretString& recovery_key, const base::SecretString& new_password,
    const crypto_core::KdfCost& cost = crypto_core::account_kdf_cost);
CoreResult<void> set_master_password_hint(CoreState& state, std::optional<std::string> hint);

}  // namespace safecore::api::vault
