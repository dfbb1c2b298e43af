/*
 * Picks the items a request record concerns and appends one access-log entry for each under the
 * given action. A request whose needs all lack candidates leaves no entry.
 */
#include "safecore/ai_open_request/access_entries.hpp"

#include "safecore/socket_requests/ai_access_append.hpp"

namespace safecore::ai_open_request {

std::vector<base::Uuid> logged_items(const AiRequestRecord& record) {
  if (const auto* duplicate = std::get_if<DuplicatePayload>(&record.payload)) return {duplicate->existing.item_id};
  std::vector<base::Uuid> items;
  // std::get throws for a payload of another kind, so a further kind needs its own branch above.
  for (const auto& need : std::get<OpenPayload>(record.payload).needs) {
    if (!need.candidates.empty()) items.push_back(need.candidates.front().item_id);
  }
  return items;
}

void log_request_action(session::CoreState& state, const AiRequestRecord& record, std::string_view action) {
  for (const auto& item : logged_items(record)) {
    socket_requests::append_ai_access_log(state, record.client, record.verified, item, action, record.channel);
  }
}

void log_expired(session::CoreState& state, const std::vector<AiRequestRecord>& expired) {
  for (const auto& record : expired) log_request_action(state, record, "expire");
}

}  // namespace safecore::ai_open_request
