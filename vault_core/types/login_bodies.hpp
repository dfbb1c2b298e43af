// Bodies of the login, password, secure note and custom item kinds.
#pragma once

#include <cstdint>

#include "vault_core/types/text.hpp"

namespace vault_core {
inline namespace types {

// How one login address is matched against a site. Never read from a position.
enum class UrlMatchMode : std::uint8_t { BaseDomain, Exact, Host, Never };

struct LoginUrl {
  Text url{};
  UrlMatchMode match_mode = UrlMatchMode::BaseDomain;
  friend bool operator==(const LoginUrl&, const LoginUrl&) = default;
};

struct LoginBody {
  OptionalText username{};
  OptionalText password{};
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
