#include "cli/mcp/input_check.hpp"

#include <array>
#include <cmath>
#include <string_view>

#include "base/utf8.hpp"
#include "cli/l10n/texts.hpp"

namespace cli::mcp {

namespace json = base::json;

namespace {

// The dispatcher also reads the item under these names, which the schemas do
// not advertise; they stand in for "item" wherever a schema has one.
constexpr std::array<std::string_view, 3> item_aliases{"item_id", "selector", "id"};

bool is_item_alias(std::string_view key) {
  for (std::string_view alias : item_aliases)
    if (alias == key) return true;
  return false;
}

std::optional<double> number_of(const json::Value& value) {
  if (const auto* i = value.if_signed()) return static_cast<double>(*i);
  if (const auto* u = value.if_unsigned()) return static_cast<double>(*u);
  if (const auto* d = value.if_double()) return *d;
  return std::nullopt;
}

bool has_type(const json::Value& value, std::string_view type) {
  if (type == "object") return value.is_object();
  if (type == "array") return value.is_array();
  if (type == "string") return value.is_string();
  if (type == "boolean") return value.is_bool();
  if (type == "null") return value.is_null();
  if (type == "number") return value.is_number();
  if (type == "integer") {
    const std::optional<double> number = number_of(value);
    return number && std::isfinite(*number) && std::floor(*number) == *number;
  }
  return true;  // a type this checker does not know restricts nothing
}

std::string_view text_of(const json::Value* value) {
  const base::SecretString* text = value ? value->if_string() : nullptr;
  return text ? text->view() : std::string_view();
}

class Checker {
 public:
  explicit Checker(ipc::Lang lang) : t_(l10n::texts(lang)) {}

  std::optional<std::string> check(const json::Value& schema, const json::Value& value, const std::string& path,
                                   bool top) {
    const json::Object* rules = schema.if_object();
    if (rules == nullptr) return std::nullopt;
    if (auto wrong = check_type(*rules, value, path)) return wrong;
    if (auto wrong = check_enum(*rules, value, path)) return wrong;
    if (auto wrong = check_any_of(*rules, value, path, top)) return wrong;
    if (auto wrong = check_bounds(*rules, value, path)) return wrong;
    if (const json::Object* object = value.if_object()) return check_object(*rules, *object, path, top);
    if (const json::Array* array = value.if_array()) return check_items(*rules, *array, path);
    return std::nullopt;
  }

 private:
  std::string say(const std::string& path, std::string_view problem) const {
    return t_.mcp_check_problem(path, problem);
  }

  std::optional<std::string> check_type(const json::Object& rules, const json::Value& value, const std::string& path) {
    const json::Value* type = rules.find("type");
    if (type == nullptr) return std::nullopt;
    std::string wanted;
    if (const json::Array* types = type->if_array()) {
      for (const json::Value& one : *types) {
        if (has_type(value, text_of(&one))) return std::nullopt;
        if (!wanted.empty()) wanted.append(" | ");
        wanted.append(text_of(&one));
      }
    } else {
      if (has_type(value, text_of(type))) return std::nullopt;
      wanted = text_of(type);
    }
    return say(path, t_.mcp_check_type(wanted));
  }

  std::optional<std::string> check_enum(const json::Object& rules, const json::Value& value, const std::string& path) {
    const json::Value* listed = rules.find("enum");
    const json::Array* choices = listed ? listed->if_array() : nullptr;
    if (choices == nullptr) return std::nullopt;
    std::string names;
    for (const json::Value& choice : *choices) {
      if (choice == value) return std::nullopt;
      if (!names.empty()) names.append(", ");
      names.append(choice.is_string() ? text_of(&choice) : std::string_view(json::write_value(choice).view()));
    }
    return say(path, t_.mcp_check_one_of(names));
  }

  std::optional<std::string> check_any_of(const json::Object& rules, const json::Value& value, const std::string& path,
                                          bool top) {
    const json::Value* listed = rules.find("anyOf");
    const json::Array* options = listed ? listed->if_array() : nullptr;
    if (options == nullptr || options->empty()) return std::nullopt;
    std::optional<std::string> first;
    for (const json::Value& option : *options) {
      std::optional<std::string> wrong = check(option, value, path, top);
      if (!wrong) return std::nullopt;
      if (!first) first = std::move(wrong);
    }
    return first;
  }

  std::optional<std::string> check_bounds(const json::Object& rules, const json::Value& value,
                                          const std::string& path) {
    const auto bound = [&](std::string_view key) -> std::optional<double> {
      const json::Value* given = rules.find(key);
      return given ? number_of(*given) : std::nullopt;
    };
    const auto whole = [](double n) { return std::to_string(static_cast<long long>(n)); };
    std::optional<double> size;
    if (const base::SecretString* text = value.if_string()) {
      size = static_cast<double>(base::utf8_char_count(text->view()));
      if (auto low = bound("minLength"); low && *size < *low) return say(path, t_.mcp_check_min_length(whole(*low)));
      if (auto high = bound("maxLength"); high && *size > *high)
        return say(path, t_.mcp_check_max_length(whole(*high)));
    }
    if (const json::Array* array = value.if_array()) {
      size = static_cast<double>(array->size());
      if (auto low = bound("minItems"); low && *size < *low) return say(path, t_.mcp_check_min_items(whole(*low)));
      if (auto high = bound("maxItems"); high && *size > *high) return say(path, t_.mcp_check_max_items(whole(*high)));
    }
    if (const std::optional<double> number = number_of(value)) {
      if (auto low = bound("minimum"); low && *number < *low) return say(path, t_.mcp_check_minimum(whole(*low)));
      if (auto high = bound("maximum"); high && *number > *high) return say(path, t_.mcp_check_maximum(whole(*high)));
    }
    return std::nullopt;
  }

  std::optional<std::string> check_object(const json::Object& rules, const json::Object& object,
                                          const std::string& path, bool top) {
    const json::Value* listed = rules.find("properties");
    const json::Object* properties = listed ? listed->if_object() : nullptr;
    const json::Value* item_schema = top && properties ? properties->find("item") : nullptr;
    const json::Value* extra = rules.find("additionalProperties");
    const bool closed = extra && extra->if_bool() && !*extra->if_bool();
    for (const json::Member& member : object) {
      const std::string_view key = member.key.view();
      const json::Value* schema = properties ? properties->find(key) : nullptr;
      if (schema == nullptr && item_schema != nullptr && is_item_alias(key)) schema = item_schema;
      const std::string inner = path + "." + std::string(key);
      if (schema == nullptr) {
        if (closed) return say(inner, t_.mcp_check_unknown());
        continue;
      }
      if (auto wrong = check(*schema, member.value, inner, false)) return wrong;
    }
    const json::Value* required = rules.find("required");
    const json::Array* names = required ? required->if_array() : nullptr;
    if (names == nullptr) return std::nullopt;
    for (const json::Value& name : *names) {
      const std::string_view key = text_of(&name);
      if (object.contains(key)) continue;
      bool aliased = false;
      if (key == "item" && item_schema != nullptr)
        for (std::string_view alias : item_aliases) aliased = aliased || object.contains(alias);
      if (!aliased) return say(path + "." + std::string(key), t_.mcp_check_required());
    }
    return std::nullopt;
  }

  std::optional<std::string> check_items(const json::Object& rules, const json::Array& array, const std::string& path) {
    const json::Value* items = rules.find("items");
    if (items == nullptr) return std::nullopt;
    for (std::size_t i = 0; i < array.size(); ++i)
      if (auto wrong = check(*items, array[i], path + "[" + std::to_string(i) + "]", false)) return wrong;
    return std::nullopt;
  }

  const l10n::CliLocalizations& t_;
};

}  // namespace

std::optional<std::string> check_arguments(const json::Value& schema, const json::Value& value, ipc::Lang lang) {
  return Checker(lang).check(schema, value, "arguments", true);
}

}  // namespace cli::mcp
