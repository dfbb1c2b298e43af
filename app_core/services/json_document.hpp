// JSON files of other programs, read and written with their key order kept:
// base/json's value form sorts keys, and rewriting another program's file
// must leave its entries where they were. Texts stay in wiping strings (an
// AI client's file may hold tokens of its other servers). Of a key given
// twice, the last value wins at the first key's place.
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/json/error.hpp"
#include "base/secret.hpp"

namespace app_core::services {

struct JsonNode;
using JsonList = std::vector<JsonNode>;
using JsonEntries = std::vector<std::pair<base::SecretString, JsonNode>>;

struct JsonNode {
  std::variant<std::nullptr_t, bool, std::int64_t, std::uint64_t, double, base::SecretString, JsonList, JsonEntries>
      value{nullptr};

  bool is_object() const noexcept { return std::holds_alternative<JsonEntries>(value); }
  bool is_list() const noexcept { return std::holds_alternative<JsonList>(value); }
  JsonEntries* object() noexcept { return std::get_if<JsonEntries>(&value); }
  const JsonEntries* object() const noexcept { return std::get_if<JsonEntries>(&value); }
  JsonList* list() noexcept { return std::get_if<JsonList>(&value); }
  const JsonList* list() const noexcept { return std::get_if<JsonList>(&value); }
  const base::SecretString* text() const noexcept { return std::get_if<base::SecretString>(&value); }
};

// The entry's value, nullptr when absent.
JsonNode* find_entry(JsonEntries& object, std::string_view key) noexcept;
const JsonNode* find_entry(const JsonEntries& object, std::string_view key) noexcept;
// Replaces a present entry in place, else appends one.
JsonNode& set_entry(JsonEntries& object, std::string_view key, JsonNode value);
bool erase_entry(JsonEntries& object, std::string_view key);

JsonNode json_text(std::string_view text);

// The whole text as one value (strict JSON: comments and trailing commas
// are malformed).
std::expected<JsonNode, base::json::JsonError> parse_json_document(std::string_view text);
// Two-space layout, one element a line, no final newline; or compact.
base::SecretString write_json_document(const JsonNode& node, bool pretty = true);

}  // namespace app_core::services
