// The switch of the active vault, each step awaited before the next: the
// core selects it, the preferences remember it for the next start, the
// list addresses it, the sidebar goes back to all items, and what belongs
// to a vault is read again. A refusal of the core ends it with nothing
// else changed; every failure reaches the caller.
#pragma once

#include <string>

#include "app_core/services/vault_service.hpp"
#include "app_core/state/scope.hpp"

namespace vault_ui::shell {

app_core::services::Task<void> activate_vault(app_core::state::Scope& scope, const std::string& vault_id);

}  // namespace vault_ui::shell
