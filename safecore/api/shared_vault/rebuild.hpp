// A member's local copy rebuilt around a new shared-vault key: a fresh vault
// beside the old one, swapped in, pulled, given back the changes the new
// vault lacks, pushed; rolled back to the old folder and session when a step
// before the push fails.
#pragma once

#include <string_view>

#include "base/secret.hpp"
#include "safecore/api/sync/round.hpp"
#include "safecore/core_result.hpp"
#include "vault_core/shared_vault/records.hpp"

namespace safecore::session {
class CoreState;
}

namespace safecore::api::shared_vault {

// Called with the vault folder's rounds held.
CoreResult<void> rebuild_with_new_key(session::CoreState& state, const api::sync::VaultRoundHold& held,
                                      std::string_view vault_id, const vault_core::shared_vault::Marker& marker,
                                      const base::SecretKey32& new_key);

}  // namespace safecore::api::shared_vault
