/*
 * Routes one parsed command to the function that carries it out, in two passes over the same
 * variant. The first pass, run_local, takes the commands that need no endpoint. For the others,
 * dispatch looks up the endpoint, builds the client context and the CommandEnv on its own stack,
 * and run_with_endpoint picks the handler. A command type belongs in exactly one of the two lists:
 * a type in neither still compiles, but ends the process in std::abort.
 */
#include "cli/dispatch.hpp"

#include <cstdlib>

#include <fmt/format.h>

#include "cli/commands/copy_command.hpp"
#include "cli/commands/installers.hpp"
#include "cli/commands/item_read_commands.hpp"
#include "cli/commands/item_write_commands.hpp"
#include "cli/commands/native_host_relay.hpp"
#include "cli/commands/project_commands.hpp"
#include "cli/commands/simple_commands.hpp"
#include "cli/mcp/command.hpp"
#include "cli/run/run_command.hpp"
#include "platform/ipc_endpoint.hpp"

namespace cli {

namespace {

// The commands that live in their own folders.
DispatchResult run_mcp_server(ipc::Lang lang) { return mcp::run_command(lang); }
DispatchResult run_native_host(ipc::Lang lang) { return native_relay::run_native_host(lang); }
DispatchResult run_install_mcp_host(ipc::Lang lang) { return installers::run_install_mcp_host(lang); }
DispatchResult run_install_native_host(ipc::Lang lang, const cmd::InstallNativeHost& command) {
  return installers::run_install_native_host(lang, command.extension_ids);
}
DispatchResult run_child_with_secrets(CommandEnv& env, const cmd::Run& options) {
  return run::run_command(env, options);
}

// The commands that never reach the pipe through the dispatcher: run at
// once, without an endpoint label. None for the others.
std::optional<DispatchResult> run_local(const CliCommand& command, ipc::Lang lang) {
  // The lambda is instantiated once for each alternative of the variant. The tests are separate
  // rather than chained with else, so the final return is compiled for each type too; for a type
  // that matched, it is just not reached.
  return std::visit(
      [&](const auto& sub) -> std::optional<DispatchResult> {
        using T = std::decay_t<decltype(sub)>;
        if constexpr (std::is_same_v<T, cmd::Init>) return run_init(lang, sub);
        if constexpr (std::is_same_v<T, cmd::Completions>) return run_completions(lang, sub.shell);
        if constexpr (std::is_same_v<T, cmd::Man>) return run_man(lang);
        if constexpr (std::is_same_v<T, cmd::NativeHost>) return run_native_host(lang);
        if constexpr (std::is_same_v<T, cmd::Mcp>) return run_mcp_server(lang);
        if constexpr (std::is_same_v<T, cmd::InstallMcpHost>) return run_install_mcp_host(lang);
        if constexpr (std::is_same_v<T, cmd::InstallNativeHost>) return run_install_native_host(lang, sub);
        return std::nullopt;
      },
      command);
}

DispatchResult run_with_endpoint(CommandEnv& env, const CliCommand& command) {
  return std::visit(
      [&](const auto& sub) -> DispatchResult {
        using T = std::decay_t<decltype(sub)>;
        // Chained with else, so that for each type just the matching branch is compiled; sub would
        // have the wrong type for the other handlers.
        if constexpr (std::is_same_v<T, cmd::Status>)
          return run_status(env);
        else if constexpr (std::is_same_v<T, cmd::List>)
          return run_list(env, sub);
        else if constexpr (std::is_same_v<T, cmd::Search>)
          return run_search(env, sub);
        else if constexpr (std::is_same_v<T, cmd::Get>)
          return run_get(env, sub);
        else if constexpr (std::is_same_v<T, cmd::Request>)
          return run_request(env, sub);
        else if constexpr (std::is_same_v<T, cmd::Read>)
          return run_read(env, sub);
        else if constexpr (std::is_same_v<T, cmd::Inject>)
          return run_inject(env, sub);
        else if constexpr (std::is_same_v<T, cmd::Generate>)
          return run_generate(env, sub);
        else if constexpr (std::is_same_v<T, cmd::Project>)
          return run_project_command(env, sub.command);
        else if constexpr (std::is_same_v<T, cmd::Run>)
          return run_child_with_secrets(env, sub);
        else if constexpr (std::is_same_v<T, cmd::Copy>)
          return run_copy(env, sub);
        else if constexpr (std::is_same_v<T, cmd::ClearClipboard>)
          return run_clear_clipboard(env.lang(), sub);
        else if constexpr (std::is_same_v<T, cmd::Create>)
          return run_create(env, sub);
        else if constexpr (std::is_same_v<T, cmd::Edit>)
          return run_edit(env, sub);
        else if constexpr (std::is_same_v<T, cmd::Delete>)
          return run_delete(env, sub);
        else {
          // The local commands were run before the label was made.
          std::abort();
        }
      },
      command);
}

}  // namespace

DispatchResult dispatch(const Cli& cli, ipc::Lang lang) {
  // The optional tells whether the command was local, not whether it succeeded: a local command
  // that failed gives an optional holding a DispatchFailure, which also ends here, before the
  // endpoint is looked up.
  if (auto local = run_local(cli.command, lang)) return std::move(*local);
  auto endpoint = platform::ipc_endpoint::current_endpoint();
  // No handler runs without an endpoint; the failure goes back to the caller as a value.
  if (!endpoint) return command_failure(endpoint.error().display());
  // Declared before env, so it is destroyed after it; its destructor reaps the link openers as
  // dispatch returns.
  ipc::ClientContext client(lang);
  CommandEnv env{client, endpoint->socket.string(), cli.json};
  return run_with_endpoint(env, cli.command);
}

}  // namespace cli
