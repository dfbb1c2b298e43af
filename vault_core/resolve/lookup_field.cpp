#include "vault_core/resolve/lookup_field.hpp"

namespace vault_core::resolve {

std::optional<FoundField> lookup_field(const ItemPayload& payload, std::string_view name) {
  if (equals_ignoring_ascii_case(name, "title")) {
    // An empty title ends the search: it does not fall through to a custom
    // field that happens to be labelled "title".
    if (payload.title.empty()) return std::nullopt;
    return FoundField{FromTitle{}, payload.title};
  }
  if (auto field = payload.body.field_value(name))
    return FoundField{FromBodyField{std::move(field->key)}, std::move(field->text)};
  for (const auto& custom : payload.custom_fields) {
    if (!equals_ignoring_ascii_case(custom.label.view(), name)) continue;
    // The first field with the label decides, even when it is empty.
    if (custom.value.empty()) return std::nullopt;
    return FoundField{FromCustomField{custom.field_type}, custom.value};
  }
  return std::nullopt;
}

std::optional<Text> field_value_by_name(const ItemPayload& payload, std::string_view name) {
  auto found = lookup_field(payload, name);
  if (!found) return std::nullopt;
  return std::move(found->text);
}

}  // namespace vault_core::resolve
