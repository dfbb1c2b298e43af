/*
 * Reads JSON text into a tree of JsonNode by recursive descent and writes such a tree back.
 * read_node peeks at the kind of the next value and hands over to the matching reader, which calls
 * read_node again for nested values. The first error ends the parse and is passed up unchanged, so
 * a caller gets a whole tree or none. Objects are vectors of pairs, which keeps their order but
 * makes each lookup linear; set_entry keeps their keys unique.
 */
#include "app_core/services/json_document.hpp"

#include "base/json/source.hpp"
#include "base/json/writer.hpp"

namespace app_core::services {

namespace {

using base::json::JsonError;
using base::json::TextSource;
using base::json::ValueKind;

std::expected<JsonNode, JsonError> read_node(TextSource& source);

std::expected<JsonNode, JsonError> read_object(TextSource& source) {
  if (auto opened = source.begin_object(); !opened) return std::unexpected(opened.error());
  JsonEntries entries;
  // One buffer serves all keys of this object; set_entry makes its own string from the view, so
  // the next round may overwrite it.
  base::SecretString key;
  for (;;) {
    auto more = source.next_key(key);
    if (!more) return std::unexpected(more.error());
    if (!*more) break;
    auto value = read_node(source);
    if (!value) return std::unexpected(value.error());
    // Going through set_entry instead of appending is what merges repeated keys:
    // {"a":1,"b":2,"a":3} becomes a=3, b=2.
    set_entry(entries, key.view(), std::move(*value));
  }
  return JsonNode{std::move(entries)};
}

std::expected<JsonNode, JsonError> read_list(TextSource& source) {
  if (auto opened = source.begin_array(); !opened) return std::unexpected(opened.error());
  JsonList list;
  for (;;) {
    auto more = source.next_element();
    if (!more) return std::unexpected(more.error());
    if (!*more) break;
    auto value = read_node(source);
    if (!value) return std::unexpected(value.error());
    list.push_back(std::move(*value));
  }
  return JsonNode{std::move(list)};
}

// The stored type follows the sign: 7 is held as std::uint64_t and -7 as std::int64_t, so code
// looking for an integer must check both. A negative integer below the signed range, such as
// -9223372036854775809, falls back to double and may lose digits.
std::expected<JsonNode, JsonError> read_number(TextSource& source) {
  auto number = source.read_number();
  if (!number) return std::unexpected(number.error());
  if (number->form == base::json::Number::Form::floating) return JsonNode{number->value};
  if (!number->negative) return JsonNode{number->magnitude};
  if (number->fits_signed()) return JsonNode{number->as_signed()};
  return JsonNode{number->value};
}

std::expected<JsonNode, JsonError> read_node(TextSource& source) {
  auto kind = source.peek();
  if (!kind) return std::unexpected(kind.error());
  switch (*kind) {
    case ValueKind::null:
      if (auto read = source.read_null(); !read) return std::unexpected(read.error());
      return JsonNode{};
    case ValueKind::boolean: {
      auto read = source.read_bool();
      if (!read) return std::unexpected(read.error());
      return JsonNode{*read};
    }
    case ValueKind::number: return read_number(source);
    case ValueKind::string: {
      base::SecretString text;
      if (auto read = source.read_string(text); !read) return std::unexpected(read.error());
      return JsonNode{std::move(text)};
    }
    case ValueKind::array: return read_list(source);
    case ValueKind::object: return read_object(source);
  }
  return JsonNode{};
}

// The type held in the variant picks the overload, so large unsigned integers are written without
// a detour through double. Lists and objects call write_node again and come out in stored order.
void write_node(base::json::Writer& out, const JsonNode& node) {
  struct Visit {
    base::json::Writer& out;
    void operator()(std::nullptr_t) const { out.null(); }
    void operator()(bool b) const { out.boolean(b); }
    void operator()(std::int64_t i) const { out.integer(i); }
    void operator()(std::uint64_t u) const { out.unsigned_integer(u); }
    void operator()(double d) const { out.number(d); }
    void operator()(const base::SecretString& s) const { out.string(s.view()); }
    void operator()(const JsonList& list) const {
      out.begin_array();
      for (const auto& element : list) write_node(out, element);
      out.end_array();
    }
    void operator()(const JsonEntries& entries) const {
      out.begin_object();
      for (const auto& [key, value] : entries) {
        out.key(key.view());
        write_node(out, value);
      }
      out.end_object();
    }
  };
  std::visit(Visit{out}, node.value);
}

}  // namespace

// The pointer goes straight into the vector: adding or erasing an entry of this object can
// invalidate it.
JsonNode* find_entry(JsonEntries& object, std::string_view key) noexcept {
  for (auto& [name, value] : object)
    if (name.view() == key) return &value;
  return nullptr;
}

const JsonNode* find_entry(const JsonEntries& object, std::string_view key) noexcept {
  for (const auto& [name, value] : object)
    if (name.view() == key) return &value;
  return nullptr;
}

JsonNode& set_entry(JsonEntries& object, std::string_view key, JsonNode value) {
  if (JsonNode* present = find_entry(object, key)) {
    *present = std::move(value);
    return *present;
  }
  // Appending may reallocate, so pointers and references obtained earlier from this object must
  // not be used afterwards.
  object.emplace_back(base::SecretString(key), std::move(value));
  return object.back().second;
}

bool erase_entry(JsonEntries& object, std::string_view key) {
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (it->first.view() != key) continue;
    // Erasing invalidates the iterator, hence the immediate return. One removal is enough where
    // the entries were built through set_entry.
    object.erase(it);
    return true;
  }
  return false;
}

JsonNode json_text(std::string_view text) { return JsonNode{base::SecretString(text)}; }

std::expected<JsonNode, JsonError> parse_json_document(std::string_view text) {
  TextSource source(text);
  auto node = read_node(source);
  if (!node) return std::unexpected(node.error());
  // A complete first value is not enough: without this check a text such as "{} x" would pass as
  // an empty object.
  if (auto end = source.finish(); !end) return std::unexpected(end.error());
  return node;
}

base::SecretString write_json_document(const JsonNode& node, bool pretty) {
  base::SecretString out;
  {
    base::json::Writer writer(out, pretty ? base::json::Layout::pretty : base::json::Layout::compact);
    write_node(writer, node);
    // The writer works on out by reference, so it is flushed and destroyed before out is returned.
    writer.flush();
  }
  return out;
}

}  // namespace app_core::services
