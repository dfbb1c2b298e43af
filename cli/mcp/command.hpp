// The hidden subcommand "mcp" as the dispatcher runs it.
#pragma once

#include "cli/dispatch.hpp"

namespace cli::mcp {

// Exit status 0 when the input ended; a read or write failure, or an
// endpoint that cannot be resolved, is the command's error (status 1).
DispatchResult run_command(ipc::Lang lang);

}  // namespace cli::mcp
