// Bodies of the e-mail account, API token and software licence kinds.
#pragma once

#include <cstdint>
#include <optional>

#include "vault_core/types/text.hpp"

namespace vault_core {
inline namespace types {

struct EmailAccountBody {
  Text address{};
  OptionalText password{};
  OptionalText imap_host{};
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
  Text license_key{};
  OptionalText registered_email{};
  OptionalText purchased_at{};
  OptionalText expires_at{};
  OptionalText notes{};
  friend bool operator==(const SoftwareLicenseBody&, const SoftwareLicenseBody&) = default;
};

}  // namespace types
}  // namespace vault_core
