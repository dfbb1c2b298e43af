// What the server offers as tools: the catalogue for "tools/list" and the
// dispatcher for "tools/call". The loop knows nothing of the tools
// themselves; it only asks this interface.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/json/value.hpp"
#include "cli/ipc/client_context.hpp"

namespace cli::mcp {

class ToolBox {
 public:
  virtual ~ToolBox() = default;
  // The tool objects in the process language, built afresh on every call.
  virtual base::json::Array tool_catalogue() = 0;
  // The result object of one call; a failure is a tool result with
  // "isError" true, never an error of the protocol.
  virtual base::json::Value call_tool(std::string_view endpoint, const base::json::Value& params) = 0;
};

// What the tools read of their surroundings besides the pipe. Both are
// required: vault_status reports them.
struct ToolEnvironment {
  ToolEnvironment(std::function<std::optional<std::string>()> project, std::function<std::string()> invocation)
      : current_project(std::move(project)), cli_invocation(std::move(invocation)) {}
  // The project named by the nearest project file of the working directory.
  std::function<std::optional<std::string>()> current_project;
  // The `cli` text of vault_status.
  std::function<std::string()> cli_invocation;
};

// The running program's surroundings: the project file found from the
// working directory and the invocation of this program.
ToolEnvironment process_tool_environment();

// The tools of this build, speaking to the desktop program through `context`.
std::unique_ptr<ToolBox> make_tool_box(ipc::ClientContext& context, ToolEnvironment environment);

// The "tools/list" array: the catalogue, each tool given a top-level
// "title" copied from its "annotations"."title" where that is present.
base::json::Array list_tools(ToolBox& tools);

}  // namespace cli::mcp
