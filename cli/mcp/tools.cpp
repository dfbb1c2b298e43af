#include "cli/mcp/tools.hpp"

#include <string>

#include "cli/l10n/texts.hpp"
#include "cli/mcp/catalogue.hpp"
#include "cli/mcp/tool_call.hpp"
#include "cli/project_file.hpp"

namespace cli::mcp {

namespace json = base::json;

namespace {

class VaultToolBox final : public ToolBox {
 public:
  VaultToolBox(ipc::ClientContext& context, ToolEnvironment environment)
      : context_(context), environment_(std::move(environment)) {}

  json::Array tool_catalogue() override { return mcp::tool_catalogue(context_.lang()); }

  json::Value call_tool(std::string_view endpoint, const json::Value& params) override {
    const json::Value* name_value = params.is_object() ? params.find("name") : nullptr;
    const base::SecretString* name_text = name_value ? name_value->if_string() : nullptr;
    const std::string name(name_text ? name_text->view() : std::string_view());
    const json::Value* given = params.is_object() ? params.find("arguments") : nullptr;
    const json::Value args = given ? *given : json::Value(json::Object());

    context_.set_request_text(request_description(name, args, context_.lang()));
    ToolSteps steps = vault_tool_steps(name);
    if (steps == nullptr) steps = project_tool_steps(name);
    if (steps == nullptr) {
      return error_result(l10n::texts(context_.lang()).mcp_unknown_tool(name));
    }
    const ToolCall call{context_, endpoint, args, environment_};
    Outcome outcome = steps(call);
    if (outcome) return ok_result(std::move(*outcome));
    if (!outcome.error().from_core) return error_result(outcome.error().failure.text);
    return failure_result(context_, outcome.error().failure, args);
  }

 private:
  ipc::ClientContext& context_;
  ToolEnvironment environment_;
};

}  // namespace

ToolEnvironment process_tool_environment() {
  return ToolEnvironment([] { return find_project_file(); }, [] { return mcp::cli_invocation(); });
}

std::unique_ptr<ToolBox> make_tool_box(ipc::ClientContext& context, ToolEnvironment environment) {
  return std::make_unique<VaultToolBox>(context, std::move(environment));
}

json::Array list_tools(ToolBox& tools) {
  json::Array listed = tools.tool_catalogue();
  for (json::Value& tool : listed) {
    json::Object* object = tool.if_object();
    if (object == nullptr) continue;
    const json::Value* annotations = object->find("annotations");
    const json::Value* title = annotations ? annotations->find("title") : nullptr;
    if (title != nullptr) object->insert_or_assign("title", *title);
  }
  return listed;
}

}  // namespace cli::mcp
