/*
 * Runs one setup action for an AI client in a fixed order: home folder access, the setup call, the
 * page refresh, the invalidation of the configured state, and the toast. The view is checked again
 * after each stage that may outlast it.
 */
#include "vault_ui/settings/mcp_actions.hpp"

#include "generated/app_core/l10n/app_localizations.hpp"
#include "vault_ui/settings/ai_rules.hpp"
#include "vault_ui/settings/rate_prompt.hpp"

namespace vault_ui::settings {

namespace core = app_core::services;

void show_mcp_toast(utils::ToastPresenter& toasts, const McpToast& toast) {
  if (toast.kind == McpToastKind::Success)
    toasts.show(toast.text);
  else
    toasts.show_error(toast.text);
}

void invalidate_ai_configured(app_core::state::Scope& scope) {
  scope.update(core::ai_configured_generation_provider, [](int generation) { return generation + 1; });
}

core::Task<void> run_mcp_action(const McpActionParts& parts, McpAction action, AiClient client) {
  const utils::ActionView view = parts.view;
  auto access = parts.home_access ? parts.home_access() : ensure_home_access(view);
  // The parts are captured by value, so the shared setup port stays alive until the access
  // question is answered.
  return access.then(nullptr, [parts, view, action, client](core::Task<bool>::Result granted) {
    // Refused or failed access ends the action without a toast.
    if (!granted || !*granted || !view.mounted()) return;
    const auto& texts = *view.table;
    core::McpSetupResult result;
    switch (action) {
      case McpAction::Connect:
        result = parts.setup->connect(client, ai_rules_text(texts), texts.language() == app_core::l10n::Language::Zh);
        break;
      case McpAction::Disconnect: result = parts.setup->disconnect(client); break;
      case McpAction::SetupClaudeDesktop: result = parts.setup->install_host(); break;
    }
    // The setup call has already taken effect here; a page that has gone only misses its refresh,
    // the invalidation and the toast.
    if (!view.mounted()) return;
    if (parts.refreshed) parts.refreshed();
    if (view.scope != nullptr) invalidate_ai_configured(*view.scope);
    if (view.toasts != nullptr) show_mcp_toast(*view.toasts, mcp_action_toast(texts, action, client, result));
  });
}

}  // namespace vault_ui::settings
