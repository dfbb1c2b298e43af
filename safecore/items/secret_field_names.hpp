// The body field names whose values are secrets, wherever an item's JSON is
// read without its kind at hand: masking for AI callers, the popup's
// concealed fields, the history secret scan. One list, so a field that
// becomes secret is hidden everywhere at once.
#pragma once

#include <array>
#include <string_view>

namespace safecore::items {

inline constexpr std::array<std::string_view, 19> secret_field_names = {"password",    "passphrase",
                                                                        "private_key", "token",
                                                                        "secret",      "cvv",
                                                                        "pin",         "number",
                                                                        "totp",        "connection_string",
                                                                        "license_key", "account_number",
                                                                        "iban",        "online_password",
                                                                        "key",         "value",
                                                                        "values",      "literal",
                                                                        "content"};

// Byte for byte: body keys are written by us, never case-folded.
constexpr bool is_secret_field_name(std::string_view name) noexcept {
  for (std::string_view secret : secret_field_names)
    if (secret == name) return true;
  return false;
}

}  // namespace safecore::items
