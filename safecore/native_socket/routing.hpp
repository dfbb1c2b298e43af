// AI requests that cannot run now: while the vault is locked an AI client's
// writes go to the AI inbox and its reads to the approval relay; under a
// remote grant only what the phone approved runs, once. Decided before the
// dispatcher, on the request's own thread.
#pragma once

#include <optional>
#include <string>

#include "base/secret.hpp"
#include "safecore/native_socket/dispatch.hpp"
#include "safecore/session/ai_grant.hpp"

namespace safecore::native_socket {

// What a request reads or changes, as a grant's scope names it.
struct AccessDescription {
  std::string kind;
  std::string selector;
  std::optional<std::string> field;
  std::optional<std::string> detail;

  friend bool operator==(const AccessDescription&, const AccessDescription&) = default;
};

// None for requests that no grant can cover.
std::optional<AccessDescription> describe_access(const socket_requests::NativeRequest& request);

bool covers(const session::ApprovedRequest& entry, const AccessDescription& description) noexcept;

inline constexpr std::size_t inbox_capacity = 200;

struct RouteDecision {
  std::optional<base::SecretString> reply;   // answered here; else run the request
  std::optional<AccessDescription> covered;  // run under a grant that this uses up
};

RouteDecision route_request(const DispatchServices& services, const DispatchCall& call);

// After a covered request ran: its entries leave the grant's scope, and a
// grant left with nothing ends ("once").
void use_up_grant(const DispatchServices& services, const AccessDescription& description);

}  // namespace safecore::native_socket
