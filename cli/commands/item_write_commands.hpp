// The commands that change items (create, edit, delete) and the access
// request of AI agents.
#pragma once

#include "cli/cli_record.hpp"
#include "cli/commands/command_env.hpp"
#include "cli/ipc/replies.hpp"

namespace cli {

DispatchResult run_create(CommandEnv& env, const cmd::Create& options);
DispatchResult run_edit(CommandEnv& env, const cmd::Edit& options);
DispatchResult run_delete(CommandEnv& env, const cmd::Delete& options);
DispatchResult run_request(CommandEnv& env, const cmd::Request& options);

// What a create reply means when the core did not simply create the item.
DispatchResult report_created(const CommandEnv& env, const ipc::CliWriteReply& reply);

}  // namespace cli
