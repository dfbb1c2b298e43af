#include "cli/mcp/tools.hpp"

#include <string>

namespace cli::mcp {

namespace json = base::json;

namespace {

// No tool is built in yet: the catalogue is empty and every name unknown.
class EmptyToolBox final : public ToolBox {
 public:
  explicit EmptyToolBox(ipc::ClientContext& context) : context_(context) {}

  json::Array tool_catalogue() override { return {}; }

  json::Value call_tool(std::string_view, const json::Value& params) override {
    // An unknown tool leaves no request description for a later wake.
    context_.set_request_text(std::nullopt);
    const json::Value* name = params.find("name");
    const base::SecretString* text = name ? name->if_string() : nullptr;
    const std::string_view shown = text ? text->view() : std::string_view();
    std::string message = context_.lang() == ipc::Lang::zh ? "没有这个工具:" : "unknown tool: ";
    message.append(shown);
    json::Object item;
    item.insert_or_assign("text", std::string_view(message));
    item.insert_or_assign("type", "text");
    json::Object result;
    result.insert_or_assign("content", json::Array{json::Value(std::move(item))});
    result.insert_or_assign("isError", true);
    return result;
  }

 private:
  ipc::ClientContext& context_;
};

}  // namespace

std::unique_ptr<ToolBox> make_tool_box(ipc::ClientContext& context) { return std::make_unique<EmptyToolBox>(context); }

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
