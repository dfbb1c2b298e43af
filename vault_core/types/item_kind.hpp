// The 19 item kinds. A kind's position fixes its order everywhere (ItemKind,
// the body union, the member lists of errors); its name is the body's tag.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/json/descriptors.hpp"

namespace vault_core {
inline namespace types {

enum class ItemKind : std::uint8_t {
  Login,
  Password,
  SecureNote,
  CreditCard,
  Identity,
  Wifi,
  ApiToken,
  Database,
  Server,
  SshKey,
  SoftwareLicense,
  BankAccount,
  Passport,
  DriverLicense,
  EmailAccount,
  Membership,
  RewardProgram,
  CustomItem,
  Project,
};

inline constexpr std::size_t item_kind_count = 19;

inline constexpr std::array<std::string_view, item_kind_count> item_kind_names = {
    "login",         "password",   "secure_note",    "credit_card",      "identity",     "wifi",     "api_token",
    "database",      "server",     "ssh_key",        "software_license", "bank_account", "passport", "driver_license",
    "email_account", "membership", "reward_program", "custom_item",      "project",
};

constexpr std::string_view item_kind_name(ItemKind kind) noexcept {
  return item_kind_names[static_cast<std::size_t>(kind)];
}

// The kind whose name is exactly the text (case-sensitive), if any.
constexpr std::optional<ItemKind> item_kind_from_name(std::string_view name) noexcept {
  for (std::size_t i = 0; i < item_kind_count; ++i)
    if (item_kind_names[i] == name) return static_cast<ItemKind>(i);
  return std::nullopt;
}

}  // namespace types
}  // namespace vault_core

// Written as its name; read from the exact name or {"name": null}.
template <>
struct base::json::Enum<vault_core::ItemKind> {
  static constexpr std::string_view name = "ItemKind";
  static constexpr auto members = vault_core::item_kind_names;
  static constexpr bool accepts_empty_object = false;
};
