#include "cli/mcp/command.hpp"

#include "cli/mcp/server.hpp"

namespace cli::mcp {

DispatchResult run_command(ipc::Lang lang) {
  auto served = serve_process(lang, process_tool_environment());
  if (!served) return std::unexpected(DispatchFailure{1, std::move(served.error())});
  return 0;
}

}  // namespace cli::mcp
