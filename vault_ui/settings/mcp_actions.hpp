// The one frame the AI assistants page runs its setup actions in: home
// folder access first, then the service call, then (while the page is
// still shown) the page's refresh and the outcome's toast.
#pragma once

#include <functional>
#include <memory>

#include "app_core/services/vault_service.hpp"
#include "vault_ui/settings/mcp_page_model.hpp"
#include "vault_ui/settings/mcp_setup_port.hpp"
#include "vault_ui/utils/item_actions.hpp"

namespace vault_ui::settings {

struct McpActionParts {
  std::shared_ptr<McpSetupPort> setup;
  utils::ActionView view;
  // ensure_home_access of the view when not given.
  std::function<app_core::services::Task<bool>()> home_access;
  // Raises the page's tick; runs before the toast, only while the view is shown.
  std::function<void()> refreshed;
};

// Detects anew whether any AI client is connected.
void invalidate_ai_configured(app_core::state::Scope& scope);

// Invalidates ai_configured_provider in the view's scope after a call.
app_core::services::Task<void> run_mcp_action(const McpActionParts& parts, McpAction action, AiClient client);

void show_mcp_toast(utils::ToastPresenter& toasts, const McpToast& toast);

}  // namespace vault_ui::settings
