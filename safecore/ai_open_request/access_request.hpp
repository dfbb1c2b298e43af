// An AI client asking for items it cannot see: what already fits among the
// items open to it is answered at once; otherwise the candidates wait in
// the registry for the user, and the client waits for the answer, or
// retries the same call later and meets the same request.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/time.hpp"
#include "base/uuid.hpp"
#include "pipe_records/item_replies.hpp"
#include "safecore/ai_open_request/phone_route.hpp"
#include "safecore/ai_open_request/registry.hpp"
#include "safecore/socket_requests/cli_items.hpp"
#include "safecore/socket_requests/native_request.hpp"
#include "safecore/socket_requests/operations.hpp"

namespace safecore::session {
class CoreState;
}
namespace safecore::socket_requests {
class TempGrants;
}

namespace safecore::ai_open_request {

inline constexpr std::uint32_t retry_after_seconds = 30;

// What the handler works on; every reference outlives it.
struct AccessRequestServices {
  session::CoreState& state;
  socket_requests::TempGrants& grants;
  AiRequestRegistry& registry;
  const base::Clock& clock;
  PhoneRoute* phone = nullptr;  // none: every request is asked on the desktop
};

// Shared with the command-line client, which reads it.
using pipe_records::AccessNeedReply;
using pipe_records::AccessReply;

void write_access_reply(base::json::Writer& writer, const AccessReply& reply);

// The whole `ai_request_access` operation for the calling thread's AI
// caller; `term` is the terminal it runs in, shown beside its name.
socket_requests::OperationResult handle_request_access(const AccessRequestServices& services,
                                                       const socket_requests::AiRequestAccess& request,
                                                       const std::optional<std::string>& term);

// The summaries of the items, as the command-line listing renders them,
// that the calling thread's caller may see.
std::expected<std::vector<socket_requests::CliItemSummary>, std::string> list_candidate_items(
    session::CoreState& state, socket_requests::TempGrants& grants, const std::vector<base::Uuid>& ids);

}  // namespace safecore::ai_open_request
