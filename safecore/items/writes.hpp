// Writing whole items: create, replace the content, trash, restore, delete
// for good, empty the trash, and the two manifest backfills. Item content is
// checked and converted before any session is looked at.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "generated/safecore/api/vault/records.hpp"
#include "safecore/core_result.hpp"
#include "safecore/session/state.hpp"

namespace safecore::items {

using VaultArg = std::optional<std::string_view>;  // absent: the active vault

CoreResult<api::vault::ItemSummary> create_item(session::CoreState& state, api::vault::ItemInput input,
                                                VaultArg vault_id);

// Replaces the content of a live item at `expected_version` (VersionConflict
// with both numbers otherwise). The item keeps its attachments, AI and report
// flags, reminder, and the body fields the input record cannot carry.
CoreResult<api::vault::ItemSummary> update_item(session::CoreState& state, std::string_view item_id,
                                                std::uint32_t expected_version, api::vault::ItemInput input,
                                                VaultArg vault_id);

CoreResult<void> delete_item(session::CoreState& state, std::string_view item_id, VaultArg vault_id);
CoreResult<void> restore_item(session::CoreState& state, std::string_view item_id, VaultArg vault_id);
// Only a trashed item can be deleted for good; a live one is NotFound.
CoreResult<void> permanently_delete_item(session::CoreState& state, std::string_view item_id, VaultArg vault_id);

// Purges the active vault's items trashed at least `days` days ago; the
// number actually purged.
CoreResult<std::uint32_t> purge_expired_trash(session::CoreState& state, std::uint32_t days);
CoreResult<std::uint32_t> backfill_item_hosts(session::CoreState& state);
CoreResult<std::uint32_t> backfill_item_created_at(session::CoreState& state);

}  // namespace safecore::items
