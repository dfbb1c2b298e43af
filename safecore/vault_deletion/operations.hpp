// Deleting a vault (its folder moved aside under a deleted name, taking its
// account entry along), listing the deleted vaults this account can open,
// restoring one (under a new id when the old one is taken) and purging one.
// Each needs an unlocked account: a locked computer must not let anyone
// destroy or bring back vaults. The bridge's functions
// (safecore/api/vaults/functions.hpp) run these on the process state.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "generated/safecore/api/vaults/records.hpp"
#include "safecore/core_result.hpp"
#include "safecore/session/state.hpp"

namespace safecore::vault_deletion {

// Refuses "default" and the account's primary folder ("default vault cannot
// be deleted") and the active vault while it is unlocked ("cannot delete
// currently active vault; switch first"). A folder without a readable key
// slot is moved all the same, without an account entry.
CoreResult<void> delete_vault(session::CoreState& state, std::string_view vault_id);

// The deleted folders whose keys the unlocked account opens, newest
// deletion first (equal times keep the listing's order).
CoreResult<std::vector<api::vaults::DeletedVault>> list_deleted_vaults(session::CoreState& state);

// Removes the deleted folder with everything in it; its keys are not looked at.
CoreResult<void> purge_deleted_vault(session::CoreState& state, std::string_view folder_name);

// Moves the folder back under its former id, or a new "v_" id when that is
// taken, puts its entry back into "account.json" and opens its session.
// Returns the id it now lives under; the active vault stays.
CoreResult<std::string> restore_deleted_vault(session::CoreState& state, std::string_view folder_name);

}  // namespace safecore::vault_deletion
