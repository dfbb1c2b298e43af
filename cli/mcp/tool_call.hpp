// What one tool's steps see of a call, and how their outcome is told to the
// dispatcher: an output, a text of the desktop program (mapped there), or a
// refusal worded here (passed on as it is).
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/json/value.hpp"
#include "cli/ipc/client_context.hpp"
#include "cli/ipc/failure.hpp"
#include "cli/ipc/identity.hpp"
#include "cli/ipc/wait.hpp"
#include "cli/l10n/texts.hpp"
#include "cli/mcp/results.hpp"
#include "cli/mcp/tools.hpp"

namespace cli::mcp {

struct CallFailure {
  ipc::Failure failure;
  bool from_core = true;  // false: worded here, shown unchanged
};

using Outcome = std::expected<ToolOutput, CallFailure>;

inline Outcome refused(std::string message) {
  return std::unexpected(CallFailure{ipc::Failure{ipc::FailureKind::exchange, std::move(message)}, false});
}

struct ToolCall {
  ipc::ClientContext& context;
  std::string_view endpoint;
  const base::json::Value& args;
  const ToolEnvironment& environment;

  ipc::Lang lang() const noexcept { return context.lang(); }
  std::string_view pick(std::string_view en, std::string_view zh) const { return lang() == ipc::Lang::zh ? zh : en; }
  const l10n::CliLocalizations& texts() const noexcept { return l10n::texts(lang()); }

  // Sends as "mcp", waiting out a locked vault or a pending approval, and
  // shapes the reply; `shape` gives a ToolOutput or an expected one.
  template <class R, class Shape>
  Outcome exchange(const ipc::CliRequest& request, Shape shape) const {
    std::expected<R, ipc::Failure> reply = ipc::call_app<R>(context, endpoint, request, ipc::source_mcp);
    if (!reply) return std::unexpected(CallFailure{std::move(reply.error()), true});
    if constexpr (std::is_same_v<std::invoke_result_t<Shape, const R&>, ToolOutput>) {
      return shape(*reply);
    } else {
      auto shaped = shape(*reply);
      if (!shaped) return refused(std::move(shaped.error()));
      return std::move(*shaped);
    }
  }
};

// The steps of one tool, by name; nullptr for a name that is none of the 20.
using ToolSteps = Outcome (*)(const ToolCall&);
// One row of a tool table: a tool's name and its steps.
struct NamedSteps {
  std::string_view name;
  ToolSteps steps;
};
ToolSteps vault_tool_steps(std::string_view name);
ToolSteps project_tool_steps(std::string_view name);

// The text shown in the unlock panel for a call; absent for vault_status,
// password_generate and unknown names.
std::optional<std::string> request_description(std::string_view name, const base::json::Value& args, ipc::Lang lang);

// The result of a failure of the desktop program or the IPC client, by its kind.
base::json::Value failure_result(ipc::ClientContext& context, const ipc::Failure& failure,
                                 const base::json::Value& args);

}  // namespace cli::mcp
