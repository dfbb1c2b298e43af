// Changing the master password and, in the same operation, every key below
// it: a new account root key, new key-encrypting keys for every vault entry,
// and new vault keys for every vault of the account, whose items, history,
// attachments and sealed side files are re-encrypted. The bridge's function
// (safecore/api/rekey/functions.hpp) runs it on the process's state with
// the account's key-derivation cost; tests pass their own.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/secret.hpp"
#include "crypto_core/kdf.hpp"
#include "generated/safecore/api/rekey/records.hpp"
#include "safecore/core_result.hpp"
#include "safecore/session/state.hpp"
#include "safecore/session/unlock.hpp"

namespace safecore::api::rekey {

inline constexpr std::string_view publish_marker_file_name = "sync.rekey.publish.json";

// Ends unlocked with the new password. Refused before anything changes:
// another rotation running, an earlier one that could not be finished, a
// synced vault that cannot be brought up to date first (Unavailable
// "rekey_needs_sync: <id>: ..."), a wrong current password,
// an empty new one. Each synced vault gets "sync.rekey.publish.json" before
// the commit; after it the new key set is published and the marker goes,
// or the failure is one of `sync_warnings` and the next sync retries. While it stages, item writes are
// refused (CoreState::refuse_item_writes).
CoreResult<RotateKeysResult> change_master_password_and_rotate_keys(
    session::CoreState& state, const base::SecretString& current_password, const base::SecretString& next_password,
    const crypto_core::KdfCost& cost = crypto_core::account_kdf_cost,
    const session::VaultUpkeep& upkeep = session::default_vault_upkeep());

// The live vault folders holding "sync.config.json", in listing order; none
// when the listing fails.
std::vector<std::string> list_synced_vaults(const std::filesystem::path& data_dir);

// "sync.rekey.publish.json", compact and atomic:
// {"rekeyed_at":N,"remote_rekeyed_at_before":N or null}.
std::expected<void, FfiError> write_publish_marker(const std::filesystem::path& vault_folder, std::int64_t rekeyed_at,
                                                   std::optional<std::int64_t> remote_rekeyed_at_before);

}  // namespace safecore::api::rekey
