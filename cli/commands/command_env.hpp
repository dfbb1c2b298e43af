// What every command gets from the dispatcher: the client context of the
// process, the endpoint label and the `--json` switch; and the small output
// helpers the commands share.
#pragma once

#include <string>
#include <string_view>

#include "cli/dispatch.hpp"
#include "cli/ipc/client_context.hpp"
#include "cli/l10n/texts.hpp"

namespace cli {

struct CommandEnv {
  ipc::ClientContext& client;
  std::string endpoint;
  bool json = false;

  ipc::Lang lang() const noexcept { return client.lang(); }
  bool zh() const noexcept { return client.lang() == ipc::Lang::zh; }
  const l10n::CliLocalizations& texts() const noexcept { return l10n::texts(lang()); }
};

inline DispatchResult command_failure(std::string message, int status = 1) {
  return std::unexpected(DispatchFailure{status, std::move(message)});
}

// Results to standard output, notes to standard error; both flushed at once
// so that the order of the two streams stays the order of the writes.
void write_stdout(std::string_view text);
void write_stderr(std::string_view text);

}  // namespace cli
