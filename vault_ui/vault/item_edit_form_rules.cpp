#include "vault_ui/vault/item_edit_form_rules.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vault_ui::vault {

using app_core::models::ItemKind;

namespace {

using Text = std::string_view (app_core::l10n::AppLocalizations::*)() const noexcept;

// In kind order.
constexpr std::array<Text, app_core::models::item_kind_count> title_placeholders = {
    &app_core::l10n::AppLocalizations::item_edit_title_placeholder_login,
    &app_core::l10n::AppLocalizations::item_edit_title_placeholder_password,
    &app_core::l10n::AppLocalizations::item_edit_title_placeholder_secure_note,
    &app_core::l10n::AppLocalizations::item_edit_title_placeholder_credit_card,
    &app_core::l10n::AppLocalizations::item_edit_title_placeholder_identity,
    &app_core::l10n::AppLocalizations::item_edit_title_placeholder_wifi,
    &app_core::l10n::AppLocalizations::item_edit_title_placeholder_api_token,
    &app_core::l10n::AppLocalizations::item_edit_title_placeholder_database,
    &app_core::l10n::AppLocalizations::item_edit_title_placeholder_server,
    &app_core::l10n::AppLocalizations::item_edit_title_placeholder_ssh_key,
    &app_core::l10n::AppLocalizations::item_edit_title_placeholder_software_license,
    &app_core::l10n::AppLocalizations::item_edit_title_placeholder_bank_account,
    &app_core::l10n::AppLocalizations::item_edit_title_placeholder_passport,
    &app_core::l10n::AppLocalizations::item_edit_title_placeholder_driver_license,
    &app_core::l10n::AppLocalizations::item_edit_title_placeholder_email_account,
    &app_core::l10n::AppLocalizations::item_edit_title_placeholder_membership,
    &app_core::l10n::AppLocalizations::item_edit_title_placeholder_reward_program,
    &app_core::l10n::AppLocalizations::item_edit_title_placeholder_custom_item,
    &app_core::l10n::AppLocalizations::item_edit_title_placeholder_project,
};

}  // namespace

std::string title_placeholder(const app_core::l10n::AppLocalizations& table, ItemKind kind) {
  return std::string((table.*title_placeholders[static_cast<std::size_t>(kind)])());
}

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
