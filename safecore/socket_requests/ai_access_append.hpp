// Writes AI access log entries for the pipe side: the request, expiry and
// decision entries (with the channel they were asked on) and the
// dispatcher's read entries (with field and stage). Never fails its caller:
// a failure is one log line, and a log that cannot be read is left alone.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/time.hpp"
#include "base/uuid.hpp"
#include "safecore/session/state.hpp"
#include "safecore/socket_requests/operations.hpp"

namespace safecore::socket_requests {

inline constexpr std::size_t ai_log_client_chars = 64;

// The first `count` Unicode scalar values of a UTF-8 text.
std::string first_chars(std::string_view text, std::size_t count);

// The session whose vault holds the item, else the fallback vault's; null
// when neither is open.
session::Session* holding_session(session::SessionMap& sessions, const base::Uuid& id, std::string_view fallback);

void append_ai_access_log(session::CoreState& state, std::string_view client, bool verified, const base::Uuid& item_id,
                          std::string_view action, std::string_view via);

// The dispatcher's reads of one request, one record per vault; nothing is
// written for a read whose item id is no UUID.
void append_ai_reads(session::CoreState& state, std::span<const AiReadEntry> reads);

}  // namespace safecore::socket_requests
