#include "vault_core/import/one_pif/identity_fields.hpp"

#include <array>
#include <charconv>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "vault_core/import/convert_helpers.hpp"
#include "vault_core/time/calendar.hpp"

namespace vault_core::import::one_pif {

namespace json = base::json;

namespace {

// Members of the secure part that are the record's structure or that the
// item object already takes.
constexpr std::array<std::string_view, 5> structural{"sections", "fields", "URLs", "password", "notesPlain"};
constexpr std::array<std::string_view, 3> birth_parts{"birthdate_yy", "birthdate_mm", "birthdate_dd"};
constexpr std::array<std::string_view, 6> address_keys{"address1", "address2", "city", "state", "zip", "country"};

// The ids of the section fields the conversion already made.
std::set<std::string, std::less<>> section_ids(const json::Array& sections) {
  std::set<std::string, std::less<>> ids;
  for (const json::Value& section : sections)
    if (const json::Value* fields = section.find("fields"); fields != nullptr && fields->is_array())
      for (const json::Value& field : *fields->if_array())
        if (const json::Value* id = field.find("id"); id != nullptr && id->is_string())
          ids.emplace(id->if_string()->view());
  return ids;
}

const base::SecretString* text_member(const json::Value& secure, std::string_view key) {
  const json::Value* value = secure.find(key);
  const base::SecretString* text = value != nullptr ? value->if_string() : nullptr;
  return text != nullptr && trimmed_text(text->view()) ? text : nullptr;
}

std::optional<std::int64_t> number_member(const json::Value& secure, std::string_view key) {
  const base::SecretString* text = text_member(secure, key);
  if (text == nullptr) return std::nullopt;
  const OptionalText digits = trimmed_text(text->view());
  const auto parsed = parse_decimal(digits->view(), 99999);
  if (!parsed) return std::nullopt;
  return *parsed;
}

json::Value section_field(std::string_view id, std::string_view title, std::string_view kind, json::Value v) {
  json::Object value;
  value.insert_or_assign(kind, std::move(v));
  json::Object field;
  field.insert_or_assign("id", json::Value(id));
  field.insert_or_assign("title", json::Value(title));
  field.insert_or_assign("value", json::Value(std::move(value)));
  return json::Value(std::move(field));
}

// Year, month and day as the date of 1Password's date fields: the Unix
// seconds of that day's start in UTC. None unless all three make a day.
std::optional<json::Value> birth_date(const json::Value& secure) {
  const auto year = number_member(secure, "birthdate_yy");
  const auto month = number_member(secure, "birthdate_mm");
  const auto day = number_member(secure, "birthdate_dd");
  if (!year || !month || !day || *month < 1 || *month > 12) return std::nullopt;
  const auto m = static_cast<unsigned>(*month);
  if (*day < 1 || *day > time::days_in_month(*year, m)) return std::nullopt;
  const time::DayNumber days = time::days_from_civil({*year, m, static_cast<unsigned>(*day)});
  return section_field("birthdate", "birth date", "date", json::Value(days * 86'400));
}

// The address parts in the 1PUX address form; none when all are blank.
std::optional<json::Value> address(const json::Value& secure) {
  json::Object parts;
  base::SecretString street;
  for (const std::string_view key : {"address1", "address2"})
    if (const base::SecretString* line = text_member(secure, key)) {
      if (!street.empty()) street.append(", ");
      street.append(trimmed_text(line->view())->view());
    }
  if (!street.empty()) parts.insert_or_assign("street", json::Value(std::move(street)));
  for (const std::string_view key : {"city", "state", "zip", "country"})
    if (const base::SecretString* part = text_member(secure, key)) parts.insert_or_assign(key, json::Value(*part));
  if (parts.empty()) return std::nullopt;
  return section_field("address", "address", "address", json::Value(std::move(parts)));
}

template <std::size_t N>
bool is_one_of(std::string_view key, const std::array<std::string_view, N>& keys) {
  for (const std::string_view k : keys)
    if (k == key) return true;
  return false;
}

// "defphone_local" repeats "defphone" in the number's local form.
bool mirrors(std::string_view key, const json::Value& secure, const std::set<std::string, std::less<>>& ids) {
  if (ids.contains(key)) return true;
  constexpr std::string_view local = "_local";
  if (!key.ends_with(local)) return false;
  const std::string_view base_key = key.substr(0, key.size() - local.size());
  return ids.contains(base_key) || text_member(secure, base_key) != nullptr;
}

}  // namespace

json::Array loose_identity_fields(const json::Value& secure, const json::Array& sections) {
  json::Array fields;
  const json::Object* members = secure.if_object();
  if (members == nullptr) return fields;
  const auto ids = section_ids(sections);
  bool birth_taken = ids.contains("birthdate");
  if (!birth_taken)
    if (auto date = birth_date(secure)) {
      fields.push_back(std::move(*date));
      birth_taken = true;
    }
  bool address_taken = ids.contains("address");
  if (!address_taken)
    if (auto line = address(secure)) {
      fields.push_back(std::move(*line));
      address_taken = true;
    }
  for (const json::Member& member : *members) {
    const std::string_view key = member.key.view();
    if (is_one_of(key, structural) || text_member(secure, key) == nullptr) continue;
    if (birth_taken && is_one_of(key, birth_parts)) continue;
    if (address_taken && is_one_of(key, address_keys)) continue;
    if (mirrors(key, secure, ids)) continue;
    fields.push_back(section_field(key, key, "string", member.value));
  }
  return fields;
}

}  // namespace vault_core::import::one_pif
