#include "cli/mcp/stateless.hpp"

#include <stdlib.h>

#include <algorithm>
#include <string>

#include "base/utf8.hpp"
#include "cli/mcp/protocol.hpp"

namespace cli::mcp {

namespace json = base::json;

namespace {

constexpr const char* hand_over_variable = "ORBALEN_MCP_REEXEC";

json::Value notification(std::string_view method, std::optional<json::Value> params) {
  json::Object message;
  message.insert_or_assign("jsonrpc", "2.0");
  message.insert_or_assign("method", method);
  if (params) message.insert_or_assign("params", std::move(*params));
  return message;
}

json::Value meta_params(json::Value id) {
  json::Object params;
  params.insert_or_assign("_meta", subscription_meta(std::move(id)));
  return params;
}

bool same_members(const json::Object& a, const json::Object& b) noexcept {
  if (a.size() != b.size()) return false;
  // Both are sorted by key, so equal objects line up member by member.
  return std::equal(a.begin(), a.end(), b.begin(), [](const json::Member& x, const json::Member& y) {
    return x.key == y.key && same_json(x.value, y.value);
  });
}

}  // namespace

json::Value discover_result(std::string_view instructions) {
  json::Object result;
  result.insert_or_assign("cacheScope", "private");
  result.insert_or_assign("capabilities", server_capabilities());
  result.insert_or_assign("instructions", instructions);
  result.insert_or_assign("supportedVersions", json::Array{json::Value(stateless_version)});
  result.insert_or_assign("ttlMs", stateless_ttl_ms);
  return result;
}

json::Value stateless_tools_result(json::Array tools) {
  json::Object result;
  result.insert_or_assign("cacheScope", "private");
  result.insert_or_assign("tools", std::move(tools));
  result.insert_or_assign("ttlMs", stateless_ttl_ms);
  return result;
}

void finish_stateless_result(json::Value& result) {
  json::Object* object = result.if_object();
  if (object == nullptr) return;
  object->insert_or_assign("resultType", "complete");
  if (!object->contains("_meta")) object->insert_or_assign("_meta", json::Object());
  json::Value& meta = *object->find("_meta");
  // A "_meta" that is not an object is the caller's and stays as it is.
  if (json::Object* fields = meta.if_object()) fields->insert_or_assign(meta_server_info, server_info());
}

json::Value subscription_meta(json::Value id) {
  json::Object meta;
  meta.insert_or_assign(meta_subscription_id, std::move(id));
  return meta;
}

bool same_json(const json::Value& a, const json::Value& b) noexcept {
  const bool a_integer = a.if_signed() || a.if_unsigned();
  const bool b_integer = b.if_signed() || b.if_unsigned();
  if (a_integer || b_integer) return a_integer && b_integer && a == b;  // `Value` compares integers by value
  if (a.type() != b.type()) return false;
  if (const auto* x = a.if_array()) {
    const auto* y = b.if_array();
    return std::equal(x->begin(), x->end(), y->begin(), y->end(), same_json);
  }
  if (const auto* x = a.if_object()) return same_members(*x, *b.if_object());
  return a == b;
}

void Subscriptions::add(const json::Value& id) {
  const bool known = std::any_of(ids_.begin(), ids_.end(), [&](const json::Value& v) { return same_json(v, id); });
  if (!known) ids_.push_back(id);
}

void Subscriptions::remove(const json::Value& id) {
  std::erase_if(ids_, [&](const json::Value& v) { return same_json(v, id); });
}

HandOver read_hand_over(std::string_view text) {
  HandOver state;
  auto parsed = json::parse_value(text);
  if (!parsed || !parsed->is_object()) return state;
  if (const json::Value* legacy = parsed->find("legacy"); legacy && legacy->if_bool())
    state.legacy = *legacy->if_bool();
  if (const json::Value* subs = parsed->find("subs"); subs && subs->if_array()) state.subs = *subs->if_array();
  return state;
}

std::optional<HandOver> take_hand_over() {
  std::optional<base::SecretString> text;
  if (const char* value = ::getenv(hand_over_variable)) text.emplace(value);
  ::unsetenv(hand_over_variable);
  if (!text || !base::is_valid_utf8(text->view())) return std::nullopt;
  return read_hand_over(text->view());
}

std::vector<json::Value> hand_over_notifications(const HandOver& hand_over) {
  std::vector<json::Value> out;
  if (hand_over.legacy) out.push_back(notification("notifications/tools/list_changed", std::nullopt));
  for (const json::Value& id : hand_over.subs)
    out.push_back(notification("notifications/tools/list_changed", meta_params(id)));
  return out;
}

json::Value subscription_acknowledgement(json::Value id, json::Value accepted) {
  json::Object params;
  params.insert_or_assign("_meta", subscription_meta(std::move(id)));
  params.insert_or_assign("notifications", std::move(accepted));
  return notification("notifications/subscriptions/acknowledged", std::move(params));
}

}  // namespace cli::mcp
