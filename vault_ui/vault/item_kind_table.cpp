/*
 * Expands the shared kind list into one constexpr array that pairs each kind with its icon, its
 * category key and pointers to its two message-table texts. The lookups index that array by the
 * kind's numeric value, so the row order has to follow the enum. Nothing is built at run time, and
 * returned references and views stay valid for the whole program.
 */
#include "vault_ui/vault/item_kind_table.hpp"

#include <array>
#include <cstddef>

namespace vault_ui::vault {

namespace {

using app_core::models::ItemKind;
using design_system::ZelviIcons;
using KindTexts = app_core::l10n::AppLocalizations;

// The category key is a view, so it has to point at static text such as the literals below.
struct KindLook {
  ZelviIcons icon;
  std::string_view category_key;
};

// What the kind table cannot spell for itself, one row named after each
// kind: a kind without its row here does not compile.
namespace looks {
constexpr KindLook Login{ZelviIcons::login, "login"};
constexpr KindLook Password{ZelviIcons::password, "password"};
constexpr KindLook SecureNote{ZelviIcons::note, "note"};
constexpr KindLook CreditCard{ZelviIcons::card, "card"};
constexpr KindLook Identity{ZelviIcons::identity, "identity"};
constexpr KindLook Wifi{ZelviIcons::wifi, "wifi"};
constexpr KindLook ApiToken{ZelviIcons::qr, "api_token"};
constexpr KindLook Database{ZelviIcons::database, "database"};
constexpr KindLook Server{ZelviIcons::server, "server"};
constexpr KindLook SshKey{ZelviIcons::ssh_key, "ssh_key"};
constexpr KindLook SoftwareLicense{ZelviIcons::license, "license"};
constexpr KindLook BankAccount{ZelviIcons::bank, "bank"};
constexpr KindLook Passport{ZelviIcons::passport, "passport"};
constexpr KindLook DriverLicense{ZelviIcons::driver, "driver"};
constexpr KindLook EmailAccount{ZelviIcons::mail, "mail"};
constexpr KindLook Membership{ZelviIcons::membership, "membership"};
constexpr KindLook RewardProgram{ZelviIcons::reward, "reward"};
constexpr KindLook CustomItem{ZelviIcons::tag, "custom_item"};
constexpr KindLook Project{ZelviIcons::folder, "project"};
}  // namespace looks

// Pastes the snake name onto two message names, so a kind lacking either message does not compile.
// The texts are stored as member pointers, which leaves the language open until a caller applies
// them to a table.
#define ORBALEN_UI_KIND_ROW(Pascal, snake, camel)                                                                  \
  ItemKindRow{ItemKind::Pascal, looks::Pascal.icon, looks::Pascal.category_key, &KindTexts::new_item_desc_##snake, \
              &KindTexts::item_edit_title_placeholder_##snake},
constexpr std::array<ItemKindRow, app_core::models::item_kind_count> kind_rows{
    {ORBALEN_ITEM_KINDS(ORBALEN_UI_KIND_ROW)}};
#undef ORBALEN_UI_KIND_ROW

}  // namespace

std::span<const ItemKindRow> item_kind_rows() noexcept { return kind_rows; }

const ItemKindRow& item_kind_row(ItemKind kind) noexcept {
  // The modulo keeps the index inside the array, so a value outside the enum yields some other
  // kind's row instead of a read past the end.
  return kind_rows[static_cast<std::size_t>(kind) % kind_rows.size()];
}

ZelviIcons item_kind_icon(ItemKind kind) noexcept { return item_kind_row(kind).icon; }

std::string_view item_kind_category_key(ItemKind kind) noexcept { return item_kind_row(kind).category_key; }

}  // namespace vault_ui::vault
