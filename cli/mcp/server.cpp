#include "cli/mcp/server.hpp"

#include <optional>
#include <string_view>
#include <utility>

#include "cli/mcp/client_name.hpp"
#include "cli/mcp/instructions.hpp"
#include "cli/mcp/line_io.hpp"
#include "cli/mcp/protocol.hpp"
#include "cli/mcp/stateless.hpp"
#include "cli/mcp/text.hpp"
#include "platform/ipc_endpoint.hpp"

namespace cli::mcp {

namespace json = base::json;

namespace {

using Outcome = std::expected<void, std::string>;
// The response to write, none for a request answered otherwise.
using Reply = std::expected<std::optional<json::Value>, std::string>;

const json::Value null_value;

struct Request {
  const json::Value& id;
  std::string_view method;
  const json::Value& params;
  const json::Object* meta;  // "params"."_meta" when both are objects
  std::optional<std::string_view> version;
};

std::string_view string_or_empty(const json::Value* value) {
  const base::SecretString* text = value ? value->if_string() : nullptr;
  return text ? text->view() : std::string_view();
}

const json::Object* meta_of(const json::Value& params) {
  const json::Value* meta = params.find("_meta");
  return meta ? meta->if_object() : nullptr;
}

std::optional<std::string_view> version_of(const json::Object* meta) {
  const json::Value* version = meta ? meta->find(meta_protocol_version) : nullptr;
  const base::SecretString* text = version ? version->if_string() : nullptr;
  if (text == nullptr) return std::nullopt;
  return text->view();
}

class Server {
 public:
  Server(ipc::ClientContext& context, ToolBox& tools, std::string endpoint, ServerStreams streams)
      : context_(context), tools_(tools), endpoint_(std::move(endpoint)), streams_(streams) {}

  Outcome announce(const HandOver& hand_over) {
    legacy_ = hand_over.legacy;
    subscriptions_ = Subscriptions(hand_over.subs);
    for (const json::Value& message : hand_over_notifications(hand_over))
      if (auto written = write(message); !written) return written;
    return {};
  }

  Outcome run() {
    LineReader reader(streams_.input);
    for (;;) {
      auto line = reader.next_line();
      if (!line) return std::unexpected(read_failure(line.error(), context_.lang()));
      if (!*line) return {};
      if (auto handled = handle_line(line->value().view()); !handled) return handled;
      context_.reap_openers();
    }
  }

 private:
  Outcome write(const json::Value& message) { return write_message(streams_.output, message, context_.lang()); }

  Outcome handle_line(std::string_view line) {
    const std::string_view text = trim_white_space(line);
    if (text.empty()) return {};
    auto parsed = json::parse_value(text);
    if (!parsed) return write(error_response(nullptr, error_code::parse_error, "parse error"));
    const json::Object* message = parsed->if_object();
    if (message == nullptr || message->empty()) return {};  // batches get no answer
    const json::Value* id = message->find("id");
    const json::Value* params = message->find("params");
    const std::string_view method = string_or_empty(message->find("method"));
    if (id == nullptr || id->is_null()) {
      if (method == "notifications/cancelled") cancel(*parsed);
      return {};
    }
    const Request request{*id, method, params ? *params : null_value, nullptr, std::nullopt};
    return answer(request);
  }

  Outcome answer(Request request) {
    request.meta = meta_of(request.params);
    request.version = version_of(request.meta);
    if (request.meta) offer_client_info(context_, request.meta->find(meta_client_info));
    Reply reply = dispatch(request);
    if (!reply) return std::unexpected(std::move(reply.error()));
    if (!*reply) return {};
    json::Value& response = **reply;
    if (auto written = write(response); !written) return written;
    wipe_value(response);
    return {};
  }

  Reply dispatch(const Request& request) {
    const std::string_view method = request.method;
    if (method == "initialize") return initialize(request);
    if (request.version) return stateless(request);
    if (method == "ping") return success_response(request.id, json::Object());
    if (method == "tools/list") return success_response(request.id, legacy_tools());
    if (method == "tools/call") return success_response(request.id, tools_.call_tool(endpoint_, request.params));
    if (method == "server/discover") return success_response(request.id, finished_discovery());
    return method_not_found(request.id, method);
  }

  json::Value initialize(const Request& request) {
    legacy_ = true;
    offer_client_info(context_, request.params.find("clientInfo"));
    json::Object result;
    result.insert_or_assign("capabilities", server_capabilities());
    result.insert_or_assign("instructions", server_instructions(context_.lang()));
    result.insert_or_assign("protocolVersion", negotiate_version(request.params));
    result.insert_or_assign("serverInfo", server_info());
    return success_response(request.id, std::move(result));
  }

  json::Value legacy_tools() {
    json::Object result;
    result.insert_or_assign("tools", list_tools(tools_));
    return result;
  }

  json::Value finished_discovery() {
    json::Value result = discover_result(server_instructions(context_.lang()));
    finish_stateless_result(result);
    return result;
  }

  Reply stateless(const Request& request) {
    if (*request.version != stateless_version) return unsupported_version(request);
    if (!request.meta->contains(meta_client_capabilities)) {
      std::string message = "missing required _meta field: ";
      message.append(meta_client_capabilities);
      return error_response(request.id, error_code::invalid_params, message);
    }
    const std::string_view method = request.method;
    if (method == "server/discover") return success_response(request.id, finished_discovery());
    if (method == "tools/list") return finished(request, stateless_tools_result(list_tools(tools_)));
    if (method == "tools/call") return finished(request, tools_.call_tool(endpoint_, request.params));
    if (method == "subscriptions/listen") return listen(request);
    return method_not_found(request.id, method);
  }

  static json::Value finished(const Request& request, json::Value result) {
    finish_stateless_result(result);
    return success_response(request.id, std::move(result));
  }

  static json::Value unsupported_version(const Request& request) {
    json::Object data;
    data.insert_or_assign("requested", *request.version);
    data.insert_or_assign("supported", json::Array{json::Value(stateless_version)});
    return error_response(request.id, error_code::unsupported_version, "Unsupported protocol version",
                          json::Value(std::move(data)));
  }

  Reply listen(const Request& request) {
    const json::Value* notifications = request.params.find("notifications");
    const json::Value* wanted = notifications ? notifications->find("toolsListChanged") : nullptr;
    json::Object accepted;
    if (wanted && wanted->if_bool() && *wanted->if_bool()) {
      accepted.insert_or_assign("toolsListChanged", true);
      subscriptions_.add(request.id);
    }
    if (auto written = write(subscription_acknowledgement(request.id, std::move(accepted))); !written)
      return std::unexpected(std::move(written.error()));
    return std::nullopt;
  }

  void cancel(const json::Value& message) {
    const json::Value* params = message.find("params");
    const json::Value* id = params ? params->find("requestId") : nullptr;
    if (id) subscriptions_.remove(*id);
  }

  ipc::ClientContext& context_;
  ToolBox& tools_;
  const std::string endpoint_;
  const ServerStreams streams_;
  bool legacy_ = false;
  Subscriptions subscriptions_;
};

}  // namespace

std::expected<void, std::string> serve(ipc::ClientContext& context, ToolBox& tools, ServerStreams streams) {
  auto endpoint = platform::ipc_endpoint::current_endpoint();
  if (!endpoint) return std::unexpected(endpoint.error().display());
  offer_environment_name(context);
  Server server(context, tools, endpoint->socket.string(), streams);
  if (std::optional<HandOver> hand_over = take_hand_over()) {
    if (auto announced = server.announce(*hand_over); !announced) return announced;
  }
  return server.run();
}

std::expected<void, std::string> serve_process(ipc::Lang lang, ToolEnvironment environment) {
  ipc::ClientContext context(lang);
  const std::unique_ptr<ToolBox> tools = make_tool_box(context, std::move(environment));
  return serve(context, *tools, ServerStreams{});
}

}  // namespace cli::mcp
