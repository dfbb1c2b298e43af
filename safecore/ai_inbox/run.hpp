// One run of the AI inbox after an unlock: each queued write is opened with
// the account's inbox key and carried out as the request it was, and each
// save parked for the user's decision is handed to the request registry
// again. Every outcome is a report entry, a log line or a file left for the
// next run; nothing fails the caller.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/secret.hpp"
#include "safecore/ai_inbox/inbox.hpp"
#include "safecore/ai_open_request/decisions.hpp"
#include "safecore/socket_requests/request_context.hpp"

namespace safecore::session {
class CoreState;
}

namespace safecore::ai_inbox {

class VouchKey;

// Runs a stored request inside the process as the connection handler would:
// `peer` is the verified caller, none for a caller nobody vouches for.
using StoredDispatch = std::function<base::SecretString(std::string_view request, std::optional<std::string_view> peer,
                                                        socket_requests::InProcessContext context)>;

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

// A queued write as it may be run, with the caller this run vouches for.
struct QueuedRequest {
  base::SecretString request;
  std::optional<std::string> peer;
};
// The opened plaintext of a queued entry as a write to run; none for one
// that is no write that may be queued.
std::optional<QueuedRequest> queued_request(std::string_view plaintext, std::string_view entry_id,
                                            const VouchKey& vouch);

// A save parked for the user's decision, as it may be handed on again.
struct ParkedSave {
  std::string client;
  bool vouched = false;
  base::SecretString request;
};
// The opened plaintext of a parked entry; none for one of another form.
std::optional<ParkedSave> parked_save(std::string_view plaintext, std::string_view entry_id, const VouchKey& vouch);

// A stored request as it may be run: no "_peer" or tag of its own, and, for
// a caller nobody vouches for, still an AI request under the name it gave.
base::SecretString as_stored_ai_request(std::string_view request, std::optional<std::string_view> unverified_client);

}  // namespace safecore::ai_inbox
