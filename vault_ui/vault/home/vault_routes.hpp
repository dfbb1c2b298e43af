// The pages of the vault's own routes: "/" (the vault home with the item
// list, the detail panel and the item actions), "/item/:id" (one item's
// page), "/item/new/:kind" and "/item/:id/edit" (the item editor) and
// "/generator" (the password generator). Any other route gives none.
// The narrow home's generator tab takes its page here too ("generator").
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <QWidget>

#include "app_core/state/scope.hpp"
#include "app_core/time/timers.hpp"
#include "design_system/scale.hpp"
#include "vault_ui/mobile/narrow_home_tabs.hpp"
#include "vault_ui/shell/layout_mode.hpp"
#include "vault_ui/utils/item_actions.hpp"
#include "vault_ui/vault/home/home_editor_slot.hpp"
#include "vault_ui/vault/item_edit_services.hpp"
#include "vault_ui/vault/panes/app_notice_banner.hpp"
#include "vault_ui/vault/panes/pane_parts.hpp"

namespace vault_ui::vault::home {

struct VaultRouteContext {
  app_core::state::Scope* scope = nullptr;
  app_core::time::TimerScheduler* timers = nullptr;
  utils::ToastPresenter* toasts = nullptr;
  design_system::Scale scale{};
  // The no-selection pane's pieces from other screens (notice, AI setup).
  panes::PaneParts pane{};
  // The notice above the item list; none: no banner.
  std::shared_ptr<panes::AppNoticeSource> notices{};
  // The item editor the home embeds; none: the editor page of this file.
  EditorFactory editor{};
  // The item editor's generator popover and QR scan; none: not offered.
  ItemEditServices editor_services{};
  // The window's layout when the page is made: a narrow window's generator,
  // with no page below it to go back to (the narrow home's generator tab),
  // is the large-title page. None: the wide form.
  std::optional<shell::LayoutMode> layout{};
  // The narrow home's search tab and security page; none: empty placeholders.
  mobile::NarrowHomeTabFactories narrow_tabs{};
};

// `name` is the route's name in the route table, `parameters` its matched values.
QWidget* make_vault_route_page(std::string_view name, const std::map<std::string, std::string>& parameters,
                               const VaultRouteContext& context);

// The home route's page with its wide layout built and drawn once at
// `size`, made ahead of its route while the window waits (the unlock page),
// hidden under `waiting_place` until its route places it.
QWidget* make_prepared_home_page(const VaultRouteContext& context, QWidget& waiting_place, QSize size);

}  // namespace vault_ui::vault::home
