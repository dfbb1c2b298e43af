// Bodies of the e-mail account, API token and software licence kinds.
#pragma once

#include <cstdint>
#include <optional>

#include "base/json/descriptors.hpp"
#include "vault_core/types/text.hpp"

namespace vault_core {
// Value records for three kinds of service credentials, each described below by a tuple of JSON
// keys bound to its members. Required keys mark what makes an item usable: the address, the token,
// or the product with its licence key. The remaining texts and ports may be absent, and the scope
// list falls back to empty.
inline namespace types {

struct EmailAccountBody {
  Text address{};
  OptionalText password{};
  OptionalText imap_host{};
  // Incoming and outgoing servers each have their own host and port, and any of the four may be
  // missing; no usual port is filled in here.
  std::optional<std::uint16_t> imap_port{};
  OptionalText smtp_host{};
  std::optional<std::uint16_t> smtp_port{};
  OptionalText notes{};
  friend bool operator==(const EmailAccountBody&, const EmailAccountBody&) = default;
};

struct ApiTokenBody {
  OptionalText service{};
  Text token{};
  OptionalText endpoint{};
  OptionalText key_id{};
  // A list without an optional around it: no scopes given and an empty list are the same value,
  // and the order of scopes counts in equality.
  TextList scopes{};
  OptionalText expires_at{};  // as the user entered it; never parsed
  OptionalText notes{};
  friend bool operator==(const ApiTokenBody&, const ApiTokenBody&) = default;
};

struct SoftwareLicenseBody {
  Text product{};
  OptionalText publisher{};
  OptionalText version{};
  OptionalText license_type{};
  // Required along with the product, so a licence record without a key entry does not match its
  // descriptor; this struct does not itself reject an empty text.
  Text license_key{};
  OptionalText registered_email{};
  OptionalText purchased_at{};
  OptionalText expires_at{};
  OptionalText notes{};
  friend bool operator==(const SoftwareLicenseBody&, const SoftwareLicenseBody&) = default;
};

}  // namespace types
}  // namespace vault_core

// Serialized forms: keys in field order, which is also the positional order.
template <>
struct base::json::Record<vault_core::EmailAccountBody> {
  using T = vault_core::EmailAccountBody;
  static constexpr std::string_view name = "EmailAccountBody";
  static constexpr auto fields = std::make_tuple(
      required("address", &T::address), optional("password", &T::password), optional("imap_host", &T::imap_host),
      optional("imap_port", &T::imap_port), optional("smtp_host", &T::smtp_host), optional("smtp_port", &T::smtp_port),
      optional("notes", &T::notes));
};

template <>
struct base::json::Record<vault_core::ApiTokenBody> {
  using T = vault_core::ApiTokenBody;
  static constexpr std::string_view name = "ApiTokenBody";
  // The required token follows the optional service, so in positional form it is the second value,
  // not the first.
  static constexpr auto fields = std::make_tuple(optional("service", &T::service), required("token", &T::token),
                                                 optional("endpoint", &T::endpoint), optional("key_id", &T::key_id),
                                                 defaulted("scopes", &T::scopes),
                                                 optional("expires_at", &T::expires_at), optional("notes", &T::notes));
};

template <>
struct base::json::Record<vault_core::SoftwareLicenseBody> {
  using T = vault_core::SoftwareLicenseBody;
  static constexpr std::string_view name = "SoftwareLicenseBody";
  static constexpr auto fields = std::make_tuple(
      required("product", &T::product), optional("publisher", &T::publisher), optional("version", &T::version),
      optional("license_type", &T::license_type), required("license_key", &T::license_key),
      optional("registered_email", &T::registered_email), optional("purchased_at", &T::purchased_at),
      optional("expires_at", &T::expires_at), optional("notes", &T::notes));
};
