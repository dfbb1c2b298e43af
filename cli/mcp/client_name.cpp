#include "cli/mcp/client_name.hpp"

#include <stdlib.h>

#include "base/utf8.hpp"
#include "cli/mcp/text.hpp"

namespace cli::mcp {

void offer_environment_name(ipc::ClientContext& context) {
  const char* value = ::getenv("ORBALEN_MCP_CLIENT_NAME");
  if (value == nullptr) return;
  const std::string_view name(value);
  if (!base::is_valid_utf8(name) || trim_white_space(name).empty()) return;
  context.set_caller_name(name);
}

void offer_client_info(ipc::ClientContext& context, const base::json::Value* client_info) {
  const base::json::Value* name = client_info ? client_info->find("name") : nullptr;
  const base::SecretString* text = name ? name->if_string() : nullptr;
  if (text == nullptr) return;
  const std::string_view trimmed = trim_white_space(text->view());
  if (!trimmed.empty()) context.set_caller_name(first_scalars(trimmed, client_name_scalars));
}

}  // namespace cli::mcp
