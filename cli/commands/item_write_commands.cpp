#include "cli/commands/item_write_commands.hpp"

#include <fmt/format.h>

#include "base/json/writer.hpp"
#include "cli/commands/command_utils.hpp"
#include "cli/commands/item_words.hpp"
#include "cli/ipc/identity.hpp"
#include "cli/ipc/wait.hpp"
#include "cli/json_output.hpp"

namespace cli {

namespace {

std::string id_title_json(const ipc::CliWriteReply& reply) {
  std::string out;
  {
    base::json::Writer w(out, base::json::Layout::compact);
    w.begin_object();
    w.key("id");
    w.string(reply.id);
    w.key("title");
    w.string(reply.title);
    w.end_object();
  }
  return out + "\n";
}

// Writes go as the real caller, so the desktop confirmation names it.
std::expected<ipc::CliWriteReply, std::string> send_write(CommandEnv& env, const ipc::CliRequest& request) {
  const bool agent = agent_caller(env);
  return ipc::call_app_with_wait<ipc::CliWriteReply>(env.client, env.endpoint, request, source_for(agent));
}

DispatchResult print_write(const CommandEnv& env, const ipc::CliWriteReply& reply, std::string_view plain) {
  write_stdout(env.json ? id_title_json(reply) : std::string(plain) + "\n");
  return 0;
}

}  // namespace

DispatchResult report_created(const CommandEnv& env, const ipc::CliWriteReply& reply) {
  const std::string_view action = reply.action ? std::string_view(*reply.action) : std::string_view("created");
  if (action == "needs_decision" || action == "pending_decision") {
    if (reply.hint && !reply.hint->empty()) write_stderr(*reply.hint + "\n");
    return command_failure(std::string(env.texts().write_waiting_decision()), 75);
  }
  if (action == "cancelled")
    return command_failure(reply.hint && !reply.hint->empty() ? *reply.hint
                                                              : std::string(env.texts().write_cancelled()));
  if (action == "linked_existing") return print_write(env, reply, env.texts().write_linked(reply.title, reply.id));
  return print_write(env, reply, env.texts().write_created(reply.title, reply.id));
}

DispatchResult run_create(CommandEnv& env, const cmd::Create& options) {
  std::optional<base::SecretString> read;
  if (options.password_stdin) {
    auto value = read_secret(env.lang(), env.texts().write_password_label());
    if (!value) return command_failure(value.error());
    if (value->empty()) return command_failure(std::string(env.texts().write_password_empty()));
    read = std::move(*value);
  }
  if (options.password) warn_command_line_value(env.lang(), env.texts().write_password_stdin_hint());
  ipc::CliCreate request;
  request.title = options.title;
  if (options.username) request.username = base::SecretString(*options.username);
  request.password = read ? std::move(read) : options.password;
  request.url = options.url;
  request.notes = options.notes;
  auto reply = send_write(env, request);
  if (!reply) return command_failure(reply.error());
  return report_created(env, *reply);
}

DispatchResult run_edit(CommandEnv& env, const cmd::Edit& options) {
  base::SecretString value;
  if (options.value) {
    if (options.field == "password" || options.field == "totp")
      warn_command_line_value(env.lang(), env.texts().write_value_stdin_hint());
    value = *options.value;
  } else {
    auto read = read_secret(env.lang(), env.texts().write_new_value_label(options.field));
    if (!read) return command_failure(read.error());
    value = std::move(*read);
  }
  auto reply = send_write(env, ipc::CliUpdate{options.selector, options.field, std::move(value), std::nullopt});
  if (!reply) return command_failure(reply.error());
  if (env.json) return print_write(env, *reply, "");
  write_stdout(env.texts().write_updated(reply->title, options.field, reply->id) + "\n");
  return 0;
}

DispatchResult run_delete(CommandEnv& env, const cmd::Delete& options) {
  auto reply = send_write(env, ipc::CliDelete{options.selector});
  if (!reply) return command_failure(reply.error());
  return print_write(env, *reply, env.texts().write_trashed(reply->title, reply->id));
}

DispatchResult run_request(CommandEnv& env, const cmd::Request& options) {
  if (!ipc::detect_caller() && !probe_as_ai(env))
    return command_failure(std::string(env.texts().request_for_agents_only()));
  env.client.set_caller_name(ipc::run_command_hint());
  if (!options.name && !options.host && !options.username)
    return command_failure(std::string(env.texts().request_needs_a_hint()));
  const ipc::CliRequest request = ipc::AiRequestAccess{
      {ipc::AccessNeedIn{options.name, options.host, options.username, std::nullopt, options.reason}}, {}};
  auto reply = ipc::call_app_with_wait<ipc::AccessReply>(env.client, env.endpoint, request, ipc::source_mcp);
  if (!reply) return command_failure(reply.error());
  if (env.json) {
    base::SecretString out = access_reply_json(*reply);
    out.append("\n");
    write_stdout(out.view());
  } else {
    std::string out = reply->status + "\n";
    for (const auto& item : reply->items) out += fmt::format("  {}  {}\n", item.id, item.title);
    write_stdout(out);
    if (!reply->hint.empty()) write_stderr(reply->hint + "\n");
  }
  if (reply->status == "granted") return 0;
  return reply->status == "waiting" ? 75 : 1;
}

}  // namespace cli
