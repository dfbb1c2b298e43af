/*
 * Creates, opens and replaces the wrapped keys of accounts and their vaults. Wrapping and
 * unwrapping build their associated data with the same functions, so both sides agree on ids and
 * parameters. Every new KEK passes through wrap_vault_chain, whether the keys below it are random,
 * derived or carried over, and open_vault_keys walks the same chain down again. Only PasswordKeys
 * keeps state between calls. The records passed in are not changed: results come back as new
 * values for the caller to store, and an error comes back without a partial result.
 */
#include "crypto_core/account.hpp"

#include <algorithm>
#include <array>
#include <iterator>

#include "crypto_core/aad.hpp"
#include "crypto_core/blake3.hpp"
#include "crypto_core/labels.hpp"
#include "crypto_core/random.hpp"
#include "crypto_core/record_version.hpp"
#include "crypto_core/wrap.hpp"

namespace crypto_core {

namespace {

// The derivation input is the key in bytes 0 to 31 and the id in bytes 32 to 47. The id gives each
// vault its own keys under one shared key, and the context separates the VMK from the IKEK.
// Changing the layout or a context changes the derived keys, so they would no longer match those
// already in use.
base::SecretKey32 derive_with_context(std::string_view context, const base::SecretKey32& key, const RawId& id) {
  std::array<std::uint8_t, 48> material{};
  std::copy(key.bytes().begin(), key.bytes().end(), material.begin());
  std::copy(id.begin(), id.end(), material.begin() + 32);
  base::SecretKey32 out;
  blake3::derive_key(context, material, out.mutable_bytes());
  // The plain array holds a copy of the key and would otherwise leave it on the stack.
  base::secure_wipe(material.data(), material.size());
  return out;
}

}  // namespace

SharedVaultDerivedKeys derive_shared_vault_keys(const base::SecretKey32& shared_vault_key, const RawId& vault_id) {
  return {derive_with_context(labels::shared_vmk_context, shared_vault_key, vault_id),
          derive_with_context(labels::shared_ikek_context, shared_vault_key, vault_id)};
}

}  // namespace crypto_core

namespace crypto_core::account {

namespace {

// Also returned where no unwrap was tried, such as for mismatched ids, so the caller sees the same
// kind of error as for a failed decryption.
const CryptoError decrypt_failed{CryptoError::Kind::Decrypt};

// The three wraps of one vault's chain, from already open keys.
std::expected<VaultKeyMaterial, CryptoError> wrap_vault_chain(const UnlockedAccount& unlocked, const RawId& vault_id,
                                                              base::SecretKey32 kek, base::SecretKey32 vmk,
                                                              base::SecretKey32 ikek) {
  auto wrapped_kek = wrap_key(unlocked.ark, kek, vault_kek_wrap_aad(unlocked.account_id, vault_id));
  if (!wrapped_kek) return std::unexpected(wrapped_kek.error());
  auto wrapped_vmk = wrap_key(kek, vmk, vmk_wrap_aad(unlocked.account_id, vault_id));
  if (!wrapped_vmk) return std::unexpected(wrapped_vmk.error());
  auto wrapped_ikek = wrap_key(vmk, ikek, ikek_wrap_aad(vault_id));
  if (!wrapped_ikek) return std::unexpected(wrapped_ikek.error());
  // The moves come last because the wraps above read all three keys. The open keys are returned
  // beside their wraps, so the caller can use the vault without unwrapping anything.
  return VaultKeyMaterial{
      AccountVaultEntry{vault_id, std::move(*wrapped_kek)},
      VaultKeySlot{VaultKeySlot::current_version, unlocked.account_id, vault_id, std::move(*wrapped_vmk),
                   std::move(*wrapped_ikek)},
      VaultKeys{std::move(kek), std::move(vmk), std::move(ikek), unlocked.account_id, vault_id},
  };
}

// A fresh password wrap of `ark`: new salt, new parameters, new password key.
struct PasswordWrap {
  KdfParams kdf;
  WrappedKey wrapped_ark;
  // rekey_account hands this key on to its caller; change_password lets it go with the struct.
  base::SecretKey32 password_key;
};

// The parameters are made first, since both the password key and the associated data of the wrap
// depend on them. The two must be stored together: an ARK wrap beside other parameters no longer
// opens.
std::expected<PasswordWrap, CryptoError> wrap_under_new_password(std::string_view password,
                                                                 const base::SecretKey32& ark, const RawId& account_id,
                                                                 const KdfCost& cost) {
  auto kdf = new_kdf_params(cost);
  if (!kdf) return std::unexpected(kdf.error());
  auto password_key = derive_password_key(password, *kdf);
  if (!password_key) return std::unexpected(password_key.error());
  auto wrapped = wrap_key(*password_key, ark, ark_wrap_aad(account_id, *kdf));
  if (!wrapped) return std::unexpected(wrapped.error());
  return PasswordWrap{std::move(*kdf), std::move(*wrapped), std::move(*password_key)};
}

// An equal count and a slot for every entry make a one-to-one match, given distinct vault ids in
// the account. For vaults A and B, the slots A, A fail because B has none, and A, B, C fail on the
// count. No vaults with no slots passes. A vault left out would be missing from the new key set,
// which is built from the slots alone.
std::expected<void, CryptoError> check_rekey_covers_account(const AccountKeySet& account,
                                                            std::span<const VaultKeySlot> slots) {
  const bool covered = slots.size() == account.vaults.size() &&
                       std::all_of(account.vaults.begin(), account.vaults.end(), [&](const AccountVaultEntry& entry) {
                         return std::any_of(slots.begin(), slots.end(),
                                            [&](const VaultKeySlot& slot) { return slot.vault_id == entry.vault_id; });
                       });
  if (!covered) return std::unexpected(CryptoError::invalid_argument("rekey must cover every vault of the account"));
  return {};
}

// Opens the vault with the old account and wraps three fresh random keys for the new one under the
// same vault id. The vault's contents are not touched here, so both the previous and the rotated
// keys are returned.
std::expected<VaultRekey, CryptoError> rotate_vault(const UnlockedAccount& old_account,
                                                    const UnlockedAccount& new_account, const AccountKeySet& account,
                                                    const VaultKeySlot& slot) {
  const auto entry = std::find_if(account.vaults.begin(), account.vaults.end(),
                                  [&](const AccountVaultEntry& e) { return e.vault_id == slot.vault_id; });
  if (entry == account.vaults.end())
    return std::unexpected(CryptoError::invalid_argument("slot without account entry"));
  // Opening the old keys first also rejects a slot that does not belong to the old account, before
  // new keys are drawn.
  auto previous = open_vault_keys(old_account, *entry, slot);
  if (!previous) return std::unexpected(previous.error());
  auto kek = random_key32();
  if (!kek) return std::unexpected(kek.error());
  auto vmk = random_key32();
  if (!vmk) return std::unexpected(vmk.error());
  auto ikek = random_key32();
  if (!ikek) return std::unexpected(ikek.error());
  auto rotated = wrap_vault_chain(new_account, slot.vault_id, std::move(*kek), std::move(*vmk), std::move(*ikek));
  if (!rotated) return std::unexpected(rotated.error());
  return VaultRekey{std::move(rotated->entry), std::move(rotated->slot), std::move(*previous),
                    std::move(rotated->keys)};
}

}  // namespace

// Includes the encoded parameters, so an edited salt or cost in the record makes the unwrap fail
// even with the right password. As in the functions below, the order of the parts is fixed by
// existing wraps: change it and they stop opening.
std::vector<std::uint8_t> ark_wrap_aad(const RawId& account_id, const KdfParams& kdf) {
  return AadBuilder().add(labels::ark_wrap).add(account_id).add(kdf_encoding(kdf)).take();
}

std::vector<std::uint8_t> vault_kek_wrap_aad(const RawId& account_id, const RawId& vault_id) {
  return AadBuilder().add(labels::vault_kek_wrap).add(account_id).add(vault_id).take();
}

std::vector<std::uint8_t> vmk_wrap_aad(const RawId& account_id, const RawId& vault_id) {
  return AadBuilder().add(labels::vmk_wrap).add(account_id).add(vault_id).take();
}

// Leaves out the account id, so this link is bound to the vault and its VMK but not to an account.
std::vector<std::uint8_t> ikek_wrap_aad(const RawId& vault_id) {
  return AadBuilder().add(labels::ikek_wrap).add(vault_id).take();
}

std::expected<NewAccount, CryptoError> create_account(std::string_view master_password, const KdfCost& cost) {
  // Refused before the costly derivation.
  if (master_password.empty()) return std::unexpected(CryptoError::invalid_argument("master password is empty"));
  auto account_id = random_array<16>();
  if (!account_id) return std::unexpected(account_id.error());
  auto kdf = new_kdf_params(cost);
  if (!kdf) return std::unexpected(kdf.error());
  auto password_key = derive_password_key(master_password, *kdf);
  if (!password_key) return std::unexpected(password_key.error());
  // The ARK is random and not derived from the password, which lets change_password replace its
  // wrap and leave the vaults alone.
  auto ark = random_key32();
  if (!ark) return std::unexpected(ark.error());
  auto wrapped_ark = wrap_key(*password_key, *ark, ark_wrap_aad(*account_id, *kdf));
  if (!wrapped_ark) return std::unexpected(wrapped_ark.error());

  // No vault entry is added, so unlock_account_with_ark refuses this account until it has its
  // first vault.
  AccountKeySet account;
  account.account_id = *account_id;
  account.created_at = 0;
  account.kdf = std::move(*kdf);
  account.wrapped_ark = std::move(*wrapped_ark);
  return NewAccount{std::move(account), UnlockedAccount{std::move(*ark), *account_id}};
}

// The version and parameter checks come before the derivation, so a refused record costs none. The
// function called at the end repeats them because it can also be called directly.
std::expected<UnlockedAccount, CryptoError> unlock_account(std::string_view password, const AccountKeySet& account) {
  if (auto ok = check_record_version(account.version, AccountKeySet::current_version); !ok) {
    return std::unexpected(ok.error());
  }
  if (auto ok = check_client_minimum(account.kdf); !ok) return std::unexpected(ok.error());
  auto password_key = derive_password_key(password, account.kdf);
  if (!password_key) return std::unexpected(password_key.error());
  return unlock_account_with_password_key(*password_key, account);
}

std::expected<UnlockedAccount, CryptoError> unlock_account_with_password_key(const base::SecretKey32& password_key,
                                                                             const AccountKeySet& account) {
  if (auto ok = check_record_version(account.version, AccountKeySet::current_version); !ok) {
    return std::unexpected(ok.error());
  }
  if (auto ok = check_client_minimum(account.kdf); !ok) return std::unexpected(ok.error());
  // Nothing compares passwords: a wrong one gives a different key, and this unwrap fails.
  auto ark = unwrap_key(password_key, account.wrapped_ark, ark_wrap_aad(account.account_id, account.kdf));
  if (!ark) return std::unexpected(ark.error());
  return UnlockedAccount{std::move(*ark), account.account_id};
}

// The object holds only a view of the password, so the caller's text must outlive it. Each call
// may add to the cache, so concurrent calls on one object need a lock.
std::expected<UnlockedAccount, CryptoError> PasswordKeys::unlock(const AccountKeySet& account) {
  if (auto ok = check_record_version(account.version, AccountKeySet::current_version); !ok) {
    return std::unexpected(ok.error());
  }
  if (auto ok = check_client_minimum(account.kdf); !ok) return std::unexpected(ok.error());
  // Matches on the whole parameter set. Three accounts of which two share their parameters cost
  // two derivations.
  auto known = std::find_if(derived_.begin(), derived_.end(), [&](const auto& d) { return d.first == account.kdf; });
  if (known == derived_.end()) {
    auto password_key = derive_password_key(password_, account.kdf);
    if (!password_key) return std::unexpected(password_key.error());
    // Stored before the unwrap is tried, so a wrong password is not derived again for the same
    // parameters either.
    derived_.emplace_back(account.kdf, std::move(*password_key));
    // Adding an element may move the vector's storage, so the iterator from the search is
    // replaced.
    known = std::prev(derived_.end());
  }
  return unlock_account_with_password_key(known->second, account);
}

std::expected<UnlockedAccount, CryptoError> unlock_account_with_ark(const base::SecretKey32& candidate,
                                                                    const AccountKeySet& account) {
  // Without a vault there is nothing to test the candidate against, so it is refused rather than
  // taken unproven.
  if (account.vaults.empty()) return std::unexpected(decrypt_failed);
  const AccountVaultEntry& first = account.vaults.front();
  // Opening the first vault's KEK proves the candidate; the KEK itself is dropped at once.
  auto kek = unwrap_key(candidate, first.wrapped_kek, vault_kek_wrap_aad(account.account_id, first.vault_id));
  if (!kek) return std::unexpected(kek.error());
  kek->wipe();
  // The caller keeps its candidate; the result owns a copy.
  return UnlockedAccount{candidate.clone(), account.account_id};
}

std::expected<AccountKeySet, CryptoError> change_password(std::string_view current_password,
                                                          std::string_view new_password, const AccountKeySet& account,
                                                          const KdfCost& cost) {
  if (new_password.empty()) return std::unexpected(CryptoError::invalid_argument("new password is empty"));
  // Proves the current password and yields the ARK that the new wrap needs.
  auto unlocked = unlock_account(current_password, account);
  if (!unlocked) return std::unexpected(unlocked.error());
  auto rewrapped = wrap_under_new_password(new_password, unlocked->ark, account.account_id, cost);
  if (!rewrapped) return std::unexpected(rewrapped.error());
  // The copy keeps the ids, the vault entries and any recovery wrap. They stay valid because the
  // ARK and the account id do not change.
  AccountKeySet changed = account;
  changed.kdf = std::move(rewrapped->kdf);
  changed.wrapped_ark = std::move(rewrapped->wrapped_ark);
  return changed;
}

// Unlocks with the old password, wraps a new ARK under the new one, then rotates the vaults one by
// one. If any step fails the whole rekey is dropped, so the caller never gets an account with only
// some vaults rotated.
std::expected<RekeyResult, CryptoError> rekey_account(std::string_view current_password, std::string_view new_password,
                                                      const AccountKeySet& account, std::span<const VaultKeySlot> slots,
                                                      const KdfCost& cost) {
  if (new_password.empty()) return std::unexpected(CryptoError::invalid_argument("new password is empty"));
  auto old_account = unlock_account(current_password, account);
  if (!old_account) return std::unexpected(old_account.error());
  if (auto ok = check_rekey_covers_account(account, slots); !ok) return std::unexpected(ok.error());

  auto new_ark = random_key32();
  if (!new_ark) return std::unexpected(new_ark.error());
  // Must come before the ARK is moved into new_account below.
  auto password_wrap = wrap_under_new_password(new_password, *new_ark, account.account_id, cost);
  if (!password_wrap) return std::unexpected(password_wrap.error());
  UnlockedAccount new_account{std::move(*new_ark), account.account_id};

  std::vector<VaultRekey> vaults;
  vaults.reserve(slots.size());
  for (const VaultKeySlot& slot : slots) {
    auto rotated = rotate_vault(*old_account, new_account, account, slot);
    if (!rotated) return std::unexpected(rotated.error());
    vaults.push_back(std::move(*rotated));
  }

  // Filled field by field, not copied as in change_password, so nothing wrapped by the old ARK
  // slips through. A field added to the record is lost in a rekey unless it is set here too.
  AccountKeySet rekeyed;
  rekeyed.version = AccountKeySet::current_version;
  rekeyed.account_id = account.account_id;
  rekeyed.created_at = account.created_at;
  rekeyed.kdf = std::move(password_wrap->kdf);
  rekeyed.wrapped_ark = std::move(password_wrap->wrapped_ark);
  rekeyed.wrapped_ark_recovery.reset();  // it wraps the old ARK
  // Has to run before the vaults are moved into the result.
  rekeyed.vaults = rekey_collect_vault_entries(vaults);
  return RekeyResult{std::move(rekeyed), std::move(vaults), std::move(new_account), std::move(*old_account),
                     std::move(password_wrap->password_key)};
}

// Copies the entries and leaves the rekeys whole for the caller. The order is that of the slots,
// not of the old account, so a different vault may come first and be the one
// unlock_account_with_ark tests.
std::vector<AccountVaultEntry> rekey_collect_vault_entries(std::span<const VaultRekey> vaults) {
  std::vector<AccountVaultEntry> entries;
  entries.reserve(vaults.size());
  for (const VaultRekey& v : vaults) entries.push_back(v.entry);
  return entries;
}

// Draws the id and the three keys independently of each other. The account record is not updated:
// the caller has to add the entry to it and store the slot.
std::expected<VaultKeyMaterial, CryptoError> create_vault_keys(const UnlockedAccount& unlocked) {
  auto vault_id = random_array<16>();
  if (!vault_id) return std::unexpected(vault_id.error());
  auto kek = random_key32();
  if (!kek) return std::unexpected(kek.error());
  auto vmk = random_key32();
  if (!vmk) return std::unexpected(vmk.error());
  auto ikek = random_key32();
  if (!ikek) return std::unexpected(ikek.error());
  return wrap_vault_chain(unlocked, *vault_id, std::move(*kek), std::move(*vmk), std::move(*ikek));
}

// Takes over the VMK and IKEK and draws only the KEK. The returned entry and slot belong together:
// an older entry opens an older KEK, which cannot unwrap the VMK in this slot.
std::expected<VaultKeyMaterial, CryptoError> new_vault_keys(const UnlockedAccount& unlocked, const RawId& vault_id,
                                                            base::SecretKey32 vmk, base::SecretKey32 ikek) {
  auto kek = random_key32();
  if (!kek) return std::unexpected(kek.error());
  return wrap_vault_chain(unlocked, vault_id, std::move(*kek), std::move(vmk), std::move(ikek));
}

// Clones the keys, so the caller's set stays usable. The account id comes from the unlocked
// account and not from the keys, so keys opened under one account can be wrapped for another.
std::expected<VaultKeyMaterial, CryptoError> rewrap_vault_keys(const UnlockedAccount& unlocked, const VaultKeys& keys) {
  return new_vault_keys(unlocked, keys.vault_id, keys.vmk.clone(), keys.ikek.clone());
}

// Each key opens the next, from the ARK through KEK and VMK to the IKEK, so the order is fixed and
// the first failure ends the walk.
std::expected<VaultKeys, CryptoError> open_vault_keys(const UnlockedAccount& unlocked, const AccountVaultEntry& entry,
                                                      const VaultKeySlot& slot) {
  if (auto ok = check_record_version(slot.version, VaultKeySlot::current_version); !ok) {
    return std::unexpected(ok.error());
  }
  // Stops a slot of another account or vault before any key is opened.
  if (slot.account_id != unlocked.account_id || slot.vault_id != entry.vault_id) {
    return std::unexpected(decrypt_failed);
  }
  auto kek = unwrap_key(unlocked.ark, entry.wrapped_kek, vault_kek_wrap_aad(unlocked.account_id, entry.vault_id));
  if (!kek) return std::unexpected(kek.error());
  auto vmk = unwrap_key(*kek, slot.wrapped_vmk, vmk_wrap_aad(unlocked.account_id, slot.vault_id));
  if (!vmk) return std::unexpected(vmk.error());
  auto ikek = unwrap_key(*vmk, slot.wrapped_ikek, ikek_wrap_aad(slot.vault_id));
  if (!ikek) return std::unexpected(ikek.error());
  return VaultKeys{std::move(*kek), std::move(*vmk), std::move(*ikek), unlocked.account_id, slot.vault_id};
}

// Only the VMK and IKEK come from the shared key. The KEK is random, so each member's account gets
// its own entry and slot for the same vault keys.
std::expected<VaultKeyMaterial, CryptoError> new_shared_vault_keys(const UnlockedAccount& unlocked,
                                                                   const RawId& vault_id,
                                                                   const base::SecretKey32& shared_vault_key) {
  auto derived = derive_shared_vault_keys(shared_vault_key, vault_id);
  return new_vault_keys(unlocked, vault_id, std::move(derived.vmk), std::move(derived.ikek));
}

// Needs no ARK, because the open KEK in the given keys does the wrapping. The account entry stays
// valid and only the slot has to be replaced. The given keys still hold the old VMK and IKEK,
// which the new slot no longer yields.
std::expected<SharedVaultRewrap, CryptoError> rewrap_shared_vault_keys(const VaultKeys& keys,
                                                                       const base::SecretKey32& shared_vault_key) {
  auto derived = derive_shared_vault_keys(shared_vault_key, keys.vault_id);
  auto wrapped_vmk = wrap_key(keys.kek, derived.vmk, vmk_wrap_aad(keys.account_id, keys.vault_id));
  if (!wrapped_vmk) return std::unexpected(wrapped_vmk.error());
  auto wrapped_ikek = wrap_key(derived.vmk, derived.ikek, ikek_wrap_aad(keys.vault_id));
  if (!wrapped_ikek) return std::unexpected(wrapped_ikek.error());
  return SharedVaultRewrap{
      VaultKeySlot{VaultKeySlot::current_version, keys.account_id, keys.vault_id, std::move(*wrapped_vmk),
                   std::move(*wrapped_ikek)},
      VaultKeys{keys.kek.clone(), std::move(derived.vmk), std::move(derived.ikek), keys.account_id, keys.vault_id},
  };
}

}  // namespace crypto_core::account
