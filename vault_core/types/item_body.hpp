// The item body union: exactly one body record of one of the 19 kinds.
#pragma once

#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "vault_core/types/document_bodies.hpp"
#include "vault_core/types/item_kind.hpp"
#include "vault_core/types/login_bodies.hpp"
#include "vault_core/types/network_bodies.hpp"
#include "vault_core/types/payment_bodies.hpp"
#include "vault_core/types/project_body.hpp"
#include "vault_core/types/service_bodies.hpp"
#include "vault_core/types/text.hpp"

namespace vault_core {
inline namespace types {

// Alternatives in kind order: the index of a body is its ItemKind.
using ItemBodyVariant =
    std::variant<LoginBody, PasswordBody, SecureNoteBody, CreditCardBody, IdentityBody, WifiBody, ApiTokenBody,
                 DatabaseBody, ServerBody, SshKeyBody, SoftwareLicenseBody, BankAccountBody, PassportBody,
                 DriverLicenseBody, EmailAccountBody, MembershipBody, RewardProgramBody, CustomItemBody, ProjectBody>;
static_assert(std::variant_size_v<ItemBodyVariant> == item_kind_count);

template <class T>
concept BodyRecord = requires { requires std::is_constructible_v<ItemBodyVariant, T>; } &&
                     !std::is_same_v<std::remove_cvref_t<T>, ItemBodyVariant>;

// One body field found by name: the key as the body's JSON object has it, and
// the field's value as text.
struct BodyFieldValue {
  std::string_view key;
  Text text{};
};

struct ItemBody {
  ItemBodyVariant value;

  ItemBody() = default;
  template <BodyRecord T>
  ItemBody(T&& body) : value(std::forward<T>(body)) {}

  ItemKind kind() const noexcept { return static_cast<ItemKind>(value.index()); }
  template <class T>
  const T* get_if() const noexcept {
    return std::get_if<T>(&value);
  }
  template <class T>
  T* get_if() noexcept {
    return std::get_if<T>(&value);
  }

  // The secondary line of item lists, trimmed; absent when the kind has none
  // or its candidate is blank.
  OptionalText subtitle() const;

  // The body's password text as stored (not trimmed); absent for kinds
  // without one. Used to notice a password change.
  std::optional<std::string_view> password_value() const noexcept;

  // Appends copies of the texts that item search matches against. Secrets
  // (passwords, numbers, keys, secret project values) are never among them.
  void search_texts(TextList& out) const;

  friend bool operator==(const ItemBody&, const ItemBody&) = default;
};

}  // namespace types
}  // namespace vault_core
