/*
 * Handles one message at a time and keeps no state between calls. prepare_for_app parses the text,
 * checks the type, erases the keys that name a caller, sets what the host knows from Launcher and
 * writes the object out again. Refusals and the host's own errors share own_error_reply, so both
 * have one shape.
 */
#include "native_host/browser_message.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "base/json/value.hpp"
#include "pipe_records/browser_requests.hpp"

namespace native_host {

namespace json = base::json;

namespace {

constexpr std::array<std::string_view, 6> caller_keys = {"_peer",   "client",          "term",
                                                         "project", "browser_profile", "browser_headless"};

}  // namespace

bool is_browser_request_type(const json::Value& type) {
  // A type that is not a string, such as the number 3, gives null here and counts as no browser
  // request.
  const auto* name = type.if_string();
  return name != nullptr && pipe_records::is_browser_request_type(name->view());
}

namespace {

std::optional<std::string> id_of(const json::Object& object) {
  const json::Value* id = object.find("id");
  if (id == nullptr || !id->is_string()) return std::nullopt;
  return std::string(id->if_string()->view());
}

}  // namespace

std::optional<std::string> reply_id(std::string_view message) {
  auto parsed = json::parse_value(message);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  return id_of(*parsed->if_object());
}

std::string own_error_reply(const std::optional<std::string>& id, std::string_view code) {
  // Without an id the reply carries null, as in {"id":null,"ok":false,"error":"timeout"}.
  const json::Value id_value = id ? json::Value(std::string_view(*id)) : json::Value(nullptr);
  std::string reply = "{\"id\":";
  reply.append(json::write_value(id_value).view());
  reply.append(",\"ok\":false,\"error\":");
  reply.append(json::write_value(json::Value(code)).view());
  reply.push_back('}');
  return reply;
}

std::variant<Forward, Refuse> prepare_for_app(std::string_view message, const std::optional<base::SecretString>& token,
                                              const Launcher& launcher) {
  auto parsed = json::parse_value(message);
  if (!parsed || !parsed->is_object()) return Forward{base::SecretString(message)};
  json::Object& object = *parsed->if_object();
  const json::Value* type = object.find("type");
  if (type == nullptr || !is_browser_request_type(*type))
    return Refuse{own_error_reply(id_of(object), "permission_denied")};
  // Has to run before the inserts below: a value the launcher does not know then leaves its key
  // absent, not as the browser sent it.
  for (const auto key : caller_keys) object.erase(key);
  if (launcher.extension) object.insert_or_assign("client", json::Value(std::string_view(*launcher.extension)));
  if (launcher.profile.folder)
    object.insert_or_assign("browser_profile", json::Value(std::string_view(*launcher.profile.folder)));
  if (launcher.profile.headless) object.insert_or_assign("browser_headless", json::Value(true));
  // Either branch discards a token that came with the message.
  if (token)
    object.insert_or_assign("token", json::Value(*token));
  else
    object.erase("token");
  // object refers into parsed, so this writes the edited message.
  return Forward{json::write_value(*parsed)};
}

std::optional<std::string> extension_from_arguments(int argc, const char* const* argv) {
  if (argc < 2 || argv[1] == nullptr) return std::nullopt;
  const std::string_view first = argv[1];
  if (first.starts_with("chrome-extension://")) return std::string(first);
  // The arguments "host", "/x/app.json", "id@x" give "id@x"; an empty third argument gives none.
  if (first.ends_with(".json") && argc >= 3 && argv[2] != nullptr && argv[2][0] != '\0') return std::string(argv[2]);
  return std::nullopt;
}

}  // namespace native_host
