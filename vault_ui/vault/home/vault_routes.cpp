#include "vault_ui/vault/home/vault_routes.hpp"

#include <memory>
#include <utility>

#include <QPointer>

#include "app_core/services/auto_lock_service.hpp"
#include "app_core/services/preferences_providers.hpp"
#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/router/app_routes.hpp"
#include "vault_ui/router/navigator.hpp"
#include "vault_ui/settings/ai_rules.hpp"
#include "vault_ui/settings/ai_rules_card.hpp"
#include "vault_ui/vault/detail/item_action_runner.hpp"
#include "vault_ui/vault/detail/item_detail_page.hpp"
#include "vault_ui/vault/detail/item_detail_panel.hpp"
#include "vault_ui/vault/home/vault_home_page.hpp"
#include "vault_ui/vault/list/item_list_panel.hpp"
#include "vault_ui/vault/logic/item_menus.hpp"
#include "vault_ui/vault/panes/deleted_vaults_section.hpp"
#include "vault_ui/vault/panes/home_pane_views.hpp"
#include "vault_ui/vault/photo_scan.hpp"
#include "vault_ui/vault/smart_paste_review_view.hpp"

namespace vault_ui::vault::home {

namespace core = app_core::services;
namespace models = app_core::models;

namespace {

// What the panels of one page point at (the link opener, the clipboard,
// the choice menu), held as long as the page lives.
struct PageHelpers {
  utils::DesktopUrlLauncher launcher;
  SystemPlainClipboard clipboard;
  logic::AdaptiveChoiceMenu menu;
};

class HelpersHolder final : public QObject {
 public:
  HelpersHolder(std::shared_ptr<PageHelpers> helpers, QObject* parent)
      : QObject(parent), helpers_(std::move(helpers)) {}

 private:
  std::shared_ptr<PageHelpers> helpers_;
};

std::shared_ptr<router::Navigator> navigator_of(app_core::state::Scope& scope) {
  if (auto bound = scope.read(router::navigator_provider)) return *bound;
  return nullptr;
}

detail::ItemDetailPanelServices panel_services(const VaultRouteContext& context, const l10n::AppLocalizations& table,
                                               PageHelpers& helpers) {
  detail::ItemDetailPanelServices services;
  services.page = {context.scope, &table, context.toasts, &helpers.launcher, context.timers, context.scale};
  services.clipboard = &helpers.clipboard;
  services.menu = &helpers.menu;
  return services;
}

// The list's shortcuts run the same actions as the detail pane's more menu.
void run_list_action(QPointer<QWidget> anchor, const VaultRouteContext& context, const l10n::AppLocalizations& table,
                     PageHelpers& helpers, models::VaultItemPtr item, const std::string& action) {
  if (anchor.isNull() || !item) return;
  const utils::ActionView view{anchor.data(), &table, context.toasts, context.scope};
  const auto host = detail::default_item_action_host(*anchor, view, helpers.menu, context.scale);
  detail::run_item_action(*anchor, host, std::move(item), action);
}

// The notice, the AI setup banner and the deleted vaults in and above the list.
void add_list_views(list::ItemListPanelParts& list, const panes::PaneParts& pane,
                    std::shared_ptr<panes::AppNoticeSource> notices) {
  if (notices)
    list.notice_banner = [pane, notices](QWidget* parent) -> QWidget* {
      return new panes::AppNoticeBanner(pane, notices, std::make_shared<utils::DesktopUrlLauncher>(),
                                        panes::NoticeForm::bar, parent);
    };
  list.ai_setup_banner = [pane](QWidget* parent) -> QWidget* { return new panes::AiSetupBanner(pane, parent); };
  list.deleted_vaults = [pane](QWidget* parent) -> QWidget* {
    return new panes::DeletedVaultsSection({.pane = pane, .inset = QMargins(8, 4, 8, 0)}, parent);
  };
}

QWidget* make_home_page(const VaultRouteContext& context) {
  auto& scope = *context.scope;
  const auto* table = &l10n::localizations_for(scope.read(core::locale_provider));
  auto helpers = std::make_shared<PageHelpers>();
  auto anchor = std::make_shared<QPointer<QWidget>>();
  VaultHomeParts parts{scope, *context.timers, context.toasts, table, context.scale};
  parts.detail = [context, table, helpers](models::VaultItemPtr item, std::function<void()> on_edit, QWidget* parent) {
    auto services = panel_services(context, *table, *helpers);
    services.on_edit = [on_edit = std::move(on_edit)](const std::string&) { on_edit(); };
    auto* panel = new detail::ItemDetailPanel(std::move(item), std::move(services), parent);
    QPointer<detail::ItemDetailPanel> shown(panel);
    return DetailPane{panel, [shown](models::VaultItemPtr next) {
                        if (shown) shown->set_item(std::move(next));
                      }};
  };
  parts.pane = context.pane;
  parts.pane.scope = context.scope;
  parts.pane.table = table;
  parts.pane.scale = context.scale;
  parts.pane.toasts = context.toasts;
  if (!parts.pane.ai_install_text) parts.pane.ai_install_text = [table] { return settings::ai_install_text(*table); };
  if (!parts.pane.ai_rules_card)
    parts.pane.ai_rules_card = [table, scale = context.scale, clipboard = parts.pane.clipboard,
                                toasts = context.toasts](QWidget* parent) -> QWidget* {
      return new settings::AiRulesCard({table, scale, clipboard, toasts, {}}, true, parent);
    };
  parts.configure_list = [context, table, helpers, anchor, pane = parts.pane](list::ItemListPanelParts& list) {
    list.run_item_action = [context, table, helpers, anchor](models::VaultItemPtr item, const std::string& action) {
      run_list_action(*anchor, context, *table, *helpers, std::move(item), action);
    };
    add_list_views(list, pane, context.notices);
  };
  parts.review_groups = [context, table, anchor](AccountGroups groups) {
    QWidget* host = anchor->isNull() ? nullptr : (*anchor)->window();
    return review_and_save_smart_paste_groups({host, context.scope, table, context.toasts, context.scale},
                                              std::move(groups));
  };
  // Only a platform with a label scanner gets the photo entry.
  if (const auto scanner = scope.read(label_photo_scanner_provider); scanner && *scanner)
    parts.scan_label = [context, table, anchor](NewItemHost::OnGroups on_groups) {
      LabelScanContext scan{context.scope,
                            table,
                            [anchor] { return !anchor->isNull(); },
                            {},
                            [toasts = context.toasts](const std::string& text) {
                              if (toasts != nullptr) toasts->show(text);
                            },
                            nullptr};
      if (auto lock = context.scope->read(core::auto_lock_service_provider); lock && *lock)
        scan.auto_lock = lock->get();
      return scan_label_for_new_item(scan, std::move(on_groups));
    };
  auto* page = new VaultHomePage(std::move(parts));
  *anchor = page;
  new HelpersHolder(helpers, page);
  return page;
}

QWidget* make_item_page(const std::string& id, const VaultRouteContext& context) {
  auto& scope = *context.scope;
  const auto& table = l10n::localizations_for(scope.read(core::locale_provider));
  auto helpers = std::make_shared<PageHelpers>();
  auto navigator = navigator_of(scope);
  detail::ItemDetailPageParts parts;
  parts.panel = panel_services(context, table, *helpers);
  parts.navigator = navigator.get();
  if (navigator) {
    parts.panel.on_edit = [navigator](const std::string& item_id) {
      navigator->push(router::AppRoutes::edit_item_path(item_id), std::nullopt);
    };
    parts.panel.on_back = [navigator] {
      if (navigator->can_pop()) navigator->pop();
    };
  }
  auto* page = new detail::ItemDetailPage(id, std::move(parts));
  new HelpersHolder(helpers, page);
  return page;
}

}  // namespace

QWidget* make_vault_route_page(std::string_view name, const std::map<std::string, std::string>& parameters,
                               const VaultRouteContext& context) {
  if (context.scope == nullptr || context.timers == nullptr) return nullptr;
  if (name == "home") return make_home_page(context);
  if (name == "item") {
    const auto id = parameters.find("id");
    if (id == parameters.end()) return nullptr;
    return make_item_page(id->second, context);
  }
  return nullptr;
}

}  // namespace vault_ui::vault::home
