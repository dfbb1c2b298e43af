/*
 * Collects one item's secret texts into a sorted list without repeats. A project gives the
 * literals of its secret variables, other bodies are walked in their JSON form, and the custom
 * fields are added to both. The length limit, sort and duplicate removal run once, over the joined
 * list.
 */
#include "safecore/api/watchtower/secret_values.hpp"

#include "safecore/items/secret_field_names.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace safecore::api::watchtower {

namespace {

bool is_secret_field(vault_core::CustomFieldType type) noexcept {
  using Type = vault_core::CustomFieldType;
  return type == Type::Password || type == Type::Otp || type == Type::Concealed;
}

void project_literals(const vault_core::ProjectBody& project, SecretValues& out) {
  for (const auto& variable : project.variables) {
    if (!variable.secret) continue;
    for (const auto& value : variable.values)
      if (const auto* literal = std::get_if<vault_core::LiteralSource>(&value.value)) out.push_back(literal->value);
  }
}

}  // namespace

// The flag is only switched on going down, so under {"token": {"note": "abcdefgh"}} the inner text
// is taken whatever its own key is.
void collect_secret_strings(const base::json::Value& value, bool include, SecretValues& out) {
  if (const auto* text = value.if_string()) {
    if (include && text->size() >= min_secret_bytes) out.push_back(*text);
  } else if (const auto* array = value.if_array()) {
    for (const auto& element : *array) collect_secret_strings(element, include, out);
  } else if (const auto* object = value.if_object()) {
    for (const auto& member : *object)
      collect_secret_strings(member.value, include || safecore::items::is_secret_field_name(member.key), out);
  }
}

SecretValues item_secret_values(const vault_core::ItemPayload& payload) {
  SecretValues out;
  if (const auto* project = payload.body.get_if<vault_core::ProjectBody>()) {
    project_literals(*project, out);
  } else {
    // This form is a second copy of the body's texts, so its strings are wiped once the secrets
    // are copied out.
    base::json::Value body = payload.body.to_value();
    collect_secret_strings(body, false, out);
    base::json::wipe_strings(body);
  }
  for (const auto& field : payload.custom_fields)
    if (is_secret_field(field.field_type)) out.push_back(field.value);
  std::erase_if(out, [](const base::SecretString& text) { return text.size() < min_secret_bytes; });
  std::ranges::stable_sort(out, [](const auto& a, const auto& b) { return a.view() < b.view(); });
  // Drops only neighbours that are equal, so the sort has to come first.
  const auto repeated = std::ranges::unique(out, [](const auto& a, const auto& b) { return a.view() == b.view(); });
  out.erase(repeated.begin(), repeated.end());
  return out;
}

}  // namespace safecore::api::watchtower
