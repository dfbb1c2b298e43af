// Bodies of the login, password, secure note and custom item kinds.
#pragma once

#include <cstdint>

#include "base/json/descriptors.hpp"
#include "vault_core/types/text.hpp"

namespace vault_core {
// Plain value records for four item kinds, each paired further down with a descriptor that ties
// its JSON keys to struct members. The struct supplies the data and defaults, and the descriptor
// decides what is read and written, so a new field has to be added in both places. Equality is
// member by member, so an absent optional text differs from one that is present but empty.
inline namespace types {

// How one login address is matched against a site. Never read from a position.
enum class UrlMatchMode : std::uint8_t { BaseDomain, Exact, Host, Never };

// The match mode belongs to the address, so one login can mix modes across its list.
struct LoginUrl {
  Text url{};
  // Also what {"url": "x"} reads as, since the key may be left out.
  UrlMatchMode match_mode = UrlMatchMode::BaseDomain;
  friend bool operator==(const LoginUrl&, const LoginUrl&) = default;
};

// No field is required: a login with nothing filled in is a valid value.
struct LoginBody {
  OptionalText username{};
  OptionalText password{};
  // Equality compares the addresses in order, so the same ones rearranged make a different body.
  List<LoginUrl> urls{};
  OptionalText totp{};
  OptionalText notes{};
  friend bool operator==(const LoginBody&, const LoginBody&) = default;
};

struct PasswordBody {
  Text password{};
  OptionalText notes{};
  friend bool operator==(const PasswordBody&, const PasswordBody&) = default;
};

struct SecureNoteBody {
  Text content{};
  friend bool operator==(const SecureNoteBody&, const SecureNoteBody&) = default;
};

// Whatever else a custom item carries lives in the payload's custom fields.
struct CustomItemBody {
  OptionalText notes{};
  friend bool operator==(const CustomItemBody&, const CustomItemBody&) = default;
};

}  // namespace types
}  // namespace vault_core

// Serialized forms: keys in field order, which is also the positional order.
template <>
struct base::json::Enum<vault_core::UrlMatchMode> {
  static constexpr std::string_view name = "UrlMatchMode";
  // Indexed by enumerator value (BaseDomain is 0, Never is 3), so this list and the enum must keep
  // the same order.
  static constexpr std::array<std::string_view, 4> members = {"base_domain", "exact", "host", "never"};
};

template <>
struct base::json::Record<vault_core::LoginUrl> {
  using T = vault_core::LoginUrl;
  static constexpr std::string_view name = "LoginUrl";
  static constexpr auto fields = std::make_tuple(required("url", &T::url), defaulted("match_mode", &T::match_mode));
};

template <>
struct base::json::Record<vault_core::LoginBody> {
  using T = vault_core::LoginBody;
  static constexpr std::string_view name = "LoginBody";
  // Only the address list is defaulted; a missing list therefore equals an empty one.
  static constexpr auto fields =
      std::make_tuple(optional("username", &T::username), optional("password", &T::password),
                      defaulted("urls", &T::urls), optional("totp", &T::totp), optional("notes", &T::notes));
};

template <>
struct base::json::Record<vault_core::PasswordBody> {
  using T = vault_core::PasswordBody;
  static constexpr std::string_view name = "PasswordBody";
  static constexpr auto fields = std::make_tuple(required("password", &T::password), optional("notes", &T::notes));
};

template <>
struct base::json::Record<vault_core::SecureNoteBody> {
  using T = vault_core::SecureNoteBody;
  static constexpr std::string_view name = "SecureNoteBody";
  static constexpr auto fields = std::make_tuple(required("content", &T::content));
};

template <>
struct base::json::Record<vault_core::CustomItemBody> {
  using T = vault_core::CustomItemBody;
  static constexpr std::string_view name = "CustomItemBody";
  static constexpr auto fields = std::make_tuple(optional("notes", &T::notes));
};
