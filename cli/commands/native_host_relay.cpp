#include "cli/commands/native_host_relay.hpp"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <expected>

#include <fmt/format.h>

#include "cli/ipc/transport.hpp"
#include "cli/l10n/texts.hpp"
#include "pipe_records/browser_requests.hpp"
#include "platform/frame_io.hpp"
#include "platform/ipc_endpoint.hpp"

namespace cli::native_relay {

namespace json = base::json;
namespace frames = platform::frame_io;

namespace {

constexpr std::array<std::string_view, 5> dropped_keys = {"req_id", "_peer", "client", "term", "project"};

std::string envelope_id(const json::Value* req_id) {
  if (req_id == nullptr) return "anon";
  return "ext-" + std::string(json::write_value(*req_id).view());
}

}  // namespace

base::SecretString relay_envelope(const json::Value& message, const std::optional<base::SecretString>& token,
                                  ipc::Lang lang) {
  const json::Object* incoming = message.if_object();
  json::Object envelope = incoming != nullptr ? *incoming : json::Object{};
  for (const auto key : dropped_keys) envelope.erase(key);
  envelope.insert_or_assign("id",
                            json::Value(std::string_view(envelope_id(incoming ? incoming->find("req_id") : nullptr))));
  envelope.insert_or_assign("token", token ? json::Value(*token) : json::Value(nullptr));
  envelope.insert_or_assign("lang", json::Value(ipc::lang_code(lang)));
  return json::write_value(json::Value(std::move(envelope)));
}

std::string relay_error_reply(std::string_view message, std::string_view stage, const json::Value* req_id) {
  std::string reply = "{\"ok\":false,\"error\":";
  reply.append(json::write_value(json::Value(message)).view());
  reply.append(",\"kind\":");
  reply.append(json::write_value(json::Value(stage)).view());
  if (req_id != nullptr) {
    reply.append(",\"req_id\":");
    reply.append(json::write_value(*req_id).view());
  }
  reply.push_back('}');
  return reply;
}

base::SecretString relay_reply(std::string_view reply, const json::Value* req_id) {
  auto parsed = json::parse_value(reply);
  if (!parsed) return base::SecretString(reply);
  if (auto* object = parsed->if_object(); object != nullptr && req_id != nullptr)
    object->insert_or_assign("req_id", *req_id);
  return json::write_value(*parsed);
}

namespace {

// One request on its own connection; the error is the "socket" message.
std::expected<base::SecretString, std::string> exchange(const json::Value& message, ipc::Lang lang) {
  const std::string label = ipc::endpoint_label();
  auto fd = ipc::connect_app();
  if (!fd) return std::unexpected(l10n::texts(lang).relay_connect_failed(label, fd.error()));
  std::optional<base::SecretString> token;
  if (auto path = platform::ipc_endpoint::token_path()) {
    if (auto checked = platform::ipc_endpoint::check_private_file(*path); !checked)
      return std::unexpected(l10n::texts(lang).relay_connect_failed(label, checked.error().display()));
    token = platform::ipc_endpoint::read_token(*path);
  }
  const base::SecretString envelope = relay_envelope(message, token, lang);
  if (envelope.size() > frames::max_frame_bytes)
    return std::unexpected(l10n::texts(lang).relay_request_too_large(static_cast<std::int64_t>(envelope.size())));
  if (!frames::write_frame(fd->get(), envelope.view())) return std::unexpected(std::string(std::strerror(errno)));
  auto reply = frames::read_frame(fd->get());
  const auto read_failed = [&](std::string_view why) { return l10n::texts(lang).reply_unreadable(why); };
  if (auto* body = std::get_if<base::SecretString>(&reply)) return std::move(*body);
  if (std::holds_alternative<frames::FrameEnded>(reply))
    return std::unexpected(read_failed("the connection closed before the reply"));
  if (auto* large = std::get_if<frames::FrameTooLarge>(&reply))
    return std::unexpected(l10n::texts(lang).reply_too_large(static_cast<std::int64_t>(large->length)));
  return std::unexpected(read_failed(std::get<frames::FrameFailed>(reply).text));
}

// The browser's request types only: the token is not lent to others.
bool may_relay(const json::Value& message) {
  const json::Object* object = message.if_object();
  if (object == nullptr) return true;  // no request at all; the server refuses it
  const json::Value* type = object->find("type");
  return type != nullptr && type->if_string() != nullptr &&
         pipe_records::is_browser_request_type(type->if_string()->view());
}

base::SecretString answer(const json::Value& message, ipc::Lang lang) {
  const json::Object* object = message.if_object();
  const json::Value* req_id = object != nullptr ? object->find("req_id") : nullptr;
  if (!may_relay(message)) return base::SecretString(relay_error_reply("permission_denied", "socket", req_id));
  auto reply = exchange(message, lang);
  if (!reply) return base::SecretString(relay_error_reply(reply.error(), "socket", req_id));
  return relay_reply(reply->view(), req_id);
}

}  // namespace

int run_relay(ipc::Lang lang, int in, int out, int err) {
  constexpr std::string_view started = "[orbalen native-host] parent verify: not macOS\n";
  (void)!::write(err, started.data(), started.size());
  for (;;) {
    auto frame = frames::read_frame(in);
    if (std::holds_alternative<frames::FrameEnded>(frame)) return 0;
    if (auto* large = std::get_if<frames::FrameTooLarge>(&frame)) {
      (void)frames::write_frame(
          out, relay_error_reply(fmt::format("frame too large: {} bytes", large->length), "frame_read", nullptr));
      return 0;
    }
    if (auto* failed = std::get_if<frames::FrameFailed>(&frame)) {
      (void)frames::write_frame(out, relay_error_reply(failed->text, "frame_read", nullptr));
      return 0;
    }
    auto message = json::parse_value(std::get<base::SecretString>(frame).view());
    const base::SecretString output =
        message ? answer(*message, lang)
                : base::SecretString(relay_error_reply(message.error().to_string(), "parse_request", nullptr));
    if (!frames::write_frame(out, output.view())) return 0;
  }
}

DispatchResult run_native_host(ipc::Lang lang) {
  std::signal(SIGPIPE, SIG_IGN);
  return run_relay(lang, STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO);
}

}  // namespace cli::native_relay
