#include "cli/dispatch.hpp"

#include <fmt/format.h>

#include "cli/mcp/command.hpp"

namespace cli {

// The commands themselves are not part of this build yet: every subcommand
// parses, then fails with one clear line.
DispatchResult dispatch(const Cli& cli, ipc::Lang lang) {
  if (std::holds_alternative<cmd::Mcp>(cli.command)) return mcp::run_command(lang);
  return std::unexpected(DispatchFailure{
      1, lang == ipc::Lang::zh ? "这个版本还不能执行命令" : "commands are not available in this build"});
}

}  // namespace cli
