/*
 * Every entry point hands over to the JSON codec, which works from the field descriptors in the
 * header, so a new member needs an entry there to be stored and read back.
 */
#include "vault_core/payloads/item_payload.hpp"

#include "base/json/codec.hpp"

namespace vault_core {
inline namespace payloads {

namespace json = base::json;

base::SecretString ItemPayload::serialize() const { return json::to_text(*this); }

json::Value ItemPayload::to_json_value() const { return json::to_value(*this); }

std::expected<ItemPayload, json::JsonError> ItemPayload::deserialize(std::string_view text) {
  return json::read<ItemPayload>(text);
}

std::expected<ItemPayload, json::JsonError> ItemPayload::deserialize(std::span<const std::uint8_t> bytes) {
  // The view borrows the caller's bytes without copying, so they must stay alive until the parse
  // returns.
  return deserialize(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::expected<ItemPayload, json::JsonError> ItemPayload::from_json_value(const json::Value& value) {
  return json::from_value<ItemPayload>(value);
}

}  // namespace payloads
}  // namespace vault_core
