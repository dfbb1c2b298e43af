#include "cli/commands/project_commands.hpp"

#include <fmt/format.h>

#include "cli/commands/command_utils.hpp"
#include "cli/commands/item_words.hpp"
#include "cli/ipc/identity.hpp"
#include "cli/ipc/wait.hpp"
#include "cli/json_output.hpp"
#include "cli/l10n/texts.hpp"
#include "cli/text/joined.hpp"
#include "cli/text/unicode_space.hpp"

namespace cli {

namespace {

using ipc::Lang;

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

bool is_plain_env_char(char c) {
  return is_ascii_letter(c) || is_ascii_digit(c) || std::string_view("_-./:@%+,=").find(c) != std::string_view::npos;
}

std::string one_line(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c == '\n' || c == '\r') c = ' ';
  return out;
}

DispatchResult fail_with(std::string message) { return command_failure(std::move(message)); }

// Reads go by the agent rule; an AI caller sees only what is open to it.
template <class R>
std::expected<R, std::string> send_read(CommandEnv& env, const ipc::CliRequest& request) {
  const bool agent = agent_caller(env);
  return ipc::call_app_with_wait<R>(env.client, env.endpoint, request, source_for(agent));
}

// Writes too, so the desktop confirmation names the real client.
template <class R>
std::expected<R, std::string> send_project_write(CommandEnv& env, const ipc::CliRequest& request) {
  const bool agent = agent_caller(env);
  return ipc::call_app_with_wait<R>(env.client, env.endpoint, request, source_for(agent));
}

DispatchResult run_list(CommandEnv& env) {
  auto reply = send_read<ipc::ProjectListReply>(env, ipc::ProjectList{});
  if (!reply) return fail_with(reply.error());
  write_stdout(env.json ? project_list_json(reply->items) + "\n" : project_list_text(env.lang(), *reply));
  return 0;
}

DispatchResult run_get(CommandEnv& env, const project_cmd::Get& get) {
  auto reply = send_read<ipc::ProjectGetReply>(env, ipc::ProjectGet{get.name, get.stage, get.values, {}, {}});
  if (!reply) return fail_with(reply.error());
  base::SecretString out = env.json ? project_get_json(*reply) : project_get_text(env.lang(), *reply, get.values);
  if (env.json) out.append("\n");
  write_stdout(out.view());
  return 0;
}

DispatchResult run_export(CommandEnv& env, const project_cmd::Export& exported) {
  auto reply = send_read<ipc::ProjectGetReply>(env, ipc::ProjectGet{exported.name, exported.stage, true, {}, {}});
  if (!reply) return fail_with(reply.error());
  auto text = env_file_text(env.lang(), *reply);
  if (!text) return fail_with(text.error());
  if (!exported.output) {
    write_stdout(text->view());
    return 0;
  }
  if (auto written = write_private_file(env.lang(), *exported.output, text->view()); !written)
    return fail_with(written.error());
  return 0;
}

DispatchResult run_set(CommandEnv& env, const project_cmd::Set& set) {
  std::optional<base::SecretString> literal = set.value;
  if (set.value && !set.plain) warn_command_line_value(env.lang(), env.texts().project_value_stdin_hint());
  if (!set.value && !set.reference) {
    auto read = read_secret(env.lang(), env.texts().project_value_label(set.key));
    if (!read) return fail_with(read.error());
    if (read->empty()) return fail_with(std::string(env.texts().project_value_empty()));
    literal = std::move(*read);
  }
  ipc::ProjectSetVar request{set.name,      set.key,   set.stage,    std::move(literal),
                             set.reference, set.field, std::nullopt, set.description};
  if (set.plain) request.secret = false;
  auto reply = send_project_write<ipc::CliWriteReply>(env, request);
  if (!reply) return fail_with(reply.error());
  std::string out(env.texts().project_set_done());
  out += reply->address ? *reply->address : fmt::format("{} · {}", reply->title, set.key);
  out += "\n";
  if (reply->warning) out += std::string(env.texts().project_note()) + *reply->warning + "\n";
  write_stdout(out);
  return 0;
}

DispatchResult run_unset(CommandEnv& env, const project_cmd::Unset& unset) {
  auto reply = send_project_write<ipc::CliWriteReply>(env, ipc::ProjectRemoveVar{unset.name, unset.key, unset.stage});
  if (!reply) return fail_with(reply.error());
  write_stdout(env.texts().project_removed(reply->title, unset.key));
  return 0;
}

DispatchResult run_link(CommandEnv& env, const project_cmd::Link& link) {
  const ipc::CliRequest request = ipc::ProjectLink{link.name, link.stage, link.item, link.label.value_or(link.item)};
  auto reply = send_project_write<ipc::CliWriteReply>(env, request);
  if (!reply) return fail_with(reply.error());
  write_stdout(
      fmt::format("{}{} ← {}\n", env.texts().project_linked(), reply->address.value_or(reply->title), reply->title));
  return 0;
}

DispatchResult run_unlink(CommandEnv& env, const project_cmd::Unlink& unlink) {
  auto reply = send_project_write<ipc::CliWriteReply>(env, ipc::ProjectUnlink{unlink.name, unlink.stage, unlink.item});
  if (!reply) return fail_with(reply.error());
  write_stdout(fmt::format("{}{} ← {}\n", env.texts().project_unlinked(), reply->address.value_or(""), reply->title));
  return 0;
}

DispatchResult run_env(CommandEnv& env, const project_cmd::Env& stage) {
  auto reply = send_project_write<ipc::CliWriteReply>(env, ipc::ProjectSetEnv{stage.name, stage.stage, stage.url});
  if (!reply) return fail_with(reply.error());
  write_stdout(env.texts().project_stage_saved(reply->title, stage.stage));
  return 0;
}

DispatchResult run_open(CommandEnv& env, const project_cmd::Open& open) {
  const auto seconds = parse_duration(open.duration);
  // Opening for no time at all is a typing slip, not a request.
  if (!seconds || *seconds == 0) return fail_with(env.texts().project_duration_invalid(open.duration));
  auto reply = send_project_write<ipc::ProjectGrantReply>(env, ipc::ProjectGrant{open.name, open.stage, *seconds});
  if (!reply) return fail_with(reply.error());
  if (env.json) {
    write_stdout(project_grant_json(*reply).append("\n"));
    return 0;
  }
  write_stdout(env.texts().project_opened(reply->project, reply->stage, std::to_string(*seconds / 60)));
  return 0;
}

std::string variable_value_text(Lang lang, const ipc::ProjectVariableReply& variable, bool values) {
  if (values && variable.value) return std::string(variable.value->view());
  if (variable.error) return "<" + *variable.error + ">";
  if (variable.secret) return "\u2022\u2022\u2022\u2022\u2022\u2022";
  return std::string(l10n::texts(lang).project_value_hidden());
}

std::string variable_suffix(Lang lang, const ipc::ProjectVariableReply& variable) {
  if (variable.ref_item_id && variable.ref_field) return "  ← ref:" + *variable.ref_field;
  if (!variable.also_set_in.empty()) return l10n::texts(lang).project_value_set_in(joined(variable.also_set_in, " / "));
  return {};
}

}  // namespace

std::optional<std::uint64_t> parse_duration(std::string_view text) {
  text = trim_unicode_space(text);
  if (text.empty()) return std::nullopt;
  std::uint64_t unit = 1;
  switch (text.back()) {
    case 'h': unit = 3600; break;
    case 'm': unit = 60; break;
    case 's': unit = 1; break;
    default: unit = 0;
  }
  if (unit != 0) text.remove_suffix(1);
  if (unit == 0) unit = 1;
  text = trim_unicode_space(text);
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t number = 0;
  for (const char c : text) {
    if (!is_ascii_digit(c)) return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (number > (UINT64_MAX - digit) / 10) return std::nullopt;
    number = number * 10 + digit;
  }
  // A product that does not fit is refused, never wrapped.
  if (number > UINT64_MAX / unit) return std::nullopt;
  return number * unit;
}

bool is_env_name(std::string_view key) {
  if (key.empty() || !(is_ascii_letter(key.front()) || key.front() == '_')) return false;
  for (const char c : key)
    if (!(is_ascii_letter(c) || is_ascii_digit(c) || c == '_')) return false;
  return true;
}

void append_env_value(base::SecretString& out, std::string_view value) {
  if (value.empty()) {
    out.append("\"\"");
    return;
  }
  bool plain = true;
  for (const char c : value) plain = plain && is_plain_env_char(c);
  if (plain) {
    out.append(value);
    return;
  }
  // Single quotes: a shell expands nothing inside them.
  out.push_back('\'');
  for (const char c : value) {
    if (c == '\'')
      out.append("'\\''");
    else
      out.push_back(c);
  }
  out.push_back('\'');
}

std::expected<base::SecretString, std::string> env_file_text(Lang lang, const ipc::ProjectGetReply& reply) {
  const auto& t = l10n::texts(lang);
  // A name with a line break must not start a line of its own.
  base::SecretString out(fmt::format("# Orbalen · {} · {}\n", one_line(reply.project), one_line(reply.stage)));
  std::vector<std::string> unresolved;
  for (const auto& variable : reply.variables) {
    if (!is_env_name(variable.key)) return std::unexpected(t.project_env_name_invalid(variable.key));
    if (variable.value) {
      out.append(variable.key);
      out.push_back('=');
      append_env_value(out, variable.value->view());
      out.push_back('\n');
    } else if (!variable.error) {
      unresolved.push_back(variable.key);
    } else if (*variable.error != "unset") {
      unresolved.push_back(fmt::format("{}({})", variable.key, *variable.error));
    }
  }
  if (!unresolved.empty()) return std::unexpected(t.project_unresolved(joined(unresolved, ", ")));
  return out;
}

std::string project_list_text(Lang lang, const ipc::ProjectListReply& reply) {
  if (reply.items.empty()) return std::string(l10n::texts(lang).project_list_empty());
  std::string out;
  for (const auto& project : reply.items) {
    out += project.title + (project.ai_readable ? " [AI]" : "") + "\n";
    for (const auto& stage : project.stages) out += "  " + stage.stage + ": " + joined(stage.keys, " ") + "\n";
  }
  return out;
}

base::SecretString project_get_text(Lang lang, const ipc::ProjectGetReply& reply, bool values) {
  const auto& t = l10n::texts(lang);
  base::SecretString out(fmt::format("{} · {}\n", reply.project, reply.stage));
  if (reply.base_url) out.append(std::string(t.project_url()) + *reply.base_url + "\n");
  for (const auto& variable : reply.variables) {
    out.append(variable.key);
    out.push_back('=');
    base::SecretString value(variable_value_text(lang, variable, values));
    out.append(value.view());
    out.append(variable_suffix(lang, variable));
    out.push_back('\n');
  }
  if (!reply.links.empty()) out.append(t.project_links_heading());
  for (const auto& link : reply.links) {
    if (link.title)
      out.append(fmt::format("  {}: {} [{}] {}\n", link.label, *link.title, link.kind.value_or("?"), link.item_id));
    else
      out.append(fmt::format("  {}: {} {}\n", link.label, t.project_link_missing(), link.item_id));
  }
  return out;
}

DispatchResult run_project_command(CommandEnv& env, const ProjectCommand& command) {
  return std::visit(
      [&](const auto& sub) -> DispatchResult {
        using T = std::decay_t<decltype(sub)>;
        if constexpr (std::is_same_v<T, project_cmd::List>) return run_list(env);
        if constexpr (std::is_same_v<T, project_cmd::Get>) return run_get(env, sub);
        if constexpr (std::is_same_v<T, project_cmd::Export>) return run_export(env, sub);
        if constexpr (std::is_same_v<T, project_cmd::Set>) return run_set(env, sub);
        if constexpr (std::is_same_v<T, project_cmd::Unset>) return run_unset(env, sub);
        if constexpr (std::is_same_v<T, project_cmd::Link>) return run_link(env, sub);
        if constexpr (std::is_same_v<T, project_cmd::Unlink>) return run_unlink(env, sub);
        if constexpr (std::is_same_v<T, project_cmd::Env>) return run_env(env, sub);
        if constexpr (std::is_same_v<T, project_cmd::Open>) return run_open(env, sub);
      },
      command);
}

}  // namespace cli
