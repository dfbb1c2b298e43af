// The server end of the LAN file protocol: pairing first, then the bearer
// token against the paired devices, then the file endpoints over the share
// folder. Also the request-reading rules the connection layer applies.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "safecore/lan_sync/server/messages.hpp"
#include "safecore/lan_sync/server/request_reading.hpp"
#include "safecore/lan_sync/server/state.hpp"

namespace safecore::lan_sync::server {

// One request; may block on the state's locks and on file I/O. A poisoned
// lock comes out as LockPoisoned (see answer_request).
LanResponse route(LanServerState& state, const LanRequest& request);
// route, with every exception answered 500 "handler panicked".
LanResponse answer_request(LanServerState& state, const LanRequest& request) noexcept;

// Whether the token belongs to a paired device; changes nothing. The
// connection layer asks it before it reads a body.
bool token_known(LanServerState& state, std::string_view token);
// Non-empty, relative, no backslash, no empty or ".." segment.
bool is_valid_rel_path(std::string_view path);

}  // namespace safecore::lan_sync::server
