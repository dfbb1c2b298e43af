// The two reference forms that name a secret instead of copying it:
// "op://[vault/]item/field" and "project://project/environment/variable".
// The scheme is case-sensitive, nothing is trimmed or decoded, and empty
// segments (doubled, leading or trailing slashes) are dropped.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace safecore::native_socket {

struct ItemReference {
  std::string item;   // an id or title words
  std::string field;  // as written
};

struct ProjectReference {
  std::string project;
  std::string environment;
  std::string variable;  // compared byte for byte
};

using SecretReference = std::variant<ItemReference, ProjectReference>;

// The error is the client's text in the request's language.
std::expected<SecretReference, std::string> parse_secret_reference(std::string_view reference);

// The refusal of a value an AI client may use but not see.
std::string use_only_reference_text();

}  // namespace safecore::native_socket
