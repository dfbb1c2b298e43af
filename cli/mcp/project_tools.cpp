// The steps of the eight project tools. Names of projects and environments
// go out untouched: the desktop program resolves them.
#include <initializer_list>

#include "cli/mcp/arguments.hpp"
#include "cli/mcp/tool_call.hpp"
#include "cli/mcp/write_results.hpp"

namespace cli::mcp {

namespace json = base::json;

namespace {

Outcome missing(const ToolCall& call, std::initializer_list<std::string_view> names) {
  std::string list;
  for (std::string_view name : names) {
    if (!list.empty()) list.append(call.texts().mcp_argument_separator());
    list.append(name);
  }
  return refused(call.texts().mcp_missing_arguments(list));
}

Outcome project_write(const ToolCall& call, const ipc::CliRequest& request) {
  return call.exchange<ipc::CliWriteReply>(
      request, [&](const ipc::CliWriteReply& r) { return project_write_output(r, call.lang()); });
}

Outcome updated_write(const ToolCall& call, const ipc::CliRequest& request) {
  return call.exchange<ipc::CliWriteReply>(request,
                                           [&](const ipc::CliWriteReply& r) { return updated_output(r, call.lang()); });
}

Outcome project_list(const ToolCall& call) {
  return call.exchange<ipc::ProjectListReply>(ipc::ProjectList{}, project_list_output);
}

Outcome project_get(const ToolCall& call) {
  std::optional<std::string> name = arg_text(call.args, "name");
  std::optional<std::string> stage = arg_text(call.args, "stage");
  if (!name || !stage) return missing(call, {"name", "stage"});
  ipc::ProjectGet request;
  request.name = std::move(*name);
  request.stage = std::move(*stage);
  request.with_values = arg_bool(call.args, "with_values").value_or(false);
  if (const json::Value* keys = arg_member(call.args, "keys"); keys && keys->is_array())
    request.keys = arg_strings(*keys);
  return call.exchange<ipc::ProjectGetReply>(request, project_get_output);
}

Outcome project_set_variable(const ToolCall& call) {
  std::optional<std::string> name = arg_text(call.args, "name");
  std::optional<std::string> key = arg_text(call.args, "key");
  if (!name || !key) return missing(call, {"name", "key"});
  ipc::ProjectSetVar request{std::move(*name),
                             std::move(*key),
                             arg_text(call.args, "stage"),
                             arg_str(call.args, "literal"),
                             arg_text(call.args, "ref_item"),
                             arg_text(call.args, "ref_field"),
                             arg_bool(call.args, "secret"),
                             arg_text(call.args, "description")};
  return project_write(call, request);
}

Outcome project_set_environment(const ToolCall& call) {
  std::optional<std::string> name = arg_text(call.args, "name");
  std::optional<std::string> stage = arg_text(call.args, "stage");
  if (!name || !stage) return missing(call, {"name", "stage"});
  return updated_write(call, ipc::ProjectSetEnv{std::move(*name), std::move(*stage), arg_text(call.args, "base_url")});
}

Outcome project_capture(const ToolCall& call) {
  std::optional<std::string> name = arg_text(call.args, "name");
  std::optional<std::string> stage = arg_text(call.args, "stage");
  std::optional<std::string> title = arg_text(call.args, "title");
  std::optional<std::string> type = arg_text(call.args, "type");
  std::optional<std::string> label = arg_text(call.args, "label");
  if (!name || !stage || !title || !type || !label) {
    return missing(call, {"name", "stage", "title", "type", "label"});
  }
  ipc::ProjectCapture request{std::move(*name),
                              std::move(*stage),
                              std::move(*title),
                              body_json(*type, arg_member(call.args, "body")),
                              std::move(*label),
                              arg_text(call.args, "as_variable"),
                              arg_text(call.args, "ref_field")};
  return project_write(call, request);
}

Outcome project_link_item(const ToolCall& call) {
  std::optional<std::string> name = arg_text(call.args, "name");
  std::optional<std::string> stage = arg_text(call.args, "stage");
  std::optional<std::string> item = arg_item(call.args);
  std::optional<std::string> label = arg_text(call.args, "label");
  if (!name || !stage || !item || !label) return missing(call, {"name", "stage", "item", "label"});
  return project_write(call,
                       ipc::ProjectLink{std::move(*name), std::move(*stage), std::move(*item), std::move(*label)});
}

Outcome project_unlink_item(const ToolCall& call) {
  std::optional<std::string> name = arg_text(call.args, "name");
  std::optional<std::string> stage = arg_text(call.args, "stage");
  std::optional<std::string> item = arg_item(call.args);
  if (!name || !stage || !item) return missing(call, {"name", "stage", "item"});
  return project_write(call, ipc::ProjectUnlink{std::move(*name), std::move(*stage), std::move(*item)});
}

Outcome project_remove_variable(const ToolCall& call) {
  std::optional<std::string> name = arg_text(call.args, "name");
  std::optional<std::string> key = arg_text(call.args, "key");
  if (!name || !key) return missing(call, {"name", "key"});
  return updated_write(call, ipc::ProjectRemoveVar{std::move(*name), std::move(*key), arg_text(call.args, "stage")});
}

constexpr NamedSteps project_tools[] = {
    {"project_list", project_list},
    {"project_get", project_get},
    {"project_set_variable", project_set_variable},
    {"project_set_environment", project_set_environment},
    {"project_capture", project_capture},
    {"project_link_item", project_link_item},
    {"project_unlink_item", project_unlink_item},
    {"project_remove_variable", project_remove_variable},
};

}  // namespace

ToolSteps project_tool_steps(std::string_view name) {
  for (const NamedSteps& tool : project_tools)
    if (tool.name == name) return tool.steps;
  return nullptr;
}

}  // namespace cli::mcp
