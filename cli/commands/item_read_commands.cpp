#include "cli/commands/item_read_commands.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/json/writer.hpp"
#include "base/utf8.hpp"
#include "cli/commands/command_utils.hpp"
#include "cli/commands/item_words.hpp"
#include "cli/entry_messages.hpp"
#include "cli/ipc/identity.hpp"
#include "cli/ipc/reply_kind.hpp"
#include "cli/ipc/wait.hpp"
#include "cli/json_output.hpp"
#include "cli/l10n/texts.hpp"
#include "cli/text/display_width.hpp"
#include "cli/text/unicode_space.hpp"

namespace cli {

namespace {

using ipc::Lang;

// What an agent asks, for the wake link: the panel puts it after the
// caller's name ("orbalen run wants to read …"), so it is said as the MCP
// server says its calls, never as a command line that names the program.
void name_agent_request(CommandEnv& env, std::string text) {
  if (ipc::detect_caller()) env.client.set_request_text(std::move(text));
}

constexpr std::size_t title_limit = 40;
constexpr std::size_t username_limit = 30;

// The byte length of the first `count` characters.
std::size_t prefix_bytes(std::string_view text, std::size_t count) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < count && at < text.size(); ++i)
    at += std::max<std::size_t>(1, base::utf8_sequence_length(text.substr(at)));
  return std::min(at, text.size());
}

struct TableColumns {
  std::size_t kind = 0, title = 0, username = 0;
};

std::string_view username_cell(const ipc::CliItemSummary& item) {
  return item.username ? std::string_view(*item.username) : std::string_view("-");
}

TableColumns table_columns(Lang lang, const std::vector<ipc::CliItemSummary>& items, std::string_view kind_head,
                           std::string_view title_head, std::string_view user_head) {
  std::size_t kind = 0, title = 0, user = 0;
  for (const auto& item : items) {
    kind = std::max(kind, display_width(kind_label(lang, item.kind)));
    title = std::max(title, display_width(item.title));
    user = std::max(user, display_width(username_cell(item)));
  }
  return {std::max(display_width(kind_head), kind), std::max(display_width(title_head), std::min(title_limit, title)),
          std::max(display_width(user_head), std::min(username_limit, user))};
}

void table_row(std::string& out, const TableColumns& columns, std::string_view kind, std::string_view title,
               std::string_view user, std::string_view url) {
  write_padded(out, kind, columns.kind);
  out += "  ";
  write_padded(out, title, columns.title);
  out += "  ";
  write_padded(out, user, columns.username);
  out += "  ";
  out += url;
  out += '\n';
}

std::string labelled(Lang lang, std::string_view label, std::string_view value) {
  std::string row;
  write_padded(row, std::string(label) + (lang == Lang::zh ? ":" : ": "), lang == Lang::zh ? 8 : 10);
  row += value;
  return row;
}

bool hidden_field_type(std::string_view type) { return type == "otp" || type == "password" || type == "concealed"; }

std::string_view trimmed_placeholder(std::string_view inner) { return trim_unicode_space(inner); }

// The body fields of the kinds whose values the detail's common members do
// not carry, in the order the app shows them.
using Texts = l10n::CliLocalizations;

struct BodyRow {
  std::string_view kind;
  std::string_view key;
  std::string_view (*label)(const Texts&);
  bool secret;
};

constexpr std::array<BodyRow, 14> body_rows{{
    {"database", "db_type", [](const Texts& t) { return t.field_type(); }, false},
    {"database", "host", [](const Texts& t) { return t.field_host(); }, false},
    {"database", "port", [](const Texts& t) { return t.field_port(); }, false},
    {"database", "database", [](const Texts& t) { return t.field_database(); }, false},
    {"database", "username", [](const Texts& t) { return t.field_username(); }, false},
    {"database", "password", [](const Texts& t) { return t.field_password(); }, true},
    {"database", "connection_string", [](const Texts& t) { return t.field_connection(); }, true},
    {"database", "notes", [](const Texts& t) { return t.field_notes(); }, false},
    {"server", "protocol", [](const Texts& t) { return t.field_protocol(); }, false},
    {"server", "host", [](const Texts& t) { return t.field_host(); }, false},
    {"server", "port", [](const Texts& t) { return t.field_port(); }, false},
    {"server", "username", [](const Texts& t) { return t.field_username(); }, false},
    {"server", "password", [](const Texts& t) { return t.field_password(); }, true},
    {"server", "notes", [](const Texts& t) { return t.field_notes(); }, false},
}};

std::optional<std::string> body_text(const base::json::Value& body, std::string_view key) {
  const base::json::Value* value = body.find(key);
  if (value == nullptr) return std::nullopt;
  if (const auto* text = value->if_string()) return std::string(text->view());
  if (const auto* number = value->if_unsigned()) return std::to_string(*number);
  if (const auto* number = value->if_signed()) return std::to_string(*number);
  return std::nullopt;
}

// The rows of a database or server item; none for the other kinds.
std::vector<std::string> body_field_rows(Lang lang, const ipc::CliItemDetail& item) {
  const Texts& t = l10n::texts(lang);
  std::vector<std::string> rows;
  for (const auto& row : body_rows) {
    if (row.kind != item.kind) continue;
    auto value = body_text(item.body, row.key);
    if (!value || value->empty()) continue;
    std::string shown = *value;
    if (row.secret && item.ai_use_only)
      shown = t.value_use_only();
    else if (row.secret)
      shown = t.value_secret_length(static_cast<std::int64_t>(base::utf8_char_count(*value)), row.key);
    base::secure_wipe(value->data(), value->size());
    rows.push_back(labelled(lang, row.label(t), shown));
  }
  return rows;
}

DispatchResult print_item_detail(const CommandEnv& env, const ipc::CliItemDetail& item) {
  if (item.selected_field_value) {
    base::SecretString line(item.selected_field_value->view());
    line.append("\n");
    write_stdout(line.view());
    return 0;
  }
  if (item.selected_field) return command_failure(env.texts().field_empty(*item.selected_field));
  if (env.json) {
    base::SecretString out = item_detail_json(item);
    out.append("\n");
    write_stdout(out.view());
    return 0;
  }
  base::SecretString text(format_item_text(env.lang(), item));
  text.append("\n");
  write_stdout(text.view());
  return 0;
}

// Username, password, addresses, one-time code and notes, as the common
// members of the detail carry them.
void common_rows(Lang lang, const ipc::CliItemDetail& item, std::vector<std::string>& rows) {
  const Texts& t = l10n::texts(lang);
  if (item.username) rows.push_back(labelled(lang, t.field_username(), *item.username));
  const std::string_view password_label = t.field_password();
  if (item.ai_use_only) {
    rows.push_back(labelled(lang, password_label, t.value_use_only()));
  } else if (item.password) {
    const auto length = static_cast<std::int64_t>(base::utf8_char_count(item.password->view()));
    rows.push_back(labelled(lang, password_label, t.value_secret_length(length, "password")));
  }
  if (!item.urls.empty()) {
    std::string joined;
    for (const auto& url : item.urls) {
      if (!joined.empty()) joined += ", ";
      joined += url.view();
    }
    rows.push_back(labelled(lang, t.field_url(), joined));
  }
  if (item.totp_seed) rows.push_back(labelled(lang, t.field_totp(), t.value_totp_set()));
  if (item.notes) rows.push_back(labelled(lang, t.field_notes(), item.notes->view()));
}

std::expected<base::SecretString, std::string> read_template(const CommandEnv& env,
                                                             const std::optional<std::filesystem::path>& in_file) {
  if (!in_file) {
    auto read = read_all_raw(0);
    if (!read) return std::unexpected(env.texts().inject_stdin_unreadable(std::strerror(read.error())));
    return std::move(*read);
  }
  std::ifstream file(*in_file, std::ios::binary);
  if (!file) return std::unexpected(env.texts().inject_template_unreadable(in_file->string(), std::strerror(errno)));
  base::SecretString text;
  std::array<char, 4096> chunk{};
  while (file.read(chunk.data(), chunk.size()) || file.gcount() > 0)
    text.append(std::string_view(chunk.data(), static_cast<std::size_t>(file.gcount())));
  base::secure_wipe(chunk.data(), chunk.size());
  return text;
}

}  // namespace

std::string cut_title(std::string_view title, std::size_t width) {
  if (base::utf8_char_count(title) <= width || width == 0) return std::string(title);
  return std::string(title.substr(0, prefix_bytes(title, width - 1))) + "\u2026";
}

std::string item_table(Lang lang, const std::vector<ipc::CliItemSummary>& items, bool json) {
  if (json) return item_list_json(items) + "\n";
  const Texts& t = l10n::texts(lang);
  if (items.empty()) return std::string(t.items_empty());
  const std::string_view heads[4] = {t.column_kind(), t.column_title(), t.column_username(), t.column_url()};
  const TableColumns columns = table_columns(lang, items, heads[0], heads[1], heads[2]);
  std::string out;
  table_row(out, columns, heads[0], heads[1], heads[2], heads[3]);
  for (const auto& item : items)
    table_row(out, columns, kind_label(lang, item.kind), cut_title(item.title, columns.title), username_cell(item),
              item.urls.empty() ? std::string_view("-") : std::string_view(item.urls.front()));
  return out;
}

std::string format_item_text(Lang lang, const ipc::CliItemDetail& item) {
  const Texts& t = l10n::texts(lang);
  std::vector<std::string> rows;
  rows.push_back(labelled(lang, "ID", item.id));
  rows.push_back(labelled(lang, t.field_title(), item.title));
  rows.push_back(labelled(lang, t.field_kind(), kind_label(lang, item.kind)));
  auto body_fields = body_field_rows(lang, item);
  for (auto& row : body_fields) rows.push_back(std::move(row));
  if (body_fields.empty()) common_rows(lang, item, rows);
  for (const auto& field : item.custom_fields) {
    const std::string value =
        hidden_field_type(field.type) ? t.value_hidden_field(field.label) : std::string(field.value.view());
    rows.push_back(fmt::format("{}: {}", field.label, value));
  }
  std::string text;
  for (const auto& row : rows) text += (text.empty() ? "" : "\n") + row;
  return text;
}

std::expected<base::SecretString, std::string> fill_template(std::string_view text, const Resolver& resolve) {
  base::SecretString out;
  for (;;) {
    const auto open = text.find("{{");
    if (open == std::string_view::npos) break;
    out.append(text.substr(0, open));
    const auto close = text.find("}}", open + 2);
    if (close == std::string_view::npos) {
      text.remove_prefix(open);
      break;
    }
    const std::string_view inner = trimmed_placeholder(text.substr(open + 2, close - open - 2));
    if (inner.starts_with("op://")) {
      auto value = resolve(inner);
      if (!value) return std::unexpected(std::move(value.error()));
      out.append(value->view());
    } else {
      out.append(text.substr(open, close + 2 - open));
    }
    text.remove_prefix(close + 2);
  }
  out.append(text);
  return out;
}

DispatchResult run_list(CommandEnv& env, const cmd::List& options) {
  name_agent_request(env, std::string(env.texts().mcp_ask_list()));
  auto listed = ipc::call_app_with_hint<ipc::CliListReply>(
      env.client, env.endpoint, ipc::CliList{options.kind, std::nullopt, std::nullopt, std::nullopt});
  if (!listed) return command_failure(listed.error());
  write_stdout(item_table(env.lang(), listed->items, env.json));
  return 0;
}

DispatchResult run_search(CommandEnv& env, const cmd::Search& options) {
  name_agent_request(env, env.texts().mcp_ask_search(options.query));
  auto found = ipc::call_app_with_hint<ipc::CliListReply>(
      env.client, env.endpoint,
      ipc::CliSearch{base::SecretString(options.query), std::nullopt, std::nullopt, std::nullopt});
  if (!found) return command_failure(found.error());
  write_stdout(item_table(env.lang(), found->items, env.json));
  if (found->items.empty() && !env.json && ipc::detect_caller()) {
    write_stderr(env.texts().search_closed_items_hint());
  }
  return 0;
}

DispatchResult ask_user_to_open_item(CommandEnv& env, std::string_view selector, std::string_view purpose) {
  const Texts& t = env.texts();
  write_stderr(t.open_asked(selector));
  ipc::AccessNeedIn need;
  need.name = std::string(selector);
  need.reason = t.open_reason(purpose);
  const ipc::CliRequest request = ipc::AiRequestAccess{{std::move(need)}, std::nullopt};
  auto reply = ipc::call_app_with_wait<ipc::AccessReply>(env.client, env.endpoint, request, ipc::source_mcp);
  if (!reply) return command_failure(reply.error());
  const std::string& status = reply->status;
  if (status == "granted") return 0;
  if (status == "waiting") return command_failure(t.open_waiting(selector), 75);
  if (status == "denied") return command_failure(t.open_denied(selector));
  if (status == "none_found") return command_failure(t.open_none_found(selector));
  return command_failure(t.open_expired(selector));
}

std::expected<ipc::CliItemDetail, DispatchFailure> fetch_item_with_open_request(CommandEnv& env, bool agent,
                                                                                std::string_view selector,
                                                                                const std::optional<std::string>& field,
                                                                                std::string_view purpose) {
  auto first = request_item(env, selector, field);
  if (first) return std::move(*first);
  if (field && ipc::reply_kind(first.error()) == ipc::ReplyKind::field_empty)
    return std::unexpected(DispatchFailure{1, env.texts().field_empty(*field)});
  if (!agent || ipc::reply_kind(first.error()) != ipc::ReplyKind::not_found)
    return std::unexpected(DispatchFailure{1, first.error()});
  if (auto asked = ask_user_to_open_item(env, selector, purpose); !asked) return std::unexpected(asked.error());
  auto again = request_item(env, selector, field);
  if (!again) return std::unexpected(DispatchFailure{1, again.error()});
  return std::move(*again);
}

DispatchResult run_get(CommandEnv& env, const cmd::Get& options) {
  const bool agent = ipc::detect_caller();
  name_agent_request(env, env.texts().mcp_ask_read(options.selector));
  auto item =
      fetch_item_with_open_request(env, agent, options.selector, options.field, env.texts().open_purpose_read());
  if (!item) return std::unexpected(item.error());
  return print_item_detail(env, *item);
}

std::expected<CommandValue, DispatchFailure> fetch_field_for_command(CommandEnv& env, std::string_view selector,
                                                                     const std::optional<std::string>& field,
                                                                     bool agent) {
  const std::string name = field.value_or("password");
  const ipc::CliRequest request = ipc::CliGet{std::string(selector), name, true};
  auto reply = ipc::call_app_with_wait<ipc::CliItemDetail>(env.client, env.endpoint, request, source_for(agent));
  if (!reply && agent && ipc::reply_kind(reply.error()) == ipc::ReplyKind::not_found) {
    const std::string purpose = env.texts().open_purpose_field(name);
    if (auto asked = ask_user_to_open_item(env, selector, purpose); !asked) return std::unexpected(asked.error());
    reply = ipc::call_app_with_wait<ipc::CliItemDetail>(env.client, env.endpoint, request, source_for(agent));
  }
  if (!reply) {
    // A command that needs the value cannot run without it: a usage error.
    if (ipc::reply_kind(reply.error()) == ipc::ReplyKind::field_empty)
      return std::unexpected(DispatchFailure{2, env.texts().field_empty(name)});
    // An ambiguous selector keeps the core's text, which says what to do.
    if (ipc::reply_kind(reply.error()) == ipc::ReplyKind::not_found)
      return std::unexpected(DispatchFailure{1, "vault: item not found"});
    return std::unexpected(DispatchFailure{1, reply.error()});
  }
  if (!reply->selected_field_value || reply->selected_field_value->empty())
    return std::unexpected(DispatchFailure{2, env.texts().field_empty(name)});
  return CommandValue{std::move(*reply->selected_field_value), reply->ai_use_only};
}

DispatchResult run_read(CommandEnv& env, const cmd::Read& options) {
  name_agent_request(env, env.texts().mcp_ask_read(options.reference));
  const ipc::CliRequest request = ipc::CliResolveRef{base::SecretString(options.reference), false};
  auto resolved = ipc::call_app_with_hint<ipc::ResolveReply>(env.client, env.endpoint, request);
  if (!resolved) return command_failure(resolved.error());
  if (env.json) {
    base::SecretString shown = resolved_json(options.reference, resolved->value);
    shown.append("\n");
    write_stdout(shown.view());
    return 0;
  }
  resolved->value.append("\n");
  write_stdout(resolved->value.view());
  return 0;
}

namespace {

// Which placeholder failed, with the failure in the program's own words.
// An agent in a shell asks for an item with `orbalen request`; the core's
// "not_found" for AI callers names the MCP tool instead.
std::string fill_failure(const CommandEnv& env, std::string_view reference, const std::string& failure) {
  const bool agent_not_found = ipc::detect_caller() && ipc::reply_kind(failure) == ipc::ReplyKind::not_found;
  const std::string reason =
      agent_not_found ? std::string(env.texts().agent_reference_not_found()) : failure_text(failure, env.lang());
  return env.texts().inject_fill_failed(reference, reason);
}

// The op:// references of a template in the order the fill meets them.
std::vector<std::string> template_references(std::string_view text) {
  std::vector<std::string> references;
  (void)fill_template(text, [&](std::string_view reference) -> std::expected<base::SecretString, std::string> {
    references.emplace_back(reference);
    return base::SecretString();
  });
  return references;
}

// Every reference in one request, each checked by the core as a read alone;
// the values in the references' order.
std::expected<std::vector<base::SecretString>, std::string> resolve_together(
    CommandEnv& env, const std::vector<std::string>& references) {
  if (references.empty()) return std::vector<base::SecretString>{};
  ipc::CliResolveRefs batch;
  for (const auto& reference : references) batch.references.emplace_back(reference);
  const ipc::CliRequest request = std::move(batch);
  auto resolved = ipc::call_app_with_hint<ipc::ResolveManyReply>(env.client, env.endpoint, request);
  // A failure of the whole request is the first placeholder's, as it would be read alone.
  if (!resolved) return std::unexpected(fill_failure(env, references.front(), resolved.error()));
  if (resolved->error) {
    const std::size_t failed = std::min(resolved->results.size(), references.size() - 1);
    return std::unexpected(fill_failure(env, references[failed], *resolved->error));
  }
  if (resolved->results.size() != references.size())
    return std::unexpected(fill_failure(env, references.front(), "bad_reply: a value is missing"));
  std::vector<base::SecretString> values;
  values.reserve(references.size());
  for (auto& result : resolved->results) values.push_back(std::move(result.value));
  return values;
}

// One request for every reference, an agent's as a person's: the core
// checks each as a read alone and logs the request once.
std::expected<base::SecretString, std::string> fill_from_core(CommandEnv& env, std::string_view text) {
  auto values = resolve_together(env, template_references(text));
  if (!values) return std::unexpected(std::move(values.error()));
  std::size_t next = 0;
  return fill_template(text, [&](std::string_view reference) -> std::expected<base::SecretString, std::string> {
    if (next == values->size()) return std::unexpected(fill_failure(env, reference, "bad_reply: a value is missing"));
    return std::move((*values)[next++]);
  });
}

}  // namespace

DispatchResult run_inject(CommandEnv& env, const cmd::Inject& options) {
  name_agent_request(env, env.texts().mcp_ask_read(env.texts().mcp_any_item()));
  auto text = read_template(env, options.in_file);
  if (!text) return command_failure(text.error());
  auto filled = fill_from_core(env, text->view());
  if (!filled) return command_failure(filled.error());
  if (options.out_file) {
    if (auto written = write_private_file(env.lang(), *options.out_file, filled->view()); !written)
      return command_failure(written.error());
    if (env.json) write_stdout(written_json(options.out_file->string()) + "\n");
    return 0;
  }
  if (env.json) {
    base::SecretString shown = filled_json(*filled);
    shown.append("\n");
    write_stdout(shown.view());
    return 0;
  }
  write_stdout(filled->view());
  return 0;
}

}  // namespace cli
