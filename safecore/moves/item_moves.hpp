// Moving items between two unlocked vaults: the item is read with its
// attachments and history from the source, written as a new item (new id;
// its version, creation time and earlier versions kept) into the target
// with its attachments copied one by one, and
// purged from the source, all under one hold of the sessions lock. A move
// that is refused part-way (a full disk) changes neither vault; one stopped
// by a kill can leave the item in both vaults, never in neither.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "safecore/core_result.hpp"
#include "safecore/session/state.hpp"

namespace safecore::moves {

// An absent source means the active vault. Returns the new item's id.
CoreResult<std::string> move_item(session::CoreState& state, std::string_view item_id,
                                  std::optional<std::string_view> source_vault_id, std::string_view target_vault_id);

// Every live and archived item of the source (trashed ones stay), most
// recently updated first; stops at the first failed move and returns it.
CoreResult<std::uint32_t> move_all_items(session::CoreState& state, std::string_view source_vault_id,
                                         std::string_view target_vault_id);

}  // namespace safecore::moves
