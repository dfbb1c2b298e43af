// Two small steps other screens take at a particular moment: keeping the
// rate-prompt record after a success, and making sure the home folder may
// be used before the AI assistants page touches configuration files.
#pragma once

#include "app_core/services/vault_service.hpp"
#include "app_core/state/scope.hpp"
#include "vault_ui/utils/item_actions.hpp"

namespace vault_ui::settings {

// Callers do not wait for it; a failure is only logged.
app_core::services::Task<void> maybe_ask_enjoy(app_core::state::Scope& scope, const base::Clock& clock);

// True when the home folder may be used; false when the view closed meanwhile.
app_core::services::Task<bool> ensure_home_access(const utils::ActionView& view);

}  // namespace vault_ui::settings
