#include "vault_core/import/one_pif/import.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <unordered_map>
#include <utility>

#include "base/json/source.hpp"
#include "vault_core/import/convert_helpers.hpp"
#include "vault_core/import/one_pif/convert.hpp"
#include "vault_core/import/one_pif/identity_fields.hpp"
#include "vault_core/import/one_pux/convert.hpp"
#include "vault_core/import/refusal.hpp"
#include "vault_core/import/texts.hpp"

namespace vault_core::import::one_pif {

namespace json = base::json;

namespace {

struct Category {
  std::string_view type_name;
  std::string_view code;
};

constexpr std::array<Category, 17> category_table{{
    {"webforms.WebForm", "001"},
    {"wallet.financial.CreditCard", "002"},
    {"securenotes.SecureNote", "003"},
    {"identities.Identity", "004"},
    {"passwords.Password", "005"},
    {"wallet.computer.License", "100"},
    {"wallet.financial.BankAccountUS", "101"},
    {"wallet.computer.Database", "102"},
    {"wallet.government.DriversLicense", "103"},
    {"wallet.government.HuntingLicense", "104"},
    {"wallet.membership.Membership", "105"},
    {"wallet.government.Passport", "106"},
    {"wallet.membership.RewardProgram", "107"},
    {"wallet.government.SsnUS", "108"},
    {"wallet.computer.Router", "109"},
    {"wallet.computer.UnixServer", "110"},
    {"wallet.onlineservices.Email.v2", "111"},
}};

std::string_view category_code(const json::Value& record) {
  const json::Value* name = record.find("typeName");
  if (name == nullptr || !name->is_string()) return {};
  for (const Category& row : category_table)
    if (row.type_name == name->if_string()->view()) return row.code;
  return {};
}

json::Value copy_or(const json::Value* value, json::Value fallback) { return value != nullptr ? *value : fallback; }

json::Value address_list(const json::Value& secure) {
  json::Array urls;
  if (const json::Value* list = secure.find("URLs"); list != nullptr && list->is_array())
    for (const json::Value& entry : *list->if_array())
      if (auto url = overview_url(entry)) urls.push_back(std::move(*url));
  return urls;
}

json::Value login_fields(const json::Value& secure) {
  json::Array fields;
  if (const json::Value* list = secure.find("fields"); list != nullptr && list->is_array()) fields = *list->if_array();
  if (const json::Value* password = secure.find("password");
      password != nullptr && password->is_string() && !password->if_string()->empty()) {
    json::Object field;
    field.insert_or_assign("designation", "password");
    field.insert_or_assign("value", *password);
    field.insert_or_assign("type", "P");
    fields.push_back(std::move(field));
  }
  return fields;
}

json::Value fields_section(json::Array fields) {
  json::Object built;
  built.insert_or_assign("fields", std::move(fields));
  return built;
}

json::Array section_list(const json::Value& secure) {
  json::Array sections;
  const json::Value* list = secure.find("sections");
  if (list == nullptr || !list->is_array()) return sections;
  for (const json::Value& section : *list->if_array()) {
    json::Array fields;
    if (const json::Value* own = section.find("fields"); own != nullptr && own->is_array()) {
      FieldCursor cursor{*own->if_array()};
      while (auto field = parse_value(cursor)) fields.push_back(std::move(*field));
    }
    sections.push_back(fields_section(std::move(fields)));
  }
  return sections;
}

constexpr std::string_view identity_code = "004";

// An identity's sections, and after them what only its secure part holds.
json::Array identity_sections(const json::Value& secure) {
  json::Array sections = section_list(secure);
  json::Array loose = loose_identity_fields(secure, sections);
  if (!loose.empty()) sections.push_back(fields_section(std::move(loose)));
  return sections;
}

std::string line_message(std::uint64_t record, const json::JsonError& error, const Texts& texts) {
  return texts.one_pif_json_failed(static_cast<std::int64_t>(record), error.to_string());
}

// Folder records ("system.folder.Regular") name folders; items point at
// theirs by "folderUuid". They can come after the items in them.
using FolderNames = std::unordered_map<std::string, Text>;

const Text* text_at(const json::Value& record, std::string_view key) {
  const json::Value* value = record.find(key);
  return value != nullptr ? value->if_string() : nullptr;
}

bool is_folder(const json::Value& record) {
  const Text* type = text_at(record, "typeName");
  return type != nullptr && type->view().starts_with("system.folder.");
}

// The name of the record's folder, when it has one.
OptionalText folder_of(const json::Value& record, const FolderNames& folders) {
  const Text* folder = text_at(record, "folderUuid");
  if (folder == nullptr) return std::nullopt;
  const auto found = folders.find(std::string(folder->view()));
  if (found == folders.end()) return std::nullopt;
  return trimmed_text(found->second.view());
}

void add_folder_tag(const OptionalText& folder, ItemPayload& payload) {
  if (folder && std::none_of(payload.tags.begin(), payload.tags.end(), [&](const Text& t) { return t == *folder; }))
    payload.tags.push_back(*folder);
}

// How the record's lines name it: by number, title and folder.
struct RecordName {
  std::uint64_t number;
  OptionalText title;
  OptionalText folder;
  const Texts& texts;
  std::string line(std::string_view reason) const { return item_line(texts, number, title, folder, reason); }
};

void import_record(const manager::VaultManager& vault, const manager::VaultKeys& keys, manager::ImportJournal* journal,
                   manager::ItemsAlreadyHere* known, const json::Value& record, const FolderNames& folders,
                   std::uint64_t number, ImportResultDto& result, const Texts& texts) {
  const Text* title = text_at(record, "title");
  const RecordName name{number, title ? trimmed_text(title->view()) : std::nullopt, folder_of(record, folders), texts};
  if (const json::Value* trashed = record.find("trashed");
      trashed != nullptr && trashed->if_bool() != nullptr && *trashed->if_bool()) {
    result.skip(name.line(texts.reason_in_trash()));
    return;
  }
  auto item = one_pux::read_item(item_object(record));
  if (!item) {
    result.skip(name.line(texts.reason_convert_failed()) + item.error().to_string());
    return;
  }
  auto converted = one_pux::convert_item(std::move(*item), std::nullopt, texts.language());
  if (converted && !*converted) {
    result.skip(name.line(texts.reason_skipped_no_title()));
    return;
  }
  if (converted) {
    add_folder_tag(name.folder, (*converted)->payload);
    one_pux::set_body_subtitle((*converted)->payload);
    keep_valid_utf8((*converted)->payload, result, texts);
    if (known != nullptr && known->holds((*converted)->payload)) return;
  }
  VaultResult<ItemRecord> created =
      converted ? manager::create_journaled(vault, keys, journal, std::move((*converted)->payload))
                : std::unexpected(converted.error());
  if (!created) {
    result.skip(name.line(texts.reason_save_failed()) + created.error().describe());
    return;
  }
  result.count_imported();
}

// One line without its line feed (and a carriage return before it), trimmed.
std::string_view next_line(std::string_view& text) {
  const std::size_t feed = text.find('\n');
  std::string_view line = text.substr(0, feed);
  text.remove_prefix(feed == std::string_view::npos ? text.size() : feed + 1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return trim_white_space(line);
}

// The records of the text, one a line; separator lines ("***…") and blank
// lines are not records. A leading byte-order mark is not part of the first.
template <typename Each>
void for_each_line(std::string_view text, Each each) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  while (!text.empty()) {
    const std::string_view line = next_line(text);
    if (line.empty() || line.starts_with("***")) continue;
    each(line);
  }
}

std::expected<json::Value, json::JsonError> read_line(std::string_view line) {
  json::TextSource source(line, json::default_max_depth);
  json::Value record;
  auto read = source.read_value(record);
  if (read) read = source.finish();
  if (!read) return std::unexpected(read.error());
  return record;
}

// Only lines that can be folder records are read whole for this first look.
FolderNames folder_names(std::string_view text) {
  FolderNames names;
  for_each_line(text, [&](std::string_view line) {
    if (line.find("system.folder.") == std::string_view::npos) return;
    auto record = read_line(line);
    if (!record || !is_folder(*record)) return;
    const Text* id = text_at(*record, "uuid");
    const Text* title = text_at(*record, "title");
    if (id != nullptr && title != nullptr) names[std::string(id->view())] = *title;
  });
  return names;
}

}  // namespace

json::Value item_object(const json::Value& record) {
  const json::Value secure = copy_or(record.find("secureContents"), json::Object());
  const json::Value open = copy_or(record.find("openContents"), json::Object());

  json::Object overview;
  overview.insert_or_assign("title", copy_or(record.find("title"), nullptr));
  overview.insert_or_assign("url", copy_or(record.find("location"), nullptr));
  overview.insert_or_assign("urls", address_list(secure));
  overview.insert_or_assign("tags", copy_or(open.find("tags"), json::Array()));

  json::Object details;
  details.insert_or_assign("loginFields", login_fields(secure));
  details.insert_or_assign("notesPlain", copy_or(secure.find("notesPlain"), nullptr));
  const std::string_view code = category_code(record);
  details.insert_or_assign("sections", code == identity_code ? identity_sections(secure) : section_list(secure));

  json::Object item;
  item.insert_or_assign("categoryUuid", code);
  item.insert_or_assign("favIndex", copy_or(open.find("faveIndex"), 0));
  item.insert_or_assign("trashed", "N");
  item.insert_or_assign("overview", std::move(overview));
  item.insert_or_assign("details", std::move(details));
  return item;
}

VaultResult<ImportResultDto> import_text(const manager::VaultManager& vault, const manager::VaultKeys& keys,
                                         std::string_view text, Language language, manager::ImportJournal* journal,
                                         manager::ItemsAlreadyHere* known) {
  const Texts& texts = Texts::of(language);
  ImportResultDto result;
  const FolderNames folders = folder_names(text);
  std::uint64_t number = 0;
  bool record_seen = false;
  for_each_line(text, [&](std::string_view line) {
    ++number;
    auto record = read_line(line);
    if (!record) return result.skip(line_message(number, record.error(), texts));
    record_seen = true;
    // A folder is what its items' tag says, not an item of its own.
    if (is_folder(*record)) return;
    import_record(vault, keys, journal, known, *record, folders, number, result, texts);
  });
  // Another format's file has no record either: it is named by what it looks like.
  if (!record_seen)
    return std::unexpected(VaultError::invalid_data(std::string(texts.one_pif_no_records()))
                               .refused_as(refusal_of(text, {FileShape::one_pif}, ImportRefusal::none)));
  return result;
}

}  // namespace vault_core::import::one_pif
