#include "cli/mcp/arguments.hpp"

#include <array>
#include <charconv>

#include "cli/l10n/texts.hpp"
#include "cli/mcp/text.hpp"

namespace cli::mcp {

namespace json = base::json;

namespace {

const base::SecretString* string_member(const json::Value& args, std::string_view key) {
  const json::Value* value = arg_member(args, key);
  return value ? value->if_string() : nullptr;
}

// The trimmed string under `key` when it is not blank.
std::optional<std::string> trimmed_member(const json::Value& args, std::string_view key) {
  const base::SecretString* text = string_member(args, key);
  if (text == nullptr) return std::nullopt;
  const std::string_view trimmed = trim_white_space(text->view());
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

constexpr std::array<std::string_view, 4> item_keys{"item", "item_id", "selector", "id"};
constexpr std::array<std::string_view, 5> number_keys{"port", "imap_port", "smtp_port", "expiry_year", "expiry_month"};
constexpr std::array<std::string_view, 3> flag_keys{"hidden", "secret", "protected"};

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& keys, std::string_view key) {
  for (std::string_view known : keys)
    if (known == key) return true;
  return false;
}

// A number word: blank becomes null, digits (after one "+") within 64 bits
// become the number; anything else stays as written.
std::optional<json::Value> number_word(std::string_view text) {
  const std::string_view trimmed = trim_white_space(text);
  if (trimmed.empty()) return json::Value(nullptr);
  if (trimmed == "+" || trimmed == "-") return std::nullopt;
  const std::string_view digits = trimmed.front() == '+' ? trimmed.substr(1) : trimmed;
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  std::uint64_t number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return json::Value(number);
}

std::optional<json::Value> flag_word(std::string_view text) {
  const std::string_view trimmed = trim_white_space(text);
  if (trimmed.empty()) return json::Value(nullptr);
  std::string lowered(trimmed);
  for (char& c : lowered)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (lowered == "true") return json::Value(true);
  if (lowered == "false") return json::Value(false);
  return std::nullopt;
}

void normalize_entry(std::string_view key, json::Value& value) {
  const base::SecretString* text = value.if_string();
  if (text == nullptr) return;
  std::optional<json::Value> rewritten;
  if (listed(number_keys, key)) rewritten = number_word(text->view());
  if (listed(flag_keys, key)) rewritten = flag_word(text->view());
  if (rewritten) value = std::move(*rewritten);
}

}  // namespace

const json::Value* arg_member(const json::Value& args, std::string_view key) {
  return args.is_object() ? args.find(key) : nullptr;
}

std::optional<base::SecretString> arg_str(const json::Value& args, std::string_view key) {
  const base::SecretString* text = string_member(args, key);
  if (text == nullptr) return std::nullopt;
  return *text;
}

std::optional<std::string> arg_text(const json::Value& args, std::string_view key) {
  const base::SecretString* text = string_member(args, key);
  if (text == nullptr) return std::nullopt;
  return std::string(text->view());
}

std::optional<bool> arg_bool(const json::Value& args, std::string_view key) {
  const json::Value* value = arg_member(args, key);
  const bool* flag = value ? value->if_bool() : nullptr;
  if (flag == nullptr) return std::nullopt;
  return *flag;
}

std::optional<std::string> arg_item(const json::Value& args) {
  for (std::string_view key : item_keys) {
    if (std::optional<std::string> text = arg_text(args, key)) return text;
  }
  return std::nullopt;
}

std::vector<std::string> arg_trimmed_strings(const json::Value& array) {
  std::vector<std::string> texts;
  const json::Array* elements = array.if_array();
  if (elements == nullptr) return texts;
  for (const json::Value& element : *elements) {
    const base::SecretString* text = element.if_string();
    if (text == nullptr) continue;
    const std::string_view trimmed = trim_white_space(text->view());
    if (!trimmed.empty()) texts.emplace_back(trimmed);
  }
  return texts;
}

std::vector<std::string> arg_strings(const json::Value& array) {
  std::vector<std::string> texts;
  const json::Array* elements = array.if_array();
  if (elements == nullptr) return texts;
  for (const json::Value& element : *elements) {
    if (const base::SecretString* text = element.if_string()) texts.emplace_back(text->view());
  }
  return texts;
}

std::vector<ipc::AccessNeedIn> parse_needs(const json::Value& needs, const std::optional<std::string>& reason) {
  std::vector<ipc::AccessNeedIn> entries;
  const json::Array* elements = needs.if_array();
  if (elements == nullptr) return entries;
  for (const json::Value& element : *elements) {
    if (!element.is_object()) continue;
    ipc::AccessNeedIn need{trimmed_member(element, "name"), trimmed_member(element, "host"),
                           trimmed_member(element, "username"), std::nullopt, trimmed_member(element, "reason")};
    if (!need.name && !need.host && !need.username) continue;
    if (!need.reason) need.reason = reason;
    entries.push_back(std::move(need));
  }
  return entries;
}

void normalize_body(json::Value& value) {
  if (json::Array* elements = value.if_array()) {
    for (json::Value& element : *elements) normalize_body(element);
    return;
  }
  json::Object* object = value.if_object();
  if (object == nullptr) return;
  for (json::Member& entry : *object) {
    normalize_entry(entry.key.view(), entry.value);
    normalize_body(entry.value);
  }
}

namespace {

// A project value whose stage is empty (or null) is the one shared by every
// environment, which the stored form writes with no stage at all: an empty
// stage would name an environment that never exists.
void share_stageless_values(json::Value& body) {
  json::Object* top = body.if_object();
  json::Value* variables = top ? top->find("variables") : nullptr;
  if (variables == nullptr || !variables->is_array()) return;
  for (json::Value& variable : *variables->if_array()) {
    json::Object* fields = variable.if_object();
    json::Value* values = fields ? fields->find("values") : nullptr;
    if (values == nullptr || !values->is_array()) continue;
    for (json::Value& value : *values->if_array()) {
      json::Object* entry = value.if_object();
      const json::Value* stage = entry ? entry->find("stage") : nullptr;
      if (stage == nullptr) continue;
      const base::SecretString* text = stage->if_string();
      if (stage->is_null() || (text != nullptr && trim_white_space(text->view()).empty())) entry->erase("stage");
    }
  }
}

}  // namespace

base::SecretString body_json(std::string_view item_type, const json::Value* body) {
  const json::Object* given = body ? body->if_object() : nullptr;
  json::Value prepared = given && !given->empty() ? json::Value(*given) : json::Value(json::Object());
  normalize_body(prepared);
  if (item_type == "project") share_stageless_values(prepared);
  prepared.if_object()->insert_or_assign("type", item_type);
  return json::write_value(prepared);
}

std::string item_label(const json::Value& args, ipc::Lang lang) {
  for (std::string_view key : item_keys) {
    if (std::optional<std::string> text = trimmed_member(args, key)) return *text;
  }
  return std::string(l10n::texts(lang).mcp_any_item());
}

std::string project_target_label(const json::Value& args) {
  std::string label = trimmed_member(args, "name").value_or("?");
  if (std::optional<std::string> stage = trimmed_member(args, "stage")) label.append("/").append(*stage);
  return label;
}

std::optional<std::string> arg_key(const json::Value& args) { return trimmed_member(args, "key"); }

std::vector<std::string> need_labels(const json::Value& needs) {
  std::vector<std::string> labels;
  const json::Array* elements = needs.if_array();
  if (elements == nullptr) return labels;
  for (const json::Value& element : *elements) {
    if (!element.is_object()) continue;
    std::string label;
    bool first = true;
    for (std::string_view key : {"name", "host", "username"}) {
      const base::SecretString* text = string_member(element, key);
      if (text == nullptr) continue;
      if (!first) label.push_back(' ');
      label.append(text->view());
      first = false;
    }
    if (!label.empty()) labels.push_back(std::move(label));
  }
  return labels;
}

}  // namespace cli::mcp
