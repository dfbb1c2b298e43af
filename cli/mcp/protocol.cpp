#include "cli/mcp/protocol.hpp"

#include <array>
#include <string>

namespace cli::mcp {

namespace json = base::json;

json::Value success_response(json::Value id, json::Value result) {
  json::Object response;
  response.insert_or_assign("id", std::move(id));
  response.insert_or_assign("jsonrpc", "2.0");
  response.insert_or_assign("result", std::move(result));
  return response;
}

json::Value error_response(json::Value id, std::int32_t code, std::string_view message,
                           std::optional<json::Value> data) {
  json::Object error;
  error.insert_or_assign("code", code);
  if (data) error.insert_or_assign("data", std::move(*data));
  error.insert_or_assign("message", message);
  json::Object response;
  response.insert_or_assign("error", std::move(error));
  response.insert_or_assign("id", std::move(id));
  response.insert_or_assign("jsonrpc", "2.0");
  return response;
}

json::Value method_not_found(json::Value id, std::string_view method) {
  std::string message = "method not found: ";
  message.append(method);
  return error_response(std::move(id), error_code::method_not_found, message);
}

json::Value server_info() {
  json::Object info;
  info.insert_or_assign("name", server_name);
  info.insert_or_assign("version", server_version);
  return info;
}

json::Value server_capabilities() {
  json::Object capabilities;
  capabilities.insert_or_assign("tools", json::Object());
  return capabilities;
}

std::string_view negotiate_version(const json::Value& params) {
  static constexpr std::array<std::string_view, 4> spoken = {"2025-11-25", "2025-06-18", "2025-03-26", "2024-11-05"};
  const json::Value* asked = params.find("protocolVersion");
  const base::SecretString* text = asked ? asked->if_string() : nullptr;
  if (text == nullptr) return latest_version;
  for (const std::string_view version : spoken)
    if (text->view() == version) return version;
  return latest_version;
}

void wipe_value(json::Value& value) noexcept { json::wipe_strings(value); }

}  // namespace cli::mcp
