// Unlocking with the master password, and locking.
#include <utility>

#include "crypto_core/account.hpp"
#include "generated/safecore/api/vault/functions.hpp"
#include "safecore/account_store/unlock.hpp"
#include "safecore/api/vault/account_lifecycle.hpp"
#include "safecore/api/vault/before_account_read.hpp"
#include "safecore/call_boundary.hpp"
#include "safecore/data_dir.hpp"
#include "safecore/session/lock.hpp"
#include "safecore/session/unlock.hpp"

namespace safecore::api::vault {

// The vault id only picks the active vault: every vault of the account opens.
CoreResult<void> unlock(CoreState& state, const base::SecretString& password, std::optional<std::string> vault_id,
                        const session::VaultUpkeep& upkeep) {
  // The opener borrows the password by reference, so it must not be kept beyond this call.
  return unlock_with_opener(
      state,
      [&password](const crypto_core::AccountKeySet& key_set) {
        return crypto_core::account::unlock_account(password.view(), key_set);
      },
      std::move(vault_id), upkeep);
}

// The shared path for any way of opening the account: `open` turns the stored key set into an
// unlocked account, and the rest does not depend on how. An error at any step ends the unlock
// there.
CoreResult<void> unlock_with_opener(CoreState& state, const account_store::AccountOpener& open,
                                    std::optional<std::string> vault_id, const session::VaultUpkeep& upkeep) {
  // Settled before the data folder is held, so a failure here ends the call before any account
  // file is read.
  auto chosen = state.vault_id_or_active(vault_id);
  if (!chosen) return std::unexpected(std::move(chosen.error()));
  std::string preferred = std::move(*chosen);
  auto data = data_dir();
  if (!data) return std::unexpected(std::move(data.error()));
  auto& prereader = state.manifest_prereader();
  return session::unlock_holding_data_folder(state, *data, [&]() -> CoreResult<void> {
    // Must run before the account is read below, so that the unlock does not start from a
    // half-finished change.
    settle_interrupted_changes(state, *data);
    // The preread manifests are fetched through a callback, so they are taken when
    // unlock_account_with asks for them and not before.
    auto unlocked = account_store::unlock_account_with(*data, open, state.clock(), session::unlock_file_survey(state),
                                                       [&] { return prereader.take(*data); });
    if (!unlocked) return std::unexpected(std::move(unlocked.error()));
    // Still inside the callback, so the vaults are opened while the data folder is held. The
    // unlocked account is moved into the session.
    return session::open_vaults_after_unlock(state, std::move(*unlocked), std::move(preferred), upkeep);
  });
}

// Passes on only whether locking failed; the value that lock_as_asked returns on success is
// dropped.
CoreResult<void> lock_vault(CoreState& state) {
  if (auto locked = session::lock_as_asked(state); !locked) return std::unexpected(std::move(locked.error()));
  return {};
}

CoreResult<bool> is_unlocked(CoreState& state) {
  auto unlocked = state.is_unlocked();
  if (!unlocked) return std::unexpected(std::move(unlocked.error()));
  return *unlocked;
}

// ---- The bridge's functions. The password is wiped when its text is dropped.

std::expected<void, FfiError> unlock(base::SecretString password, std::optional<std::string> vault_id) {
  return ffi_result(unlock(session::core_state(), password, std::move(vault_id)));
}

std::expected<void, FfiError> lock_vault() { return ffi_result(lock_vault(session::core_state())); }

// A plain bool leaves no room for an error, hence ffi_value in place of ffi_result.
bool is_unlocked() { return ffi_value(session::core_state().is_unlocked()); }

}  // namespace safecore::api::vault
