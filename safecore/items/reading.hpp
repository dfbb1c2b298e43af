// Reading whole items: the current content, batches, earlier versions and
// conflict copies. Each decrypts under the sessions lock and releases the
// decrypted payload as soon as its record is built.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "generated/safecore/api/vault/records.hpp"
#include "safecore/core_result.hpp"
#include "safecore/session/state.hpp"

namespace safecore::items {

using VaultArg = std::optional<std::string_view>;  // absent: the active vault

// A live or trashed item.
CoreResult<api::vault::ItemDetail> get_item(session::CoreState& state, std::string_view item_id, VaultArg vault_id);

// The details of the ids in request order, each with its reuse digest
// while the account is unlocked. An id that is no UUID or not in the
// manifest is skipped; one that cannot be read is skipped with the line
// "[Orbalen] get_items: skipped <id>: <error>". The sessions lock is taken
// for a few items at a time, and any call waiting for it goes in between.
// `between_parts` (for tests) is called with the details read so far.
using BetweenParts = std::function<void(std::size_t read)>;
CoreResult<std::vector<api::vault::ItemDetail>> get_items(session::CoreState& state,
                                                          const std::vector<std::string>& item_ids, VaultArg vault_id,
                                                          const BetweenParts& between_parts = {});

// The item's earlier versions, oldest version first, equal versions by save time.
CoreResult<std::vector<api::vault::ItemHistoryEntryDto>> list_item_history(session::CoreState& state,
                                                                           std::string_view item_id, VaultArg vault_id);
// An earlier version (the labelled copy when `snapshot` names one) as a
// detail: the current entry's flags, tags and times, with the copy's version,
// title, subtitle and kind.
CoreResult<api::vault::ItemDetail> get_item_history(session::CoreState& state, std::string_view item_id,
                                                    std::uint32_t version, const std::optional<std::string>& snapshot,
                                                    VaultArg vault_id);

// The numbers of the item's conflict copies, ascending; none without a folder.
CoreResult<std::vector<std::uint32_t>> list_item_conflicts(session::CoreState& state, std::string_view item_id,
                                                           VaultArg vault_id);
CoreResult<api::vault::ItemDetail> get_item_conflict_version(session::CoreState& state, std::string_view item_id,
                                                             std::uint32_t number, VaultArg vault_id);

}  // namespace safecore::items
