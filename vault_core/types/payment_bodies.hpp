// Bodies of the payment card, bank account, membership and reward programme
// kinds. Numbers are stored as given: no check digits, no range of months.
#pragma once

#include <cstdint>
#include <optional>

#include "base/json/descriptors.hpp"
#include "vault_core/types/text.hpp"

namespace vault_core {
// Value records for four kinds of cards and accounts, with descriptors below that map each member
// to its JSON key. Every record has one required text that identifies it, and the rest is
// optional, so a partly filled item can still be stored. Dates other than the card's expiry are
// free text, and no record computes one field from another.
inline namespace types {

struct CreditCardBody {
  OptionalText cardholder{};
  // Text rather than a number, so leading zeros and any grouping spaces survive.
  Text number{};
  // The type alone limits the month, to 0 through 255; a 13 is held as it is.
  std::optional<std::uint8_t> expiry_month{};
  // No century is added: 27 and 2027 are both held as given and compare as different years.
  std::optional<std::uint16_t> expiry_year{};
  OptionalText cvv{};
  OptionalText brand{};
  OptionalText issuer{};
  OptionalText pin{};
  OptionalText notes{};
  friend bool operator==(const CreditCardBody&, const CreditCardBody&) = default;
};

struct BankAccountBody {
  Text bank{};
  OptionalText account_number{};
  OptionalText account_type{};
  OptionalText routing_or_swift{};
  OptionalText iban{};
  OptionalText pin{};
  OptionalText online_username{};
  OptionalText online_password{};
  // Free text, unlike the card's numeric month and year, so it cannot be ordered as a date without
  // being parsed first.
  OptionalText expires_at{};
  OptionalText notes{};
  friend bool operator==(const BankAccountBody&, const BankAccountBody&) = default;
};

struct MembershipBody {
  Text organization{};
  OptionalText membership_number{};
  OptionalText tier{};
  OptionalText joined_at{};
  OptionalText expires_at{};
  OptionalText notes{};
  friend bool operator==(const MembershipBody&, const MembershipBody&) = default;
};

struct RewardProgramBody {
  Text program{};
  OptionalText member_number{};
  OptionalText tier{};
  // A whole number that cannot be negative; a balance of 0 is distinct from no balance recorded.
  std::optional<std::uint64_t> points{};
  OptionalText notes{};
  friend bool operator==(const RewardProgramBody&, const RewardProgramBody&) = default;
};

}  // namespace types
}  // namespace vault_core

// Serialized forms: keys in field order, which is also the positional order.
template <>
struct base::json::Record<vault_core::CreditCardBody> {
  using T = vault_core::CreditCardBody;
  static constexpr std::string_view name = "CreditCardBody";
  // The required number is second, after the optional cardholder. Moving an entry changes what
  // positional data means, even though keyed data would still read the same.
  static constexpr auto fields =
      std::make_tuple(optional("cardholder", &T::cardholder), required("number", &T::number),
                      optional("expiry_month", &T::expiry_month), optional("expiry_year", &T::expiry_year),
                      optional("cvv", &T::cvv), optional("brand", &T::brand), optional("issuer", &T::issuer),
                      optional("pin", &T::pin), optional("notes", &T::notes));
};

template <>
struct base::json::Record<vault_core::BankAccountBody> {
  using T = vault_core::BankAccountBody;
  static constexpr std::string_view name = "BankAccountBody";
  // The account PIN and the online password are separate keys, so filling one leaves the other
  // absent.
  static constexpr auto fields = std::make_tuple(
      required("bank", &T::bank), optional("account_number", &T::account_number),
      optional("account_type", &T::account_type), optional("routing_or_swift", &T::routing_or_swift),
      optional("iban", &T::iban), optional("pin", &T::pin), optional("online_username", &T::online_username),
      optional("online_password", &T::online_password), optional("expires_at", &T::expires_at),
      optional("notes", &T::notes));
};

template <>
struct base::json::Record<vault_core::MembershipBody> {
  using T = vault_core::MembershipBody;
  static constexpr std::string_view name = "MembershipBody";
  static constexpr auto fields =
      std::make_tuple(required("organization", &T::organization), optional("membership_number", &T::membership_number),
                      optional("tier", &T::tier), optional("joined_at", &T::joined_at),
                      optional("expires_at", &T::expires_at), optional("notes", &T::notes));
};

template <>
struct base::json::Record<vault_core::RewardProgramBody> {
  using T = vault_core::RewardProgramBody;
  static constexpr std::string_view name = "RewardProgramBody";
  // Points are written under their own key as an optional number, while the member number beside
  // them stays text.
  static constexpr auto fields =
      std::make_tuple(required("program", &T::program), optional("member_number", &T::member_number),
                      optional("tier", &T::tier), optional("points", &T::points), optional("notes", &T::notes));
};
