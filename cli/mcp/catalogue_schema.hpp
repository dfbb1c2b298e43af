// Small builders for the JSON Schema pieces of the tool catalogue. Every
// text comes as an English and a Chinese form; the builder keeps the one of
// the process language.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json/value.hpp"
#include "cli/ipc/language.hpp"
#include "cli/l10n/texts.hpp"

namespace cli::mcp::catalogue {

namespace json = base::json;

struct Words {
  constexpr Words(std::string_view en_text, std::string_view zh_text) : en(en_text), zh(zh_text) {}
  // A text from the table, already in the process language.
  constexpr Words(std::string_view text) : en(text), zh(text) {}  // NOLINT(google-explicit-constructor)

  std::string_view en;
  std::string_view zh;
};

using Property = std::pair<std::string_view, json::Object>;

class SchemaKit {
 public:
  explicit SchemaKit(ipc::Lang lang) : lang_(lang) {}

  std::string_view pick(Words words) const { return lang_ == ipc::Lang::zh ? words.zh : words.en; }
  const l10n::CliLocalizations& texts() const noexcept { return l10n::texts(lang_); }

  static json::Object typed(std::string_view type);
  json::Object typed(std::string_view type, Words description) const;
  static json::Object string_array();
  json::Object string_array(Words description) const;
  // {"anyOf": [{"type": type}, {"type": "null"}]}, with the description beside it.
  static json::Object nullable(std::string_view type);
  json::Object nullable(std::string_view type, Words description) const;
  json::Object string_enum(std::initializer_list<std::string_view> values, Words description) const;
  static json::Object string_enum(std::initializer_list<std::string_view> values);
  json::Object free_body(Words description) const;

  // An argument object: closed to further keys; "required" only when not empty.
  static json::Object arguments(std::vector<Property> properties, std::initializer_list<std::string_view> required);
  // A result object: no "additionalProperties", "required" always present.
  static json::Object result(std::vector<Property> properties, std::initializer_list<std::string_view> required);
  static json::Object array_of(json::Object element);
  json::Object array_of(json::Object element, Words description) const;
  json::Object described(json::Object schema, Words description) const;

  json::Object tool(std::string_view name, Words title, std::initializer_list<bool> hints, Words description,
                    json::Object input, json::Object output) const;
  // The same with a description put together by `joined`.
  json::Object tool_described(std::string_view name, Words title, std::initializer_list<bool> hints,
                              std::string_view description, json::Object input, json::Object output) const;
  // The pieces, each in the process language, one after the other.
  std::string joined(std::initializer_list<Words> pieces) const;

 private:
  ipc::Lang lang_;
};

// The annotations object: read-only, destructive, idempotent; never open-world.
json::Object tool_annotations(std::string_view title, bool read_only, bool destructive, bool idempotent);

// The twelve item kinds offered to assistants, in catalogue order.
json::Array offered_item_kinds();

// Tools 5 to 12 and 13 to 20, appended in catalogue order.
void add_item_tools(const SchemaKit& kit, const json::Object& write_result, json::Array& tools);
void add_item_write_tools(const SchemaKit& kit, const json::Object& write_result, json::Array& tools);
void add_project_tools(const SchemaKit& kit, const json::Object& write_result, json::Array& tools);

// Texts that several descriptions share, word for word.

using Texts = l10n::CliLocalizations;

// What to do when an item isn't there: ask, don't create.
inline Words ask_instead_words() { return {Texts::en().catalogue_ask_instead(), Texts::zh().catalogue_ask_instead()}; }

// How an item is matched when it isn't open to the assistant.
inline Words look_alike_words() { return {Texts::en().catalogue_look_alike(), Texts::zh().catalogue_look_alike()}; }

// Shared pieces, built once per catalogue.
json::Object item_argument(const SchemaKit& kit);
json::Object stage_argument(const SchemaKit& kit);

}  // namespace cli::mcp::catalogue
