// The UI's item kinds, in the order the core's records number them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace app_core::models {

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

inline constexpr std::array<std::string_view, item_kind_count> item_kind_core_texts = {
    "login",         "password",   "secure_note",    "credit_card",      "identity",     "wifi",     "api_token",
    "database",      "server",     "ssh_key",        "software_license", "bank_account", "passport", "driver_license",
    "email_account", "membership", "reward_program", "custom_item",      "project",
};

constexpr std::string_view item_kind_core_text(ItemKind kind) noexcept {
  return item_kind_core_texts[static_cast<std::size_t>(kind)];
}

// Any text the core may send that names no kind reads as a custom item.
constexpr ItemKind item_kind_from_core_text(std::string_view text) noexcept {
  for (std::size_t i = 0; i < item_kind_count; ++i)
    if (item_kind_core_texts[i] == text) return static_cast<ItemKind>(i);
  return ItemKind::CustomItem;
}

}  // namespace app_core::models
