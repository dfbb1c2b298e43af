// The access-log entries a request leaves: per open request the first
// candidate of every need that has one, per duplicate request the existing
// item.
#pragma once

#include <string_view>
#include <vector>

#include "base/uuid.hpp"
#include "safecore/ai_open_request/registry.hpp"

namespace safecore::session {
class CoreState;
}

namespace safecore::ai_open_request {

std::vector<base::Uuid> logged_items(const AiRequestRecord& record);

// One entry per logged item, with the record's client and channel.
void log_request_action(session::CoreState& state, const AiRequestRecord& record, std::string_view action);

// The registry's sink for requests a sweep expired ("expire").
void log_expired(session::CoreState& state, const std::vector<AiRequestRecord>& expired);

}  // namespace safecore::ai_open_request
