// The serialized forms of a body and field lookup through its value form.
#include <fmt/format.h>

#include <array>
#include <string>

#include "base/json/codec.hpp"
#include "vault_core/project/canonical_field.hpp"
#include "vault_core/types/item_body.hpp"
#include "vault_core/types/json_wipe.hpp"

namespace vault_core {
inline namespace types {

namespace json = base::json;

void ItemBody::serialize(base::SecretString& out) const { json::write_compact(*this, out); }

json::Value ItemBody::to_value() const { return json::to_value(*this); }

std::expected<ItemBody, json::JsonError> ItemBody::deserialize(json::Source& source) {
  ItemBody body;
  if (auto r = json::read_from(source, body); !r) return std::unexpected(std::move(r.error()));
  return body;
}

std::expected<ItemBody, json::JsonError> ItemBody::from_value(json::Value value) {
  auto body = json::from_value<ItemBody>(value);
  wipe_json_value(value);
  return body;
}

std::expected<std::size_t, json::JsonError> ItemBody::variant_from_tag(std::string_view tag) {
  const json::Value text(tag);
  json::ValueSource source(text);
  return json::read_tag(source, json::TagSpec{json::Union<ItemBody>::name, json::Union<ItemBody>::tag,
                                              json::Union<ItemBody>::members, false});
}

namespace {

// The first member whose key equals the name ignoring ASCII case; keys are
// visited in ascending byte order.
const json::Member* member_named(const json::Object& object, std::string_view name) {
  for (const auto& member : object)
    if (equals_ignoring_ascii_case(member.key.view(), name)) return &member;
  return nullptr;
}

std::optional<Text> number_text(const json::Value& v) {
  if (const auto* i = v.if_signed()) return Text(std::to_string(*i));
  if (const auto* u = v.if_unsigned()) return Text(std::to_string(*u));
  if (const auto* d = v.if_double()) return Text(fmt::format("{}", *d));
  return std::nullopt;
}

// A field's value as text: strings as they are, booleans and numbers in their
// JSON form, a list by its first element (a login address by its "url").
std::optional<Text> field_text(const json::Value& v) {
  if (const auto* s = v.if_string()) return *s;
  if (const auto* b = v.if_bool()) return Text(*b ? "true" : "false");
  if (v.is_number()) return number_text(v);
  if (const auto* a = v.if_array()) {
    if (a->empty()) return std::nullopt;
    const auto& first = a->front();
    if (const auto* s = first.if_string()) return *s;
    if (first.is_object())
      if (const auto* url = first.find("url"); url != nullptr && url->is_string()) return *url->if_string();
  }
  return std::nullopt;
}

}  // namespace

std::optional<BodyFieldValue> ItemBody::field_value(std::string_view name) const {
  if (equals_ignoring_ascii_case(name, "url")) name = "urls";
  if (equals_ignoring_ascii_case(name, "type")) return std::nullopt;

  json::Value fields = to_value();
  std::optional<BodyFieldValue> result;
  if (const auto* object = fields.if_object()) {
    const json::Member* match = member_named(*object, name);
    if (match == nullptr)
      if (const auto canonical = project::canonical_field(name)) match = member_named(*object, *canonical);
    if (match != nullptr)
      if (auto text = field_text(match->value); text && !text->empty())
        result = BodyFieldValue{std::string(match->key.view()), std::move(*text)};
  }
  wipe_json_value(fields);
  return result;
}

}  // namespace types
}  // namespace vault_core
