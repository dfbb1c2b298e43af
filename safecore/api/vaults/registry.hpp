// The vault registry: the live vault folders of the data directory, listed
// with their names from "meta.json", created, renamed and selected.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/secret.hpp"
#include "crypto_core/kdf.hpp"
#include "generated/safecore/api/vaults/records.hpp"
#include "safecore/core_result.hpp"
#include "safecore/session/state.hpp"
#include "safecore/vaults/names.hpp"

namespace safecore::api::vaults {

// Beside the bridge's functions of the registry (functions.hpp): the listing
// is oldest first by created_at, equal times keeping the listing's order;
// a folder without "meta.json" gets one written from its fallback name and
// time; a data directory that does not exist lists none.

// The listing, with the vaults that the last unlock of this state left out
// marked unreadable by the kind of error that stopped them.
std::expected<std::vector<VaultRef>, FfiError> list_vaults(session::CoreState& state);

CoreResult<VaultRef> create_named_vault(session::CoreState& state, std::string vault_id, std::string display_name,
                                        const base::SecretString& password,
                                        const crypto_core::KdfCost& cost = crypto_core::account_kdf_cost);
CoreResult<void> set_active_vault(session::CoreState& state, std::string vault_id);

// Vault ids are made where they are checked.
using safecore::vaults::make_vault_id;

// The first four bytes of the account id as eight upper-case hex digits.
std::string account_fingerprint_of(const crypto_core::AccountKeySet& account);

}  // namespace safecore::api::vaults
