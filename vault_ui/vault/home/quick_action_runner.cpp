/*
 * Turns the text of a pending quick action into state changes, a focus change or a navigation. The
 * text is parsed, the pending state is emptied, and one branch of a switch acts on the result.
 * Most branches only write to the scope, and the widgets listening there do the visible work; the
 * generator and reminders go through the navigator instead.
 */
#include "vault_ui/vault/home/quick_action_runner.hpp"

#include <QWidget>

#include "app_core/services/quick_actions.hpp"
#include "app_core/services/vault_providers.hpp"
#include "vault_ui/router/navigator.hpp"
#include "vault_ui/shell/desktop_shortcuts.hpp"
#include "vault_ui/shell/sidebar_selection.hpp"
#include "vault_ui/vault/home/home_rules.hpp"

namespace vault_ui::vault::home {

namespace {

namespace svc = app_core::services;
using shell::SidebarSection;
using shell::SidebarSelection;

// Null when no search focus is provided or it has no target at the moment, so callers test it
// before use.
QWidget* search_field(app_core::state::Scope& scope) {
  auto focus = scope.read(shell::search_focus_provider);
  return focus ? (*focus)->target() : nullptr;
}

bool item_is_listed(app_core::state::Scope& scope, const std::string& id) {
  auto vault = scope.read(svc::vault_service_provider);
  return vault && (*vault)->get(id) != nullptr;
}

// An id the vault does not know, such as one from an old link, changes nothing: section, search
// and selection stay as they were. Otherwise the section and search are reset before the item is
// selected, so that neither filter hides it.
void open_item(app_core::state::Scope& scope, const std::string& id) {
  if (!item_is_listed(scope, id)) return;
  scope.set(shell::sidebar_selection_provider, SidebarSelection{SidebarSection::all, std::nullopt});
  scope.set(svc::search_query_request_provider, std::optional<std::string>(""));
  if (auto* field = search_field(scope)) field->clearFocus();
  scope.set(svc::selected_item_id_provider, std::optional<std::string>(id));
}

// Quick actions replace the location; they never push.
void go(app_core::state::Scope& scope, const char* location) {
  if (auto navigator = scope.read(router::navigator_provider)) (*navigator)->go(location);
}

}  // namespace

bool take_quick_action(app_core::state::Scope& scope, shell::LayoutMode mode,
                       const std::optional<std::string>& action) {
  // This must come before the clear below: on a narrow window the action has to stay pending.
  if (!action || mode == shell::LayoutMode::mobile) return false;
  const QuickAction parsed = parse_quick_action(*action);
  // Emptied before the action runs. The home page listens to this state and is called back with
  // none, which it ignores, so the action cannot run twice.
  scope.set(svc::pending_quick_action_provider, std::optional<std::string>());
  switch (parsed.kind) {
    case QuickActionKind::open_item: open_item(scope, parsed.argument); break;
    case QuickActionKind::search_text:
      scope.set(svc::search_query_request_provider, std::optional<std::string>(parsed.argument));
      break;
    case QuickActionKind::focus_search:
      if (auto* field = search_field(scope)) field->setFocus(Qt::OtherFocusReason);
      break;
    case QuickActionKind::generator: go(scope, "/generator"); break;
    case QuickActionKind::new_login:
      // Setting the kind is enough: the home page listens for it and puts up the editor.
      scope.set(svc::creating_new_item_kind_provider,
                std::optional<app_core::models::ItemKind>(app_core::models::ItemKind::Login));
      break;
    case QuickActionKind::ai_center:
      scope.set(shell::sidebar_selection_provider, SidebarSelection{SidebarSection::ai_readable, std::nullopt});
      break;
    case QuickActionKind::reminders: go(scope, "/watchtower"); break;
    // An unknown action does nothing but still counts as taken, so it does not linger as pending.
    case QuickActionKind::unknown: break;
  }
  return true;
}

}  // namespace vault_ui::vault::home
