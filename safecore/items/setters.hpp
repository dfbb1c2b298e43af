// Changing one property of a live item: archive, favourite, report
// exclusion, tags, reminder, use, AI access. Each setter takes the version
// the caller last saw and returns the item's summary; a value that is
// already in place writes nothing and keeps the version (archiving always
// writes: the archive time moves forward).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "generated/safecore/api/vault/records.hpp"
#include "safecore/core_result.hpp"
#include "safecore/session/state.hpp"

namespace safecore::items {

using VaultArg = std::optional<std::string_view>;  // absent: the active vault
using Summary = api::vault::ItemSummary;

CoreResult<Summary> set_archived(session::CoreState& state, std::string_view item_id, bool archived,
                                 std::uint32_t expected_version, VaultArg vault_id);
CoreResult<Summary> set_favorite(session::CoreState& state, std::string_view item_id, bool favorite,
                                 std::uint32_t expected_version, VaultArg vault_id);
CoreResult<Summary> set_watchtower_ignored(session::CoreState& state, std::string_view item_id, bool ignored,
                                           std::uint32_t expected_version, VaultArg vault_id);
// Stored exactly as sent: order, repeats and spaces kept.
CoreResult<Summary> set_tags(session::CoreState& state, std::string_view item_id, const std::vector<std::string>& tags,
                             std::uint32_t expected_version, VaultArg vault_id);
// No reminder removes it.
CoreResult<Summary> set_reminder(session::CoreState& state, std::string_view item_id,
                                 const std::optional<api::vault::ReminderDto>& reminder, std::uint32_t expected_version,
                                 VaultArg vault_id);
// InvalidInput "item has no reminder" without one (before the version check).
CoreResult<Summary> mark_reminder_done(session::CoreState& state, std::string_view item_id,
                                       std::uint32_t expected_version, VaultArg vault_id);
// Stamps the last use in the manifest only: no version, no change time.
CoreResult<void> record_item_use(session::CoreState& state, std::string_view item_id, VaultArg vault_id);

// Use-only is stored only together with readable.
CoreResult<Summary> set_ai_access(session::CoreState& state, std::string_view item_id, bool ai_readable,
                                  bool ai_use_only, std::uint32_t expected_version, VaultArg vault_id);
// Readable keeps the item's use-only flag; not readable clears it.
CoreResult<Summary> set_ai_readable(session::CoreState& state, std::string_view item_id, bool ai_readable,
                                    std::uint32_t expected_version, VaultArg vault_id);
// The legacy "ai-readable" tag turned into the flag on the active vault's
// items; how many changed.
CoreResult<std::uint32_t> migrate_ai_readable_tags(session::CoreState& state);

}  // namespace safecore::items
