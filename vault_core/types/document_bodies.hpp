// Bodies of the identity, passport and driving licence kinds. Dates are free
// text as entered; nothing here parses them.
#pragma once

#include "vault_core/types/text.hpp"

namespace vault_core {
inline namespace types {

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
  OptionalText license_class{};  // written as "class"
  OptionalText country{};
  OptionalText issued_at{};
  OptionalText expires_at{};
  OptionalText notes{};
  friend bool operator==(const DriverLicenseBody&, const DriverLicenseBody&) = default;
};

}  // namespace types
}  // namespace vault_core
