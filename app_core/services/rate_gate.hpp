// The rate-prompt gate after a success (an item created, a sync done, a
// clean import): when the engagement gate allows an ask now, the ask is
// recorded for this feature version. Nothing is shown on this platform.
#pragma once

#include <cstdint>
#include <string>

#include "app_core/services/preferences_service.hpp"
#include "app_core/services/usage_stats_service.hpp"

namespace app_core::services {

// The gate's inputs from the preferences, for the running version at `now_ms`.
EngagementInputs engagement_inputs(const PreferencesService& preferences, std::string_view running_version,
                                   std::int64_t now_ms);

// Records the ask when the gate allows it; true when it recorded one.
Task<bool> record_enjoy_ask_if_due(PreferencesService& preferences, std::string_view running_version,
                                   std::int64_t now_ms);

}  // namespace app_core::services
