// The commands small enough to live beside the dispatcher.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "cli/cli_record.hpp"
#include "cli/commands/command_env.hpp"
#include "cli/project_file.hpp"

namespace cli {

// Running but locked: its own exit status, so scripts can tell it from a failure.
inline constexpr int status_locked_exit = 4;
DispatchResult run_status(CommandEnv& env);
DispatchResult run_generate(CommandEnv& env, const cmd::Generate& options);
DispatchResult run_init(ipc::Lang lang, const cmd::Init& options);
DispatchResult run_completions(ipc::Lang lang, Shell shell);
DispatchResult run_man(ipc::Lang lang);

}  // namespace cli
