// What the item edit form shows for a kind: its prompts and which of the
// main cells (username, password, website and one-time code) it offers.
#pragma once

#include <optional>
#include <string>

#include "app_core/models/item_kind.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"

namespace vault_ui::vault {

std::string title_placeholder(const app_core::l10n::AppLocalizations& table, app_core::models::ItemKind kind);
// None for the kinds without a username cell.
std::optional<std::string> username_placeholder(const app_core::l10n::AppLocalizations& table,
                                                app_core::models::ItemKind kind);
bool item_shows_website_and_totp(app_core::models::ItemKind kind) noexcept;
// A secure note puts its notes right under the title.
bool notes_come_first(app_core::models::ItemKind kind) noexcept;

}  // namespace vault_ui::vault
