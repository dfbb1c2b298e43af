// Carries out the one parsed subcommand.
#pragma once

#include <expected>
#include <functional>
#include <string>

#include "cli/cli_record.hpp"
#include "cli/ipc/language.hpp"

namespace cli {

struct DispatchFailure {
  int status = 1;
  std::string message;
};

using DispatchResult = std::expected<int, DispatchFailure>;

// The process language travels with the record: it is decided once, before
// the definition is built.
DispatchResult dispatch(const Cli& cli, ipc::Lang lang);

using Dispatcher = std::function<DispatchResult(const Cli&, ipc::Lang)>;

}  // namespace cli
