#include "cli/dispatch.hpp"

#include <fmt/format.h>

namespace cli {

// The commands themselves are not part of this build yet: every subcommand
// parses, then fails with one clear line.
DispatchResult dispatch(const Cli&, ipc::Lang lang) {
  return std::unexpected(DispatchFailure{
      1, lang == ipc::Lang::zh ? "这个版本还不能执行命令" : "commands are not available in this build"});
}

}  // namespace cli
