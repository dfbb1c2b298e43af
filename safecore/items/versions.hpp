// Bringing an earlier version back and settling conflict copies. Neither
// takes an expected version: each overwrites whatever is current, under the
// same hold of the sessions lock that reads it, so no change is lost (it
// becomes the history entry the restore replaces).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "generated/safecore/api/vault/records.hpp"
#include "safecore/core_result.hpp"
#include "safecore/session/state.hpp"

namespace safecore::items {

using VaultArg = std::optional<std::string_view>;  // absent: the active vault

// The version's content (the labelled copy when `snapshot` names one) as a
// new version, through the same path as an update: the reminder and the AI
// and report flags stay, the attachments are the version's.
CoreResult<api::vault::ItemSummary> restore_item_version(session::CoreState& state, std::string_view item_id,
                                                         std::uint32_t version,
                                                         const std::optional<std::string>& snapshot, VaultArg vault_id);
// The copy's content as a new version; the copy is removed only after that
// write succeeded.
CoreResult<api::vault::ItemSummary> adopt_conflict_version(session::CoreState& state, std::string_view item_id,
                                                           std::uint32_t number, VaultArg vault_id);
// A copy that does not exist counts as discarded.
CoreResult<void> discard_conflict_version(session::CoreState& state, std::string_view item_id, std::uint32_t number,
                                          VaultArg vault_id);

}  // namespace safecore::items
