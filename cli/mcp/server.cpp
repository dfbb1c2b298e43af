#include "cli/mcp/server.hpp"

#include <poll.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "cli/ipc/transport.hpp"
#include "cli/mcp/client_name.hpp"
#include "cli/mcp/input_check.hpp"
#include "cli/mcp/instructions.hpp"
#include "cli/mcp/line_io.hpp"
#include "cli/mcp/protocol.hpp"
#include "cli/mcp/results.hpp"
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

  // Lines are read on a thread of their own, so that a notification that
  // cancels the tool call now waiting, or the end of the input (the client
  // went away), ends that call's wait at once.
  Outcome run() {
    std::thread reading(read_lines, shared_, streams_.input, streams_.output);
    Outcome outcome = answer_lines();
    if (!outcome) {
      // Not read to its end: the reader, which holds only the shared state,
      // is left to the end of the input or of the process.
      reading.detach();
      return outcome;
    }
    reading.join();
    return outcome;
  }

 private:
  using ReadLine = std::expected<std::optional<InputLine>, std::string>;

  // What the reading thread and the answering one share, under `mutex`.
  struct Shared {
    static constexpr std::size_t cancelled_kept = 64;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<ReadLine> lines;
    std::optional<std::string> waiting_call;  // the id (as JSON) of the tool call now waiting
    bool waiting_cancelled = false;           // that call was cancelled
    std::deque<std::string> cancelled_early;  // ids cancelled before their call began

    void interrupt_waiting_call() {
      waiting_cancelled = true;
      ipc::interrupt_exchange();
    }
  };

  // Whether nobody reads our output any more (a pipe's reader closed it).
  static bool output_gone(int output) {
    pollfd watched{output, 0, 0};
    return ::poll(&watched, 1, 0) == 1 && (watched.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
  }

  static void read_lines(const std::shared_ptr<Shared>& shared, int input, int output) {
    LineReader reader(input);
    for (;;) {
      ReadLine line = reader.next_line();
      const bool last = !line || !*line;
      if (!last && !(*line)->too_long) note_cancellation(*shared, (*line)->text.view());
      std::lock_guard hold(shared->mutex);
      shared->lines.push_back(std::move(line));
      shared->changed.notify_all();
      if (last) break;
    }
    watch_output_after_input(*shared, output);
  }

  // A client that only ended its input still reads the answer; one that
  // went away altogether waits for nothing. Going away, it may close its
  // input before its output, so while a call waits (or one read before the
  // end may yet begin) the output is watched for that hang-up.
  static void watch_output_after_input(Shared& shared, int output) {
    for (;;) {
      {
        std::lock_guard hold(shared.mutex);
        if (!shared.waiting_call && shared.lines.empty()) return;
        if (shared.waiting_call && output_gone(output)) return shared.interrupt_waiting_call();
      }
      pollfd watched{output, 0, 0};
      ::poll(&watched, 1, 100);
    }
  }

  // On the reading thread: a cancellation of the call now waiting ends its
  // wait; one of a call not yet begun is kept for it.
  static void note_cancellation(Shared& shared, std::string_view line) {
    auto parsed = json::parse_value(trim_white_space(line));
    if (!parsed || !parsed->is_object() || parsed->find("id") != nullptr) return;
    if (string_or_empty(parsed->find("method")) != "notifications/cancelled") return;
    const json::Value* params = parsed->find("params");
    const json::Value* id = params ? params->find("requestId") : nullptr;
    if (id == nullptr || !(id->is_string() || id->is_number())) return;
    std::string key(json::write_value(*id).view());
    std::lock_guard hold(shared.mutex);
    if (shared.waiting_call == key) return shared.interrupt_waiting_call();
    if (shared.cancelled_early.size() >= Shared::cancelled_kept) shared.cancelled_early.pop_front();
    shared.cancelled_early.push_back(std::move(key));
  }

  Outcome answer_lines() {
    for (;;) {
      ReadLine line = next_read_line();
      if (!line) return std::unexpected(read_failure(line.error(), context_.lang()));
      if (!*line) return {};
      if ((*line)->too_long) {
        if (auto written = write(invalid_request(nullptr, "request too large")); !written) return written;
        continue;
      }
      if (auto handled = handle_line((*line)->text.view()); !handled) return handled;
      context_.reap_openers();
    }
  }

  ReadLine next_read_line() {
    std::unique_lock hold(shared_->mutex);
    shared_->changed.wait(hold, [this] { return !shared_->lines.empty(); });
    ReadLine line = std::move(shared_->lines.front());
    shared_->lines.pop_front();
    return line;
  }

  // The tool call with this id begins its wait; false when it was
  // cancelled before it began.
  bool begin_call(const std::string& key) {
    std::lock_guard hold(shared_->mutex);
    auto& early = shared_->cancelled_early;
    if (const auto found = std::find(early.begin(), early.end(), key); found != early.end()) {
      early.erase(found);
      return false;
    }
    ipc::allow_exchanges();
    shared_->waiting_cancelled = false;
    shared_->waiting_call = key;
    return true;
  }

  // The call's wait is over; true when it was cancelled meanwhile (its
  // answer is then never sent).
  bool end_call() {
    std::lock_guard hold(shared_->mutex);
    shared_->waiting_call.reset();
    ipc::allow_exchanges();
    return std::exchange(shared_->waiting_cancelled, false);
  }

  Outcome write(const json::Value& message) {
    if (batch_) {
      batch_->push_back(message);
      return {};
    }
    return write_message(streams_.output, message, context_.lang());
  }

  static json::Value invalid_request(json::Value id, std::string_view message) {
    return error_response(std::move(id), error_code::invalid_request, message);
  }

  Outcome handle_line(std::string_view line) {
    const std::string_view text = trim_white_space(line);
    if (text.empty()) return {};
    auto parsed = json::parse_value(text);
    if (!parsed) return write(error_response(nullptr, error_code::parse_error, "parse error"));
    if (const json::Array* batch = parsed->if_array()) return handle_batch(*batch);
    return handle_message(*parsed);
  }

  // Batches exist only in the one MCP version that had them: 2024-11-05
  // never allowed them and 2025-06-18 removed them again. A client of
  // 2025-03-26 gets the array of replies JSON-RPC prescribes; any other
  // client gets one invalid-request error, so that it never waits for an
  // answer that will not come.
  Outcome handle_batch(const json::Array& batch) {
    if (batch.empty() || negotiated_ != "2025-03-26")
      return write(invalid_request(nullptr, batch.empty() ? "empty batch" : "batches are not supported"));
    std::vector<json::Value> replies;
    batch_ = &replies;
    for (const json::Value& message : batch) {
      if (auto handled = handle_message(message); !handled) {
        batch_ = nullptr;
        return handled;
      }
    }
    batch_ = nullptr;
    if (replies.empty()) return {};  // notifications only
    json::Value array(json::Array(std::move(replies)));
    if (auto written = write(array); !written) return written;
    wipe_value(array);
    return {};
  }

  Outcome handle_message(const json::Value& value) {
    const json::Object* rpc = value.if_object();
    if (rpc == nullptr || rpc->empty()) return write(invalid_request(nullptr, "invalid request"));
    // Only an absent "id" makes a notification: MCP forbids a null id, so
    // a null one is an invalid request, answered like any other.
    const json::Value* id = rpc->find("id");
    const bool id_usable = id == nullptr || id->is_string() || id->is_number();
    const json::Value& reply_id = id && id_usable ? *id : null_value;
    if (!id_usable) return write(invalid_request(nullptr, "invalid request: id must be a string or a number"));
    const json::Value* version = rpc->find("jsonrpc");
    if (version == nullptr || string_or_empty(version) != "2.0")
      return write(invalid_request(reply_id, "invalid request: jsonrpc must be \"2.0\""));
    const json::Value* method_value = rpc->find("method");
    if (method_value == nullptr || !method_value->is_string()) {
      // A client's answer to a request of ours: this server sends none, and
      // an answer is never answered.
      if (rpc->contains("result") || rpc->contains("error")) return {};
      return write(invalid_request(reply_id, "invalid request: method must be a string"));
    }
    const json::Value* params = rpc->find("params");
    const std::string_view method = string_or_empty(method_value);
    if (id == nullptr) {
      if (method == "notifications/cancelled") cancel(value);
      return {};
    }
    if (params && !params->is_object() && !params->is_array())
      return write(error_response(*id, error_code::invalid_params, "params must be an object"));
    const Request request{*id, method, params ? *params : null_value, nullptr, std::nullopt};
    return answer(request);
  }

  Outcome answer(Request request) {
    request.meta = meta_of(request.params);
    request.version = version_of(request.meta);
    if (request.meta) offer_client_info(context_, request.meta->find(meta_client_info));
    // A tool call may wait long (for the user's answer); a cancelled one is
    // never answered.
    const bool tool_call = request.method == "tools/call";
    const std::string key = tool_call ? std::string(json::write_value(request.id).view()) : std::string();
    if (tool_call && !begin_call(key)) return {};
    Reply reply = dispatch(request);
    if (tool_call && end_call()) {
      if (reply && *reply) wipe_value(**reply);
      return {};
    }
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
    if (method == "tools/call") return call_tool(request, false);
    if (method == "server/discover") return success_response(request.id, finished_discovery());
    return method_not_found(request.id, method);
  }

  // Arguments are held to the tool's own input schema. From 2025-11-25 on
  // (and for stateless requests) a misfit is a tool error the assistant can
  // read and correct; the versions before it call it invalid params.
  json::Value call_tool(const Request& request, bool stateless) {
    const json::Value* name = request.params.find("name");
    if (!request.params.is_object() || name == nullptr || !name->is_string())
      return error_response(request.id, error_code::invalid_params, "invalid params: name must be a string");
    if (auto wrong = misfit_arguments(request.params, string_or_empty(name))) {
      const bool as_tool_error = stateless || negotiated_ == latest_version;
      if (!as_tool_error) return error_response(request.id, error_code::invalid_params, "invalid params: " + *wrong);
      json::Value result = error_result(*wrong);
      if (stateless) finish_stateless_result(result);
      return success_response(request.id, std::move(result));
    }
    json::Value result = tools_.call_tool(endpoint_, request.params);
    if (stateless) finish_stateless_result(result);
    return success_response(request.id, std::move(result));
  }

  std::optional<std::string> misfit_arguments(const json::Value& params, std::string_view name) {
    const json::Array catalogue = tools_.tool_catalogue();
    for (const json::Value& tool : catalogue) {
      if (string_or_empty(tool.find("name")) != name) continue;
      const json::Value* schema = tool.find("inputSchema");
      if (schema == nullptr) return std::nullopt;
      const json::Value* given = params.find("arguments");
      return check_arguments(*schema, given ? *given : json::Value(json::Object()), context_.lang());
    }
    return std::nullopt;  // an unknown tool is the dispatcher's to answer
  }

  json::Value initialize(const Request& request) {
    legacy_ = true;
    offer_client_info(context_, request.params.find("clientInfo"));
    json::Object result;
    result.insert_or_assign("capabilities", server_capabilities());
    result.insert_or_assign("instructions", server_instructions(context_.lang()));
    negotiated_ = negotiate_version(request.params);
    result.insert_or_assign("protocolVersion", negotiated_);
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
    if (method == "tools/call") return call_tool(request, true);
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

  void cancel(const json::Value& notification) {
    const json::Value* params = notification.find("params");
    const json::Value* id = params ? params->find("requestId") : nullptr;
    if (id) subscriptions_.remove(*id);
  }

  ipc::ClientContext& context_;
  ToolBox& tools_;
  const std::string endpoint_;
  const ServerStreams streams_;
  bool legacy_ = false;
  // The version "initialize" settled on; the latest one until then.
  std::string_view negotiated_ = latest_version;
  // Where replies go while a batch is answered, else null.
  std::vector<json::Value>* batch_ = nullptr;
  Subscriptions subscriptions_;
  const std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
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
