// The active vault's AI access log for the UI: listed newest first and cleared.
#pragma once

#include <cstdint>
#include <vector>

#include "generated/safecore/api/ai_access/records.hpp"
#include "safecore/core_result.hpp"
#include "safecore/session/state.hpp"

namespace safecore::items {

// At most `limit` entries (all for 0), newest first; a damaged log lists nothing.
CoreResult<std::vector<api::ai_access::AiAccessEntryDto>> ai_access_list(session::CoreState& state,
                                                                         std::uint32_t limit);
// Deletes the log; a vault that never logged anything succeeds.
CoreResult<void> ai_access_clear(session::CoreState& state);

}  // namespace safecore::items
