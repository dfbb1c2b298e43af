// Bodies of the payment card, bank account, membership and reward programme
// kinds. Numbers are stored as given: no check digits, no range of months.
#pragma once

#include <cstdint>
#include <optional>

#include "vault_core/types/text.hpp"

namespace vault_core {
inline namespace types {

struct CreditCardBody {
  OptionalText cardholder{};
  Text number{};
  std::optional<std::uint8_t> expiry_month{};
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
  std::optional<std::uint64_t> points{};
  OptionalText notes{};
  friend bool operator==(const RewardProgramBody&, const RewardProgramBody&) = default;
};

}  // namespace types
}  // namespace vault_core
