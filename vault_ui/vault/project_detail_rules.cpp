/*
 * Holds the widget-free logic behind a project's detail view. Variable values pass through
 * dotenv_quote into dotenv_text and are gathered in SecretString, while titles and stage names
 * pass through shell_quote into the command line. ProjectStageSelection does no loading itself:
 * show() and select() hand back a request for the caller to run, and take() accepts the answer,
 * with a generation number separating current answers from outdated ones.
 */
#include "vault_ui/vault/project_detail_rules.hpp"

#include <algorithm>
#include <array>

#include "vault_ui/utils/item_actions.hpp"
#include "vault_ui/vault/item_kind_fields.hpp"
#include "vault_ui/vault/logic/item_detail_logic.hpp"

namespace vault_ui::vault {

namespace {

namespace models = app_core::models;
using design_system::SecureFieldMask;

bool dotenv_bare_char(char c) {
  const bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  return alnum || std::string_view("_./:@%+,=-").find(c) != std::string_view::npos;
}

bool shell_bare_char(char c) {
  const bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  return alnum || c == '_' || c == '.' || c == '/' || c == '-';
}

// Line breaks as the .env reader splits and matches lines: LF, CR, U+2028, U+2029.
bool has_line_break(std::string_view value) {
  // The two separators are searched as whole strings because find_first_of would match any single
  // byte of their UTF-8 form, which other characters share.
  return value.find_first_of("\n\r") != std::string_view::npos || value.find("\u2028") != std::string_view::npos ||
         value.find("\u2029") != std::string_view::npos;
}

constexpr std::array<std::string_view, 22> linked_monospace_keys = {
    "number",     "license_key", "token",        "id_number",   "account_number", "routing_number",
    "iban",       "swift",       "pin",          "cvv",         "member_id",      "host",
    "ip",         "port",        "expiry_month", "expiry_year", "expiry",         "private_key",
    "public_key", "fingerprint", "key_type",     "connection"};

// The kind's own table first: a secret field is masked fully, a field with a mask by it.
std::optional<SecureFieldMask> kind_table_mask(models::ItemKind kind, std::string_view key) {
  // The first spec holding the key decides. A spec with neither secret nor mask gives nullopt just
  // like an unknown key, so the caller falls back to the rule for the key alone.
  for (const auto& spec : item_field_specs(kind)) {
    const auto keys = spec.storage_keys();
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) continue;
    if (spec.secret) return SecureFieldMask::full;
    if (spec.mask != SecureFieldMask::none) return spec.mask;
    return std::nullopt;
  }
  return std::nullopt;
}

SecureFieldMask linked_field_mask(models::ItemKind kind, std::string_view key) {
  // These two are hidden fully before the kind's table is asked, so no table entry can loosen
  // them.
  if (key == "connection" || key == "password") return SecureFieldMask::full;
  if (const auto own = kind_table_mask(kind, key)) return *own;
  return logic::mask_for_field_key(key);
}

}  // namespace

base::SecretString dotenv_quote(std::string_view value) {
  // Must come first: all_of is true for an empty range, so an empty value would otherwise come out
  // bare.
  if (value.empty()) return base::SecretString("\"\"");
  if (std::all_of(value.begin(), value.end(), dotenv_bare_char)) return base::SecretString(value);
  base::SecretString out;
  // python-dotenv reads \\ and \' between single quotes as escapes, so a
  // backslash goes between double quotes, where every reader undoes \\.
  if (value.find_first_of("'\\") == std::string_view::npos && !has_line_break(value)) {
    out += "'";
    out += value;
    out += "'";
    return out;
  }
  out += "\"";
  // One pass over the input, so the backslashes added here are not escaped again: it's $5 becomes
  // "it's \$5".
  for (const char c : value) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '$': out += "\\$"; break;
      case '`': out += "\\`"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  out += "\"";
  return out;
}

base::SecretString dotenv_text(const models::ResolvedStage& stage) {
  base::SecretString out;
  bool first = true;
  for (const auto& variable : stage.variables) {
    // Skipped before the separator is written, so A=1, B without a value and C=x y give the lines
    // A=1 and C='x y' with no blank line between.
    if (!variable.value) continue;
    if (!first) out += "\n";
    first = false;
    out += variable.key;
    out += "=";
    out += dotenv_quote(variable.value->view()).view();
  }
  return out;
}

std::string shell_quote(std::string_view text) {
  // An empty text is quoted as '' so that it still counts as an argument; bare, it would vanish
  // from the command.
  if (!text.empty() && std::all_of(text.begin(), text.end(), shell_bare_char)) return std::string(text);
  std::string out = "'";
  for (const char c : text) {
    // Nothing can be escaped inside single quotes, so the quote is closed, an escaped ' added and
    // the quote reopened: it's becomes 'it'\''s'.
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  out += "'";
  return out;
}

std::string usage_command_line(const app_core::l10n::AppLocalizations& table, std::string_view title,
                               std::string_view stage) {
  return "orbalen run --project " + shell_quote(title) + " --stage " + shell_quote(stage) + " -- " +
         std::string(table.project_usage_command_placeholder());
}

std::string usage_ai_sentence(const app_core::l10n::AppLocalizations& table, std::string_view title,
                              std::string_view stage) {
  // The table takes the stage before the title; both are string views, so a swap would still
  // compile.
  return table.project_usage_ai_sentence(stage, title);
}

std::optional<QUrl> base_url_to_open(std::string_view base_url) { return utils::website_address_to_open(base_url); }

std::vector<LinkedFieldRow> linked_item_rows(const app_core::l10n::AppLocalizations& table,
                                             const models::VaultItem& item, bool show_values) {
  std::vector<LinkedFieldRow> rows;
  if (item.username && !item.username->empty())
    rows.push_back({std::string(table.project_username()), base::SecretString(*item.username)});
  if (item.password && !item.password->empty())
    rows.push_back({std::string(table.project_password()), *item.password,
                    show_values ? SecureFieldMask::none : SecureFieldMask::full, true});
  for (const auto& [key, value] : logic::display_extra_entries(item)) {
    if (value.empty()) continue;
    const bool monospace =
        std::find(linked_monospace_keys.begin(), linked_monospace_keys.end(), key) != linked_monospace_keys.end();
    rows.push_back({logic::humanize_field_key(table, item.kind, key), value,
                    show_values ? SecureFieldMask::none : linked_field_mask(item.kind, key), monospace});
  }
  for (const auto& url : item.urls)
    if (!url.empty()) rows.push_back({std::string(table.project_website()), base::SecretString(url)});
  return rows;
}

std::optional<ProjectStageSelection::Request> ProjectStageSelection::show(const models::VaultItem& item) {
  std::vector<std::string> names;
  if (item.project)
    for (const auto& environment : item.project->environments) names.push_back(environment.stage);
  const bool first = !item_id_.has_value();
  const bool same_version = !first && *item_id_ == item.id && item_version_ == item.version;
  // With nothing selected the state is valid only while the item has no stages. This has to be
  // worked out before names is moved away below.
  const bool still_valid = selected_ ? std::find(names.begin(), names.end(), *selected_) != names.end() : names.empty();
  item_id_ = item.id;
  item_version_ = item.version;
  stage_names_ = std::move(names);
  if (first) return select(stage_names_.empty() ? std::nullopt : std::optional(stage_names_.front()));
  if (still_valid && same_version) return std::nullopt;
  // Keeps the stage by name across versions: with prod selected, a list of dev and prod keeps
  // prod, while dev and test fall back to dev.
  auto next = selected_ && still_valid ? selected_ : std::nullopt;
  if (!next && !stage_names_.empty()) next = stage_names_.front();
  return select(next, true);
}

std::optional<ProjectStageSelection::Request> ProjectStageSelection::select(std::optional<std::string> stage,
                                                                            bool refresh) {
  selected_ = std::move(stage);
  show_values_ = false;
  if (refresh) {
    cache_.clear();
    asked_.clear();
    // Requests still under way carry the old number, so take() drops their answers.
    ++generation_;
  }
  if (!selected_) {
    resolved_.reset();
    loaded_ = true;
    return std::nullopt;
  }
  // A cached nullopt counts as an answer, so a failed resolution is not asked for again until a
  // refresh.
  if (const auto cached = cache_.find(*selected_); cached != cache_.end()) {
    resolved_ = cached->second;
    loaded_ = true;
    return std::nullopt;
  }
  // Already asked for: its answer is on the way and will be shown.
  if (std::find(asked_.begin(), asked_.end(), *selected_) != asked_.end()) return std::nullopt;
  // From here the stage counts as asked, so the caller must run the request and report its outcome
  // to take(), failures included, or the stage stays unanswered until a refresh.
  asked_.push_back(*selected_);
  return Request{generation_, *selected_};
}

bool ProjectStageSelection::take(const Request& request, std::optional<models::ResolvedStage> result) {
  if (request.generation != generation_) return false;
  std::erase(asked_, request.stage);
  cache_[request.stage] = result;
  if (selected_ != request.stage) return false;
  resolved_ = std::move(result);
  loaded_ = true;
  return true;
}

std::string ProjectStageSelection::content_key() const {
  // Goes from dev#loading to dev#dev when the first answer arrives, or to dev#- without a
  // resolution. Revealing values leaves it alone.
  std::string key = selected_.value_or("") + "#";
  if (!loaded_) return key + "loading";
  return key + (resolved_ ? resolved_->stage : "-");
}

}  // namespace vault_ui::vault
