// What the "To do" card at the top of the security pages lists: every due
// reminder, the overdue ones first, then by due time; its count; and
// whether the notifications banner shows above it.
#pragma once

#include <string>
#include <vector>

#include "app_core/models/vault_item.hpp"
#include "app_core/services/vault_service.hpp"
#include "app_core/state/providers.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"

namespace vault_ui::watchtower {

std::vector<app_core::models::VaultItemPtr> reminders_card_items(const app_core::models::ItemList& due,
                                                                 app_core::models::TimeMs now);
std::string reminders_card_count(const app_core::l10n::AppLocalizations& table, std::size_t count);
// Only a definite "no": not while the permission loads or its check failed.
bool shows_notifications_banner(const app_core::state::AsyncValue<bool, app_core::services::ServiceError>& permission);

}  // namespace vault_ui::watchtower
