/*
 * Answers, from the item kind alone, which cells the form offers and which prompts they carry.
 */
#include "vault_ui/vault/item_edit_form_rules.hpp"

#include <optional>
#include <string>
#include <string_view>

#include "vault_ui/vault/item_kind_table.hpp"

namespace vault_ui::vault {

using app_core::models::ItemKind;

std::string title_placeholder(const app_core::l10n::AppLocalizations& table, ItemKind kind) {
  return std::string((table.*item_kind_row(kind).title_placeholder)());
}

// The Login prompt comes from the message table, while the database, server and email prompts are
// fixed samples. A kind that should gain a username cell needs a case here, because fields_group
// skips the cell on nullopt.
std::optional<std::string> username_placeholder(const app_core::l10n::AppLocalizations& table, ItemKind kind) {
  switch (kind) {
    case ItemKind::Login: return std::string(table.item_edit_username_placeholder());
    case ItemKind::Database:
    case ItemKind::Server: return "root / admin";
    case ItemKind::EmailAccount: return "name@example.com";
    default: return std::nullopt;
  }
}

bool item_shows_website_and_totp(ItemKind kind) noexcept { return kind == ItemKind::Login; }

bool notes_come_first(ItemKind kind) noexcept { return kind == ItemKind::SecureNote; }

}  // namespace vault_ui::vault
