/*
 * Turns the dialogs' choices into plain values and a decrypted share into a preview. The validity
 * functions map a choice to its seconds and its localized label. The preview path parses the
 * decrypted text, copies out the title and any login fields through small null-tolerant readers,
 * then wipes the strings of the parsed tree. The functions keep no state between calls, so they
 * need no set order.
 */
#include "vault_ui/vault/share/share_rules.hpp"

#include "base/json/value.hpp"

namespace vault_ui::vault::share {

namespace json = base::json;

std::uint64_t ttl_seconds(ShareTtl ttl) noexcept {
  switch (ttl) {
    case ShareTtl::min15: return 900;
    case ShareTtl::h1: return 3600;
    case ShareTtl::h24: return 86400;
    case ShareTtl::d7: return 604800;
  }
  // Reached only by a value outside the enum; it falls back to one hour, the same as
  // default_share_ttl.
  return 3600;
}

std::string ttl_label(const app_core::l10n::AppLocalizations& table, ShareTtl ttl) {
  switch (ttl) {
    case ShareTtl::min15: return std::string(table.share_ttl_15_minutes());
    case ShareTtl::h1: return std::string(table.share_ttl_1_hour());
    case ShareTtl::h24: return std::string(table.share_ttl_24_hours());
    case ShareTtl::d7: return std::string(table.share_ttl_7_days());
  }
  return std::string(table.share_ttl_1_hour());
}

namespace {

bool file_name_safe(char c) noexcept {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// Passes a null object through as null, so a lookup can follow a failed one without its own check.
const json::Value* member(const json::Value* object, std::string_view key) {
  return object == nullptr ? nullptr : object->find(key);
}

std::optional<std::string> text_of(const json::Value* value) {
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return std::string(value->if_string()->view());
}

// Looks at the first entry of "urls" only; when that one is not an object with a string "url",
// later entries are not tried.
std::optional<std::string> first_website(const json::Value& login) {
  const auto* urls = member(&login, "urls");
  if (urls == nullptr || urls->if_array() == nullptr || urls->if_array()->empty()) return std::nullopt;
  const json::Value& first = urls->if_array()->front();
  if (!first.is_object()) return std::nullopt;
  return text_of(first.find("url"));
}

// The login body under "Login", else "login", of a map body, or the body
// itself when it is tagged as a login.
std::optional<ShareLoginFields> login_fields(const json::Value& item) {
  const auto* body = member(&item, "body");
  if (body == nullptr || !body->is_object()) return std::nullopt;
  const auto* login = body->find("Login");
  // The fallbacks run only while no key was found: a "Login" that is present but not an object
  // ends in no login.
  if (login == nullptr) login = body->find("login");
  // This core writes the body tagged in place: {"type": "login", ...}.
  if (login == nullptr && text_of(body->find("type")) == std::optional<std::string>("login")) login = body;
  if (login == nullptr || !login->is_object()) return std::nullopt;
  ShareLoginFields fields;
  fields.website = first_website(*login);
  fields.username = text_of(login->find("username"));
  if (const auto* password = login->find("password"); password != nullptr && password->is_string())
    fields.password = *password->if_string();
  return fields;
}

}  // namespace

// Works byte by byte, so a multi-byte UTF-8 letter is one run and gives one "_". With now_ms
// 1700000000000, "My bank (2)" becomes "My_bank_2_-1700000000000.obshare".
std::string share_file_name(std::string_view title, std::int64_t now_ms) {
  std::string name;
  bool in_run = false;
  for (const char c : title) {
    if (file_name_safe(c)) {
      name.push_back(c);
      in_run = false;
    } else if (!in_run) {
      name.push_back('_');
      in_run = true;
    }
  }
  return name + "-" + std::to_string(now_ms) + "." + std::string(share_extension);
}

std::string path_basename(std::string_view path) {
  const auto slash = path.rfind('/');
  // A path ending in "/" gives an empty name.
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string masked_share_password(const base::SecretString&) {
  std::string bullets;
  for (std::size_t i = 0; i < share_mask_bullets; ++i) bullets += "\u2022";
  return bullets;
}

std::expected<SharePreview, utils::Failure> read_share_preview(const app_core::l10n::AppLocalizations& table,
                                                               const base::SecretString& text) {
  auto parsed = json::parse_value(text.view());
  if (!parsed) return std::unexpected(utils::exception_failure("FormatException: " + parsed.error().message));
  if (!parsed->is_object()) return std::unexpected(utils::text_failure(std::string(table.share_open_malformed())));
  SharePreview preview;
  preview.title = text_of(parsed->find("title"));
  preview.login = login_fields(*parsed);
  // Must come after the fields are read, since it clears the strings they are copied from; the
  // preview holds its own copies.
  json::wipe_strings(*parsed);
  return preview;
}

}  // namespace vault_ui::vault::share
