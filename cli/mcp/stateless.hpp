// Requests that carry their protocol version in "_meta" and need no
// handshake: their results, the tool-list subscriptions and the state a
// successor process is handed in "ORBALEN_MCP_REEXEC".
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "base/json/value.hpp"

namespace cli::mcp {

inline constexpr std::int64_t stateless_ttl_ms = 3'600'000;

// "capabilities", "cacheScope" "private", "instructions",
// "supportedVersions" ["2026-07-28"], "ttlMs".
base::json::Value discover_result(std::string_view instructions);
// "cacheScope" "private", "tools", "ttlMs".
base::json::Value stateless_tools_result(base::json::Array tools);
// An object result gets "resultType" "complete" and the server identity in
// its "_meta" (added when absent, left alone when not an object); any other
// result is left as it is.
void finish_stateless_result(base::json::Value& result);
// {"io.modelcontextprotocol/subscriptionId": id}.
base::json::Value subscription_meta(base::json::Value id);

// Equal type and content, where an integer never equals a fractional
// number (5 and 5.0 are two ids); `Value`'s own equality is numeric.
bool same_json(const base::json::Value& a, const base::json::Value& b) noexcept;

// The ids of the subscriptions to tool-list changes, in order, none twice.
class Subscriptions {
 public:
  Subscriptions() = default;
  explicit Subscriptions(std::vector<base::json::Value> ids) : ids_(std::move(ids)) {}

  void add(const base::json::Value& id);
  void remove(const base::json::Value& id);
  const std::vector<base::json::Value>& ids() const noexcept { return ids_; }

 private:
  std::vector<base::json::Value> ids_;
};

struct HandOver {
  bool legacy = false;
  std::vector<base::json::Value> subs;
};

// The variable's text read leniently: anything but an object gives the
// empty state, and keys of other types count as absent.
HandOver read_hand_over(std::string_view text);

// Reads "ORBALEN_MCP_REEXEC" and removes it from the environment, set or
// not, so that no child started later sees it; none when it was absent or
// not UTF-8.
std::optional<HandOver> take_hand_over();

// The notifications a taken hand-over announces, in writing order.
std::vector<base::json::Value> hand_over_notifications(const HandOver& hand_over);

// The acknowledgement of "subscriptions/listen".
base::json::Value subscription_acknowledgement(base::json::Value id, base::json::Value accepted);

}  // namespace cli::mcp
