// Removing a member from a shared vault: a new shared-vault key, a
// re-encrypted copy of the local vault swapped in, the new member list
// published, the remote copy replaced and the member's invitation withdrawn.
// A pending record under the vault's folder in the identity folder names the
// new key until the whole change is done, so that the next membership refresh
// finishes it or undoes it after an interruption.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/uuid.hpp"
#include "crypto_core/signing.hpp"
#include "safecore/core_result.hpp"

namespace safecore::session {
class CoreState;
}

namespace sync_core {
class RemoteStore;
}

namespace safecore::api::shared_vault {

inline constexpr std::string_view rekey_pending_file_name = "rekey.pending";

CoreResult<void> remove_shared_member(session::CoreState& state, std::string_view master_password,
                                      std::string_view shared_vault_id, std::string_view member_user_id);

// What a removal that was cut short was doing: the key check it was
// switching the vault to, whom it removed and the signature of the list it
// publishes (both none in records written before they were recorded).
struct RekeyPending {
  std::string key_check;
  std::optional<std::string> member_user_id;
  std::optional<crypto_core::Ed25519Signature> list_signature;
};
std::optional<RekeyPending> read_rekey_pending(const std::filesystem::path& identity_folder,
                                               const base::Uuid& shared_vault_id);
void drop_rekey_pending(const std::filesystem::path& identity_folder, const base::Uuid& shared_vault_id);

// A removal killed between the upload of the list and that of its signature
// leaves a list nobody can verify. When the signature the record holds
// verifies the stored list under this user's own key, the list is exactly
// the one the removal made and the signature is uploaded. True when it was.
bool upload_recorded_list_signature(const std::filesystem::path& identity_folder, const sync_core::RemoteStore& store,
                                    const base::Uuid& shared_vault_id);

// The removed member's invitation to the vault taken off the store; a
// failure is logged, never returned.
void withdraw_invitation(const sync_core::RemoteStore& store, std::string_view member_user_id,
                         const base::Uuid& shared_vault_id);

}  // namespace safecore::api::shared_vault
