// A quick action waiting for the home screen: "item:" + id, "search:" +
// text, "search", "generator", "new", "ai-center", "reminders", and the
// narrow home's "tab-settings" and "tab-security". The screen that takes
// one clears it first.
#pragma once

#include <optional>
#include <string>

#include "app_core/state/providers.hpp"

namespace app_core::services {

extern const state::StateProvider<std::optional<std::string>> pending_quick_action_provider;

}  // namespace app_core::services
