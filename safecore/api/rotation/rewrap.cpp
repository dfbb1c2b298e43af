/*
 * Unwraps the vault's key-encrypting key with the old account key and wraps the same key under the
 * new one, leaving the entry passed in unchanged.
 */
#include "safecore/api/rotation/rewrap.hpp"

#include "crypto_core/account.hpp"
#include "crypto_core/wrap.hpp"

namespace safecore::api::rotation {

std::expected<crypto_core::AccountVaultEntry, crypto_core::CryptoError> rewrap_entry(
    const crypto_core::UnlockedAccount& old_account, const crypto_core::UnlockedAccount& new_account,
    const crypto_core::AccountVaultEntry& entry) {
  using crypto_core::account::vault_kek_wrap_aad;
  // The associated data names account and vault, so it must match what the entry was wrapped with;
  // an entry filed under another vault id fails here.
  auto kek = crypto_core::unwrap_key(old_account.ark, entry.wrapped_kek,
                                     vault_kek_wrap_aad(old_account.account_id, entry.vault_id));
  if (!kek) return std::unexpected(kek.error());
  auto wrapped =
      crypto_core::wrap_key(new_account.ark, *kek, vault_kek_wrap_aad(new_account.account_id, entry.vault_id));
  if (!wrapped) return std::unexpected(wrapped.error());
  return crypto_core::AccountVaultEntry{entry.vault_id, std::move(*wrapped)};
}

}  // namespace safecore::api::rotation
