// The three forms of `orbalen run` and their failures.
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "cli/commands/item_read_commands.hpp"
#include "cli/commands/simple_commands.hpp"
#include "cli/ipc/identity.hpp"
#include "cli/ipc/reply_kind.hpp"
#include "cli/ipc/wait.hpp"
#include "cli/l10n/texts.hpp"
#include "cli/run/run_command.hpp"

namespace cli::run {

namespace {

constexpr std::string_view default_env_var = "ORBALEN_VAULT_SECRET";

std::string_view source_of(bool agent) { return agent ? ipc::source_mcp : ipc::source_cli; }

std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n\f\v");
  return std::string(text.substr(first, last - first + 1));
}

std::string joined(const std::vector<std::string>& names) { return fmt::format("{}", fmt::join(names, ", ")); }

DispatchFailure failure(std::string message, int status) { return DispatchFailure{status, std::move(message)}; }

// One request; in AI mode a not_found asks the user to open `query` and
// tries once more.
template <class R>
std::expected<R, DispatchFailure> read_with_open_request(CommandEnv& env, bool agent, const ipc::CliRequest& request,
                                                         std::string_view query, std::string_view label) {
  auto reply = ipc::call_app_with_wait<R>(env.client, env.endpoint, request, source_of(agent));
  if (!reply && agent && ipc::reply_kind(reply.error()) == ipc::ReplyKind::not_found) {
    if (auto asked = ask_user_to_open_item(env, query, label); !asked) return std::unexpected(asked.error());
    reply = ipc::call_app_with_wait<R>(env.client, env.endpoint, request, source_of(agent));
  }
  if (!reply) return std::unexpected(failure(std::move(reply.error()), 1));
  return std::move(*reply);
}

std::expected<Collected, DispatchFailure> collect_single_item(CommandEnv& env, const cmd::Run& options, bool agent) {
  auto value = fetch_field_for_command(env, *options.selector, options.field, agent);
  if (!value) return std::unexpected(value.error());
  Collected collected;
  collected.variables.push_back(
      {options.env_var.value_or(std::string(default_env_var)), std::move(value->value), value->use_only_mask});
  return collected;
}

std::expected<std::string, DispatchFailure> read_env_file(CommandEnv& env, const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const int error = errno;
  if (!in) return std::unexpected(failure(env.texts().run_env_file_unreadable(path.string(), std::strerror(error)), 1));
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::expected<Collected, DispatchFailure> collect_env_file(CommandEnv& env, const cmd::Run& options, bool agent) {
  auto text = read_env_file(env, *options.env_file);
  if (!text) return std::unexpected(text.error());
  auto lines = parse_env_file(env.lang(), *text);
  if (!lines) return std::unexpected(lines.error());
  Collected collected;
  for (const auto& line : *lines) {
    const ipc::CliRequest request = ipc::CliResolveRef{base::SecretString(line.reference), true};
    const std::string label = env.texts().run_reference_label(line.reference);
    auto resolved =
        read_with_open_request<ipc::ResolveReply>(env, agent, request, reference_item_query(line.reference), label);
    if (!resolved) return std::unexpected(resolved.error());
    collected.variables.push_back({line.name, std::move(resolved->value)});
  }
  if (collected.variables.empty()) return std::unexpected(failure(std::string(env.texts().run_env_file_empty()), 1));
  return collected;
}

std::string canonical_or_same(const std::string& path) {
  std::error_code error;
  auto canonical = std::filesystem::canonical(path, error);
  return error ? path : canonical.string();
}

std::optional<std::string> repository_path(CommandEnv& env, bool agent, const ipc::ProjectGetReply& reply) {
  if (reply.repo) return reply.repo;
  auto list =
      ipc::call_app_with_wait<ipc::ProjectListReply>(env.client, env.endpoint, ipc::ProjectList{}, source_of(agent));
  if (!list) return std::nullopt;
  for (const auto& summary : list->items)
    if (summary.id == reply.project_id) return summary.repo;
  return std::nullopt;
}

std::string current_directory() {
  std::error_code error;
  auto here = std::filesystem::current_path(error);
  return error ? std::string() : here.string();
}

// The reason the current directory does not belong to the project, if any.
std::optional<std::string> directory_reason(CommandEnv& env, bool agent, const ipc::ProjectGetReply& reply) {
  const auto repo = repository_path(env, agent, reply);
  if (const auto named = find_project_file()) {
    if (*named == reply.project) return std::nullopt;
    return env.texts().run_other_project_here(*named, reply.project);
  }
  std::error_code error;
  if (!repo || !std::filesystem::path(*repo).is_absolute() || !std::filesystem::exists(*repo, error))
    return std::nullopt;
  const std::string here = current_directory();
  if (path_within(canonical_or_same(here), canonical_or_same(*repo))) return std::nullopt;
  return env.texts().run_outside_repository(here, reply.project, *repo);
}

DispatchFailure directory_refused(CommandEnv& env, const std::string& reason, const ipc::ProjectGetReply& reply) {
  std::vector<std::string> keys;
  for (const auto& variable : reply.variables) keys.push_back(variable.key);
  return failure(env.texts().run_foreign_directory(reason, joined(keys), reply.project), 2);
}

std::expected<void, DispatchFailure> check_directory(CommandEnv& env, const cmd::Run& options, bool agent) {
  const ipc::CliRequest request = ipc::ProjectGet{*options.project, *options.stage, false, std::nullopt, true};
  auto reply = read_with_open_request<ipc::ProjectGetReply>(env, agent, request, *options.project,
                                                            env.texts().run_all_project_variables());
  if (!reply) return std::unexpected(reply.error());
  if (const auto reason = directory_reason(env, agent, *reply))
    return std::unexpected(directory_refused(env, *reason, *reply));
  return {};
}

std::vector<std::string> names_without_value(const std::vector<std::string>& only, const ipc::ProjectGetReply& reply) {
  std::vector<std::string> missing;
  for (const auto& name : only) {
    bool found = false;
    for (const auto& variable : reply.variables) found = found || (variable.key == name && variable.value.has_value());
    if (!found) missing.push_back(name);
  }
  return missing;
}

std::expected<Collected, DispatchFailure> project_variables(CommandEnv& env, ipc::ProjectGetReply& reply) {
  Collected collected;
  std::vector<std::string> unresolved;
  for (auto& variable : reply.variables) {
    if (variable.value) {
      if (!variable.secret) collected.non_secret_names.push_back(variable.key);
      collected.variables.push_back({variable.key, std::move(*variable.value)});
    } else if (variable.error != "unset") {
      unresolved.push_back(variable.error ? fmt::format("{}({})", variable.key, *variable.error) : variable.key);
    }
  }
  if (!unresolved.empty())
    return std::unexpected(
        failure(env.texts().run_unresolved_variables(reply.project, reply.stage, joined(unresolved)), 2));
  if (collected.variables.empty())
    return std::unexpected(failure(env.texts().run_stage_without_variables(reply.project, reply.stage), 2));
  return collected;
}

std::expected<Collected, DispatchFailure> collect_project(CommandEnv& env, const cmd::Run& options, bool agent) {
  if (options.only.empty() && !options.allow_foreign)
    if (auto checked = check_directory(env, options, agent); !checked) return std::unexpected(checked.error());
  std::optional<std::vector<std::string>> keys;
  if (!options.only.empty()) keys = options.only;
  const ipc::CliRequest request = ipc::ProjectGet{*options.project, *options.stage, true, keys, true};
  auto reply = read_with_open_request<ipc::ProjectGetReply>(env, agent, request, *options.project,
                                                            env.texts().run_project_variables());
  if (!reply) return std::unexpected(reply.error());
  if (const auto missing = names_without_value(options.only, *reply); !missing.empty())
    return std::unexpected(
        failure(env.texts().run_variables_unavailable(reply->project, reply->stage, joined(missing)), 2));
  return project_variables(env, *reply);
}

}  // namespace

std::expected<std::vector<EnvFileLine>, DispatchFailure> parse_env_file(ipc::Lang lang, std::string_view text) {
  const auto& t = l10n::texts(lang);
  std::vector<EnvFileLine> lines;
  std::size_t number = 0;
  while (!text.empty() || number == 0) {
    ++number;
    const auto end = text.find('\n');
    std::string_view raw = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (raw.ends_with('\r')) raw.remove_suffix(1);
    const std::string line = trimmed(raw);
    if (line.empty() || line.starts_with('#')) continue;
    const auto equals = line.find('=');
    if (equals == std::string::npos)
      return std::unexpected(failure(t.run_env_line_malformed(static_cast<std::int64_t>(number)), 1));
    std::string name = trimmed(std::string_view(line).substr(0, equals));
    if (name.empty()) return std::unexpected(failure(t.run_env_line_unnamed(static_cast<std::int64_t>(number)), 1));
    lines.push_back({number, std::move(name), trimmed(std::string_view(line).substr(equals + 1))});
  }
  return lines;
}

std::string reference_item_query(std::string_view reference) {
  while (reference.starts_with("op://")) reference.remove_prefix(5);
  std::vector<std::string_view> pieces;
  for (std::size_t start = 0;;) {
    const auto slash = reference.find('/', start);
    pieces.push_back(reference.substr(start, slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  if (pieces.size() >= 3) return std::string(pieces[1]);
  return std::string(pieces[0]);
}

bool path_within(const std::string& inner, const std::string& outer) {
  const std::filesystem::path a(inner);
  const std::filesystem::path b(outer);
  auto ai = a.begin();
  for (auto bi = b.begin(); bi != b.end(); ++bi, ++ai) {
    if (bi->empty() && std::next(bi) == b.end()) break;  // a trailing "/"
    if (ai == a.end() || *ai != *bi) return false;
  }
  return true;
}

std::expected<Collected, DispatchFailure> collect_variables(CommandEnv& env, const cmd::Run& options, bool agent) {
  if (options.project && options.stage) return collect_project(env, options, agent);
  if (options.env_file) return collect_env_file(env, options, agent);
  if (options.selector) return collect_single_item(env, options, agent);
  return std::unexpected(failure(std::string(env.texts().run_item_missing()), 1));
}

}  // namespace cli::run
