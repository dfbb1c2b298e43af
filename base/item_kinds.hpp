// The one table of item kinds. The core and the UI each declare their own
// ItemKind from it, and every per-kind table of either side is expanded from
// it, so a kind added here that some table lacks does not compile.
//
// X(Pascal, snake, camel): the enumerator; the name stored as the body's tag,
// sent over the bridge and the socket, and suffixed to the kind's message
// rows ("item_kind_ssh_key"); the form in UI route and section keys.
// A kind's position fixes its order everywhere (the enumerators, the body
// union, the bridge's body union, the lists of names): never reorder.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#define ORBALEN_ITEM_KINDS(X)                           \
  X(Login, login, login)                                \
  X(Password, password, password)                       \
  X(SecureNote, secure_note, secureNote)                \
  X(CreditCard, credit_card, creditCard)                \
  X(Identity, identity, identity)                       \
  X(Wifi, wifi, wifi)                                   \
  X(ApiToken, api_token, apiToken)                      \
  X(Database, database, database)                       \
  X(Server, server, server)                             \
  X(SshKey, ssh_key, sshKey)                            \
  X(SoftwareLicense, software_license, softwareLicense) \
  X(BankAccount, bank_account, bankAccount)             \
  X(Passport, passport, passport)                       \
  X(DriverLicense, driver_license, driverLicense)       \
  X(EmailAccount, email_account, emailAccount)          \
  X(Membership, membership, membership)                 \
  X(RewardProgram, reward_program, rewardProgram)       \
  X(CustomItem, custom_item, customItem)                \
  X(Project, project, project)

// For `enum class ItemKind : std::uint8_t { ORBALEN_ITEM_KINDS(ORBALEN_ITEM_KIND_ENUMERATOR) };`
#define ORBALEN_ITEM_KIND_ENUMERATOR(Pascal, snake, camel) Pascal,

namespace base::item_kinds {

#define ORBALEN_ITEM_KIND_ONE(Pascal, snake, camel) +1
inline constexpr std::size_t count = 0 ORBALEN_ITEM_KINDS(ORBALEN_ITEM_KIND_ONE);
#undef ORBALEN_ITEM_KIND_ONE

#define ORBALEN_ITEM_KIND_NAME(Pascal, snake, camel) #snake,
inline constexpr std::array<std::string_view, count> names = {ORBALEN_ITEM_KINDS(ORBALEN_ITEM_KIND_NAME)};
#undef ORBALEN_ITEM_KIND_NAME

#define ORBALEN_ITEM_KIND_CAMEL(Pascal, snake, camel) #camel,
inline constexpr std::array<std::string_view, count> camel_names = {ORBALEN_ITEM_KINDS(ORBALEN_ITEM_KIND_CAMEL)};
#undef ORBALEN_ITEM_KIND_CAMEL

// The position of the kind whose name is exactly the text (case-sensitive).
constexpr std::optional<std::size_t> index_of_name(std::string_view name) noexcept {
  for (std::size_t i = 0; i < count; ++i)
    if (names[i] == name) return i;
  return std::nullopt;
}

// The position of the kind whose camel form is exactly the text.
constexpr std::optional<std::size_t> index_of_camel_name(std::string_view name) noexcept {
  for (std::size_t i = 0; i < count; ++i)
    if (camel_names[i] == name) return i;
  return std::nullopt;
}

}  // namespace base::item_kinds
