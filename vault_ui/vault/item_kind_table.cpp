#include "vault_ui/vault/item_kind_table.hpp"

#include <array>
#include <cstddef>

namespace vault_ui::vault {

namespace {

using design_system::ZelviIcons;

struct KindLook {
  ZelviIcons icon;
  std::string_view category_key;
};

// In ItemKind order.
constexpr std::array<KindLook, app_core::models::item_kind_count> kind_looks{{
    {ZelviIcons::login, "login"},       {ZelviIcons::password, "password"},
    {ZelviIcons::note, "note"},         {ZelviIcons::card, "card"},
    {ZelviIcons::identity, "identity"}, {ZelviIcons::wifi, "wifi"},
    {ZelviIcons::qr, "api_token"},      {ZelviIcons::database, "database"},
    {ZelviIcons::server, "server"},     {ZelviIcons::ssh_key, "ssh_key"},
    {ZelviIcons::license, "license"},   {ZelviIcons::bank, "bank"},
    {ZelviIcons::passport, "passport"}, {ZelviIcons::driver, "driver"},
    {ZelviIcons::mail, "mail"},         {ZelviIcons::membership, "membership"},
    {ZelviIcons::reward, "reward"},     {ZelviIcons::tag, "custom_item"},
    {ZelviIcons::folder, "project"},
}};

const KindLook& look_of(app_core::models::ItemKind kind) noexcept {
  return kind_looks[static_cast<std::size_t>(kind) % kind_looks.size()];
}

}  // namespace

ZelviIcons item_kind_icon(app_core::models::ItemKind kind) noexcept { return look_of(kind).icon; }

std::string_view item_kind_category_key(app_core::models::ItemKind kind) noexcept { return look_of(kind).category_key; }

}  // namespace vault_ui::vault
