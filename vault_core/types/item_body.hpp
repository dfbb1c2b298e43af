// The item body union: exactly one body record of one of the 19 kinds.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "base/json/descriptors.hpp"
#include "base/json/source.hpp"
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
#define ORBALEN_BODY_AT_ITS_KIND(Pascal, snake, camel)                                                        \
  static_assert(                                                                                              \
      std::is_same_v<std::variant_alternative_t<static_cast<std::size_t>(ItemKind::Pascal), ItemBodyVariant>, \
                     Pascal##Body>);
ORBALEN_ITEM_KINDS(ORBALEN_BODY_AT_ITS_KIND)
#undef ORBALEN_BODY_AT_ITS_KIND

template <class T>
concept BodyRecord = requires {
  requires std::is_constructible_v<ItemBodyVariant, T>;
}
&&!std::is_same_v<std::remove_cvref_t<T>, ItemBodyVariant>;

// One body field found by name: the key as the body's JSON object has it, and
// the field's value as text.
struct BodyFieldValue {
  std::string key;
  Text text{};
  friend bool operator==(const BodyFieldValue&, const BodyFieldValue&) = default;
};

// The special members and equality are defined in item_body_logic.cpp, so
// the 19-alternative variant's copy, move, destruction and comparison are
// instantiated once rather than in every file that handles an item.
struct ItemBody {
  ItemBodyVariant value;

  ItemBody();
  ItemBody(const ItemBody&);
  ItemBody(ItemBody&&) noexcept;
  ItemBody& operator=(const ItemBody&);
  ItemBody& operator=(ItemBody&&) noexcept;
  ~ItemBody();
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

  // One field's text by its key, ignoring ASCII case ("url" reads the first
  // login address), or by a synonym of a canonical field name. Absent for
  // "type", for unknown names and for empty values.
  std::optional<BodyFieldValue> field_value(std::string_view name) const;

  // Serialized forms: an object with "type" and the kind's name first, then
  // the body's fields in order. Reading also takes the tag anywhere in the
  // object, and the positional array form with the tag first.
  void serialize(base::SecretString& out) const;
  base::json::Value to_value() const;
  static std::expected<ItemBody, base::json::JsonError> deserialize(base::json::Source& source);
  static std::expected<ItemBody, base::json::JsonError> from_value(base::json::Value value);
  // The position of the kind whose tag is exactly the text.
  static std::expected<std::size_t, base::json::JsonError> variant_from_tag(std::string_view tag);

  friend bool operator==(const ItemBody&, const ItemBody&);
};

}  // namespace types
}  // namespace vault_core

template <>
struct base::json::Union<vault_core::ItemBody> {
  static constexpr std::string_view name = "ItemBody";
  static constexpr std::string_view tag = "type";
  static constexpr auto members = vault_core::item_kind_names;
  static constexpr auto variant = &vault_core::ItemBody::value;
};
