// A field of a whole item by name: its title, a body field or a custom field.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "vault_core/payloads/item_payload.hpp"

namespace vault_core::resolve {

// Where a value was found.
struct FromTitle {
  friend bool operator==(const FromTitle&, const FromTitle&) = default;
};
struct FromBodyField {
  std::string key;  // the body key that matched, as the body's JSON object has it
  friend bool operator==(const FromBodyField&, const FromBodyField&) = default;
};
struct FromCustomField {
  CustomFieldType field_type;
  friend bool operator==(const FromCustomField&, const FromCustomField&) = default;
};
using FieldSource = std::variant<FromTitle, FromBodyField, FromCustomField>;

struct FoundField {
  FieldSource source;
  Text text;
  friend bool operator==(const FoundField&, const FoundField&) = default;
};

// The title wins over body fields, which win over custom fields. The name is
// not trimmed; matching ignores ASCII case.
std::optional<FoundField> lookup_field(const ItemPayload& payload, std::string_view name);

// The text of lookup_field.
std::optional<Text> field_value_by_name(const ItemPayload& payload, std::string_view name);

}  // namespace vault_core::resolve
