// Adopting the vault of another account found in this vault's sync storage:
// this computer's items are read, the data folder is replaced by a fresh
// join of that vault, the items are merged into it as new items, and the
// old copies of the merged vaults leave the storage.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/secret.hpp"
#include "base/uuid.hpp"
#include "generated/safecore/api/sync_adopt/records.hpp"
#include "safecore/core_result.hpp"

namespace safecore::session {
class CoreState;
}

namespace safecore::api::sync_adopt {

inline constexpr std::string_view several_accounts_text = "remote holds vaults of several other accounts";

CoreResult<AdoptResult> adopt_remote_vault_and_merge(session::CoreState& state,
                                                     const base::SecretString& master_password,
                                                     const std::optional<std::string>& vault_id);

// Deletes every remote file under "<uuid>/" of the given vaults from the
// storage of the vault named (none: the active one); the number deleted.
CoreResult<std::uint32_t> delete_remote_vault_copies(session::CoreState& state, const std::vector<base::Uuid>& vaults,
                                                     const std::optional<std::string>& vault_id);

// The warnings of an adoption that stands, in the reply language.
std::string old_copy_warning(const FfiError& error, bool chinese);
std::string locked_vault_warning(std::string_view vault_name, bool chinese);

}  // namespace safecore::api::sync_adopt
