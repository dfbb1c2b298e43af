// The master password, its hint and the recovery key. Only the account key's
// wraps change; vault keys, key slots and items stay as they are.
#include <system_error>
#include <utility>

#include "base/log.hpp"
#include "crypto_core/account.hpp"
#include "crypto_core/recovery.hpp"
#include "generated/safecore/api/vault/functions.hpp"
#include "safecore/account_store/account_lock.hpp"
#include "safecore/account_store/files.hpp"
#include "safecore/api/biometric/biometric.hpp"
#include "safecore/api/sync/publish_keyset.hpp"
#include "safecore/api/vault/account_lifecycle.hpp"
#include "safecore/call_boundary.hpp"
#include "safecore/data_dir.hpp"
#include "safecore/files.hpp"
#include "safecore/session/lock.hpp"
#include "safecore/utf8.hpp"
#include "vault_core/time/now.hpp"
#include "vault_core/types/text.hpp"

namespace safecore::api::vault {

namespace fs = std::filesystem;

namespace {

// Takes the new password wrap into "account.json" as it is on disk now, so
// that a vault entry added meanwhile is kept.
std::expected<void, FfiError> store_password_wrap(const fs::path& data_dir, const crypto_core::AccountKeySet& changed) {
  // The two fields are copied into the key set that update_account hands over, because `changed`
  // grew out of an earlier load and may be stale. If that load saw vault A and vault B was added
  // while the new wrap was being made, `current` lists A and B, and both survive the write.
  auto stored = account_store::update_account(
      data_dir, [&](crypto_core::AccountKeySet& current) -> std::expected<void, FfiError> {
        // A different id means another account has taken the file's place since the load. Its key
        // set must not receive a wrap of this account's key, or its password would open the wrong
        // key.
        if (current.account_id != changed.account_id)
          return std::unexpected(FfiError::InvalidInput{"account id mismatch"});
        // These two belong together: the wrap opens only with a key derived under the same kdf
        // settings, so taking over one alone would lock the password out. The recovery wrap in
        // `current` is left as it is.
        current.kdf = changed.kdf;
        current.wrapped_ark = changed.wrapped_ark;
        return {};
      });
  if (!stored) return std::unexpected(std::move(stored.error()));
  return {};
}

void warn_after_change(std::string_view what, const FfiError& error) {
  base::log_line("[Orbalen] master password changed, but " + std::string(what) + " failed: " + error.display());
}

// What follows once the new password is in force. The change has happened
// whatever fails here, so a failure is a warning, never the call's result.
CoreResult<void> finish_password_change(CoreState& state, const fs::path& data_dir) {
  // The time of the change, in milliseconds. It is written only after the new wrap is stored, so
  // it does not record a change that failed.
  if (auto meta = account_store::save_password_meta(data_dir, vault_core::time::now_ms()); !meta)
    warn_after_change("writing account.password.json", meta.error());
  // Runs after the wrap is on disk and before the session is locked. It hands back nothing that is
  // looked at here, so it cannot stop the steps below.
  api::sync::publish_account_keyset(state, data_dir);
  // The result is held back instead of returned at once, so that the biometric envelope is removed
  // even when locking fails.
  auto locked = session::lock_all(state);
  // The envelope wraps the account key for the old unlock; biometric unlock is set up again after.
  if (auto removed = biometric::disable_biometric_unlock(); !removed) {
    // An abort goes ahead of a lock error: if both happened, the caller sees the abort. Other
    // removal failures are only logged, and ffi_error() is dereferenced only once an abort is
    // ruled out.
    if (removed.error().is_aborted()) return std::unexpected(std::move(removed.error()));
    warn_after_change("removing account.biometric.json", *removed.error().ffi_error());
  }
  // An error from here does not mean that the old password still holds, since the new wrap was
  // stored before this function was called.
  if (!locked) return std::unexpected(std::move(locked.error()));
  return {};
}

}  // namespace

// Works from the stored key set and the current password, without asking whether the session is
// unlocked. Nothing is written until change_password has succeeded, so a failure up to there
// leaves "account.json" as it was. On success the session ends up locked, and the user has to
// unlock with the new password.
CoreResult<void> change_master_password(CoreState& state, const base::SecretString& current_password,
                                        const base::SecretString& new_password, const crypto_core::KdfCost& cost) {
  auto data = data_dir();
  if (!data) return std::unexpected(std::move(data.error()));
  auto account = account_store::load_account(*data);
  if (!account) return std::unexpected(std::move(account.error()));
  auto changed = crypto_core::account::change_password(current_password.view(), new_password.view(), *account, cost);
  if (!changed) return std::unexpected(FfiError::from_crypto_error(changed.error()));
  if (auto stored = store_password_wrap(*data, *changed); !stored) return std::unexpected(std::move(stored.error()));
  return finish_password_change(state, *data);
}

// Takes the same path as change_master_password, with the recovery key in place of the current
// password, so it works for a locked account. The recovery wrap is not replaced on disk.
CoreResult<void> reset_master_password_with_recovery_key(CoreState& state, const base::SecretString& recovery_key,
                                                         const base::SecretString& new_password,
                                                         const crypto_core::KdfCost& cost) {
  auto data = data_dir();
  if (!data) return std::unexpected(std::move(data.error()));
  auto account = account_store::load_account(*data);
  if (!account) return std::unexpected(std::move(account.error()));
  auto changed =
      crypto_core::account::reset_password_with_recovery_key(recovery_key.view(), new_password.view(), *account, cost);
  if (!changed) return std::unexpected(FfiError::from_crypto_error(changed.error()));
  if (auto stored = store_password_wrap(*data, *changed); !stored) return std::unexpected(std::move(stored.error()));
  // Kept until the hint is cleared, so that a failed lock does not leave the old hint behind.
  // Failing to clear the hint is ignored, as the new password is already in force.
  auto finished = finish_password_change(state, *data);
  // Whoever needed the recovery key has forgotten the password the hint was for.
  (void)account_store::save_password_hint(*data, std::nullopt);
  return finished;
}

// Needs an unlocked account, because the new wrap is made from the account key held in memory. The
// recovery key is returned only after its wrap is stored, so a failed write never hands out a key
// that opens nothing. Calling this again overwrites the stored recovery wrap.
CoreResult<base::SecretString> setup_recovery_key(CoreState& state) {
  auto data = data_dir();
  if (!data) return std::unexpected(std::move(data.error()));
  auto allowed = state.gate().access_allowed();
  if (!allowed) return std::unexpected(std::move(allowed.error()));
  if (!*allowed) return std::unexpected(FfiError::NotUnlocked{});

  // Carries the result out of the callback. It stays empty if use_account does not run the
  // callback.
  std::optional<std::expected<crypto_core::account::RecoverySetup, crypto_core::CryptoError>> setup;
  auto used = state.use_account([&](const crypto_core::UnlockedAccount& account) {
    setup.emplace(crypto_core::account::setup_recovery_key(account));
  });
  if (!used) return std::unexpected(std::move(used.error()));
  // Has to come before `setup` is dereferenced: false means that there was no unlocked account to
  // work on, and `setup` is then still empty.
  if (!*used) return std::unexpected(FfiError::NotUnlocked{});
  if (!*setup) return std::unexpected(FfiError::from_crypto_error((*setup).error()));

  auto stored =
      account_store::update_account(*data, [&](crypto_core::AccountKeySet& current) -> std::expected<void, FfiError> {
        // Only this field changes, so the password wrap and the vault entries keep the values
        // found in `current`.
        current.wrapped_ark_recovery = (*setup)->wrapped_ark_recovery;
        return {};
      });
  if (!stored) return std::unexpected(std::move(stored.error()));
  api::sync::publish_account_keyset(state, *data);
  return std::move((*setup)->recovery_key);
}

// Both the gate and an unlocked account are required. A failed query is returned as its own error,
// while a plain "no" from either becomes NotUnlocked.
CoreResult<void> set_master_password_hint(CoreState& state, std::optional<std::string> hint) {
  auto allowed = state.gate().access_allowed();
  if (!allowed) return std::unexpected(std::move(allowed.error()));
  auto unlocked = state.account_unlocked();
  if (!unlocked) return std::unexpected(std::move(unlocked.error()));
  if (!*allowed || !*unlocked) return std::unexpected(FfiError::NotUnlocked{});
  auto data = data_dir();
  if (!data) return std::unexpected(std::move(data.error()));
  // A view into `hint`, which outlives the save. No hint stays nullopt, the value the recovery
  // reset uses to clear it, whereas an empty string is passed on as a present but empty text.
  std::optional<std::string_view> text;
  if (hint) text = *hint;
  if (auto saved = account_store::save_password_hint(*data, text); !saved)
    return std::unexpected(std::move(saved.error()));
  return {};
}

// ---- The bridge's functions.

std::expected<void, FfiError> change_master_password(base::SecretString current_password,
                                                     base::SecretString replacement_password) {
  // The CoreState argument selects the overload above. The cost is left out, so its declared
  // default applies.
  return ffi_result(change_master_password(session::core_state(), current_password, replacement_password));
}

std::expected<void, FfiError> reset_master_password_with_recovery_key(base::SecretString recovery_key,
                                                                      base::SecretString replacement_password) {
  return ffi_result(reset_master_password_with_recovery_key(session::core_state(), recovery_key, replacement_password));
}

std::expected<base::SecretString, FfiError> setup_recovery_key() {
  return ffi_result(setup_recovery_key(session::core_state()));
}

// False also covers a missing data folder and an account that cannot be loaded, so it does not
// prove that no recovery key was set up. Works while locked.
bool recovery_key_enabled() {
  auto data = data_dir();
  if (!data) return false;
  auto account = account_store::load_account(*data);
  return account && account->wrapped_ark_recovery.has_value();
}

// Asks for no unlock, so the hint can be read on a locked account. A missing, unreadable or
// non-UTF-8 file counts as no hint, and so does a blank one: two spaces and a newline trim to
// nothing and give nullopt.
std::optional<std::string> master_password_hint() {
  auto data = data_dir();
  if (!data) return std::nullopt;
  auto text = read_file(*data / account_store::password_hint_file_name);
  if (!text || !is_valid_utf8(*text)) return std::nullopt;
  const std::string_view trimmed = vault_core::trim_white_space(*text);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

std::expected<void, FfiError> set_master_password_hint(std::optional<std::string> hint) {
  return ffi_result(set_master_password_hint(session::core_state(), std::move(hint)));
}

}  // namespace safecore::api::vault
