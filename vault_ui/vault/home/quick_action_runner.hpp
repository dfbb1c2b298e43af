// Carries out the quick actions posted for the home screen (deep links,
// the tray, the quick panel) on a wide window. The narrow home takes its
// own, so a narrow window leaves the action pending.
#pragma once

#include <optional>
#include <string>

#include "app_core/state/scope.hpp"
#include "vault_ui/shell/layout_mode.hpp"

namespace vault_ui::vault::home {

// True when the action was taken (and so cleared from the pending state).
bool take_quick_action(app_core::state::Scope& scope, shell::LayoutMode mode, const std::optional<std::string>& action);

}  // namespace vault_ui::vault::home
