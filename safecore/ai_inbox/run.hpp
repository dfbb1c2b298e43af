// One run of the AI inbox after an unlock: each queued write is opened with
// the account's inbox key and carried out as the request it was, and each
// save parked for the user's decision is handed to the request registry
// again. Every outcome is a report entry, a log line or a file left for the
// next run; nothing fails the caller.
#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "base/secret.hpp"
#include "safecore/ai_inbox/inbox.hpp"
#include "safecore/ai_open_request/decisions.hpp"
#include "safecore/native_socket/request_context.hpp"

namespace safecore::session {
class CoreState;
}

namespace safecore::ai_inbox {

class VouchKey;

// Runs a stored request inside the process as the connection handler would:
// `peer` is the verified caller, none for a caller nobody vouches for.
using StoredDispatch = std::function<base::SecretString(std::string_view request, std::optional<std::string_view> peer,
                                                        native_socket::InProcessContext context)>;

struct RunServices {
  session::CoreState& state;
  const VouchKey& vouch;
  StoredDispatch dispatch;
};

// The entries of this run, in the order handled.
std::vector<ReportEntry> process_inbox(const RunServices& services);

// The replay of a decided save through `dispatch`, as its own caller: named
// only when the core vouched for the name at the time.
ai_open_request::SaveReplay replay_through(StoredDispatch dispatch);

// A stored request as it may be run: no "_peer" or tag of its own, and, for
// a caller nobody vouches for, still an AI request under the name it gave.
base::SecretString as_stored_ai_request(std::string_view request, std::optional<std::string_view> unverified_client);

}  // namespace safecore::ai_inbox
