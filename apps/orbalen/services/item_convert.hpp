// Conversions between the core's item records and the UI's VaultItem, in
// both directions, so that an item read, edited and written back keeps its
// content: the kind-specific body fields travel in `extra` under fixed
// storage keys, the item's policy switches and each address's match mode
// go back as the detail gave them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app_core/models/vault_item.hpp"
#include "app_core/services/vault_service.hpp"

namespace apps::orbalen::bridge {
struct ItemSummary;
struct ItemDetail;
struct ItemInput;
struct ReminderDto;
}  // namespace apps::orbalen::bridge

namespace apps::orbalen::services {

// A summary's kind text, compared exactly; anything unknown is a custom item.
app_core::models::ItemKind kind_from_string(std::string_view text) noexcept;

// A list entry (no secrets); `flags` from the security report's id sets.
app_core::models::VaultItem summary_to_item(const bridge::ItemSummary& summary,
                                            const app_core::services::WatchtowerFlagSets& sets);
app_core::models::VaultItem summary_to_item(bridge::ItemSummary&& summary,
                                            const app_core::services::WatchtowerFlagSets& sets);
// The full item; no vault id, no two-factor hint, no report flags.
app_core::models::VaultItem detail_to_item(const bridge::ItemDetail& detail);
// What a save sends for the item.
bridge::ItemInput item_to_input(const app_core::models::VaultItem& item);
// The subtitle every save sends.
std::optional<std::string> auto_subtitle(const app_core::models::VaultItem& item);

std::optional<app_core::models::ItemReminder> reminder_from_dto(const std::optional<bridge::ReminderDto>& dto);
bridge::ReminderDto reminder_to_dto(const app_core::models::ItemReminder& reminder);

// Decimal text that fits `max`, else none (never wrapped).
std::optional<std::uint64_t> parse_bounded(std::string_view text, std::uint64_t max) noexcept;

}  // namespace apps::orbalen::services
