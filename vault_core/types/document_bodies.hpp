// Bodies of the identity, passport and driving licence kinds. Dates are free
// text as entered; nothing here parses them.
#pragma once

#include "base/json/descriptors.hpp"
#include "vault_core/types/text.hpp"

namespace vault_core {
// Being inline, it lets the Record specializations below, which stand outside it, name the types
// as vault_core::IdentityBody and so on.
inline namespace types {

// No field is required, so a default-made body holds no data. Equality is defaulted and takes in a
// new field by itself; the serialized form does not, and needs an entry in the Record below too.
struct IdentityBody {
  OptionalText last_name{};
  OptionalText first_name{};
  OptionalText gender{};
  OptionalText date_of_birth{};
  OptionalText nationality{};
  OptionalText address{};
  OptionalText phone{};
  OptionalText email{};
  friend bool operator==(const IdentityBody&, const IdentityBody&) = default;
};

struct PassportBody {
  OptionalText last_name{};
  OptionalText first_name{};
  // Plain Text, not optional: a default-made body has an empty number rather than none, and the
  // Record lists it as required.
  Text number{};
  OptionalText country{};
  OptionalText issued_at{};
  OptionalText expires_at{};
  OptionalText date_of_birth{};
  OptionalText notes{};
  friend bool operator==(const PassportBody&, const PassportBody&) = default;
};

struct DriverLicenseBody {
  OptionalText holder_name{};
  Text number{};
  // The key differs from the member's name because "class" is a C++ keyword. ItemBody::field_value
  // looks fields up by their key, so it finds this one as "class".
  OptionalText license_class{};  // written as "class"
  OptionalText country{};
  OptionalText issued_at{};
  OptionalText expires_at{};
  OptionalText notes{};
  friend bool operator==(const DriverLicenseBody&, const DriverLicenseBody&) = default;
};

}  // namespace types
}  // namespace vault_core

// Serialized forms: keys in field order, which is also the positional order.
template <>
struct base::json::Record<vault_core::IdentityBody> {
  using T = vault_core::IdentityBody;
  static constexpr std::string_view name = "IdentityBody";
  // Moving an entry changes what the positional form means: if phone and email changed places, an
  // array written earlier would be read with the two swapped.
  static constexpr auto fields = std::make_tuple(
      optional("last_name", &T::last_name), optional("first_name", &T::first_name), optional("gender", &T::gender),
      optional("date_of_birth", &T::date_of_birth), optional("nationality", &T::nationality),
      optional("address", &T::address), optional("phone", &T::phone), optional("email", &T::email));
};

template <>
struct base::json::Record<vault_core::PassportBody> {
  using T = vault_core::PassportBody;
  static constexpr std::string_view name = "PassportBody";
  // The required number stands third, after two optional names, so in the positional form those
  // two places come before it.
  static constexpr auto fields = std::make_tuple(
      optional("last_name", &T::last_name), optional("first_name", &T::first_name), required("number", &T::number),
      optional("country", &T::country), optional("issued_at", &T::issued_at), optional("expires_at", &T::expires_at),
      optional("date_of_birth", &T::date_of_birth), optional("notes", &T::notes));
};

template <>
struct base::json::Record<vault_core::DriverLicenseBody> {
  using T = vault_core::DriverLicenseBody;
  static constexpr std::string_view name = "DriverLicenseBody";
  static constexpr auto fields = std::make_tuple(optional("holder_name", &T::holder_name),
                                                 required("number", &T::number), optional("class", &T::license_class),
                                                 optional("country", &T::country), optional("issued_at", &T::issued_at),
                                                 optional("expires_at", &T::expires_at), optional("notes", &T::notes));
};
