/*
 * Turns a route name and its parameters into a parentless page widget, and prepares a home page
 * ahead of its placing. Both public functions refuse a context without scope or timers, so the
 * helpers dereference these freely. Each builder fills a parts struct with callbacks, keeping what
 * the context already supplies, then hands it to the page. Clipboard and menu go to panels as raw
 * pointers, so a builder ties their owner to its page through a child object. Callbacks that need
 * the page itself reach it through a shared guarded pointer, filled once the page exists and null
 * again after its deletion.
 */
#include "vault_ui/vault/home/vault_routes.hpp"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <QPointer>

#include "app_core/services/auto_lock_service.hpp"
#include "app_core/services/preferences_providers.hpp"
#include "vault_ui/generator/password_generator_page.hpp"
#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/mobile/feature_tour.hpp"
#include "vault_ui/mobile/item_detail_view.hpp"
#include "vault_ui/mobile/narrow_home_page.hpp"
#include "vault_ui/mobile/narrow_security_page.hpp"
#include "vault_ui/mobile/search_tab.hpp"
#include "vault_ui/mobile/trash_archive_page.hpp"
#include "vault_ui/router/app_routes.hpp"
#include "vault_ui/router/navigator.hpp"
#include "vault_ui/settings/ai_rules.hpp"
#include "vault_ui/settings/ai_rules_card.hpp"
#include "vault_ui/settings/settings_page.hpp"
#include "vault_ui/utils/change_password.hpp"
#include "vault_ui/vault/detail/item_action_runner.hpp"
#include "vault_ui/vault/detail/item_detail_page.hpp"
#include "vault_ui/vault/detail/item_detail_panel.hpp"
#include "vault_ui/vault/home/vault_home_page.hpp"
#include "vault_ui/vault/item_edit_page.hpp"
#include "vault_ui/vault/list/item_list_panel.hpp"
#include "vault_ui/vault/logic/item_menus.hpp"
#include "vault_ui/vault/panes/deleted_vaults_section.hpp"
#include "vault_ui/vault/panes/home_pane_views.hpp"
#include "vault_ui/vault/password_generator_popover.hpp"
#include "vault_ui/vault/photo_scan.hpp"
#include "vault_ui/vault/smart_paste_review_view.hpp"
#include "vault_ui/vault/totp_scan.hpp"

namespace vault_ui::vault::home {

namespace core = app_core::services;
namespace models = app_core::models;

namespace {

// What the panels of one page point at (the clipboard, the choice menu),
// held as long as the page lives.
struct PageHelpers {
  // Panels keep the addresses of both members, so the struct is made with make_shared and not
  // copied or moved afterwards.
  SystemPlainClipboard clipboard;
  logic::AdaptiveChoiceMenu menu;
};

// The link opener and the change-password probe outlive every page: a
// probe still running when its page closes opens the browser through them.
// The probe's trust roots are read on the first probe, not with the first page.
class LazyProber final : public utils::ChangePasswordProber {
 public:
  app_core::services::Task<utils::ProbeOutcome> probe(const std::string& url) override {
    // The first probe creates the real prober and later ones reuse it. The test and the emplace
    // take no lock, which relies on probes being started from one thread.
    if (!prober_) prober_.emplace();
    return prober_->probe(url);
  }

 private:
  std::optional<utils::CurlChangePasswordProber> prober_;
};

// Detail panels borrow both members, the item editor only the launcher. The notice banners make a
// launcher of their own instead.
struct ProcessHelpers {
  utils::DesktopUrlLauncher launcher;
  LazyProber prober;
};

// Built on the first call and shared from then on, so raw pointers to its members stay valid for
// the rest of the process.
ProcessHelpers& process_helpers() {
  static auto* helpers = new ProcessHelpers();  // never destroyed: detached probes may finish at exit
  return *helpers;
}

// Ties the helpers' lifetime to a page: as a QObject child of the page it is deleted with it and
// drops its reference. Children go in the base class destructor, so the helpers are still there
// while the page's own destructor runs. Whoever creates one need not keep the pointer.
class HelpersHolder final : public QObject {
 public:
  HelpersHolder(std::shared_ptr<PageHelpers> helpers, QObject* parent)
      : QObject(parent), helpers_(std::move(helpers)) {}

 private:
  std::shared_ptr<PageHelpers> helpers_;
};

// Null when the scope has no navigator bound, so callers test the result before they push or pop.
std::shared_ptr<router::Navigator> navigator_of(app_core::state::Scope& scope) {
  if (auto bound = scope.read(router::navigator_provider)) return *bound;
  return nullptr;
}

// The result borrows the table, the clipboard and the menu, so the caller must keep `helpers`
// alive as long as the panel. Edit and back callbacks are left unset here, for the caller to add
// where its page has a use for them.
detail::ItemDetailPanelServices panel_services(const VaultRouteContext& context,
                                               const app_core::l10n::AppLocalizations& table, PageHelpers& helpers) {
  detail::ItemDetailPanelServices services;
  auto& shared = process_helpers();
  services.page = {context.scope, &table, context.toasts, &shared.launcher, context.timers, context.scale};
  services.prober = &shared.prober;
  services.clipboard = &helpers.clipboard;
  services.menu = &helpers.menu;
  return services;
}

// The list's shortcuts run the same actions as the detail pane's more menu.
void run_list_action(QPointer<QWidget> anchor, const VaultRouteContext& context,
                     const app_core::l10n::AppLocalizations& table, PageHelpers& helpers, models::VaultItemPtr item,
                     const std::string& action) {
  // Must come first: the anchor is dereferenced below, and the page may be gone by the time a
  // shortcut fires. The action is then dropped silently.
  if (anchor.isNull() || !item) return;
  const utils::ActionView view{anchor.data(), &table, context.toasts, context.scope};
  const auto host = detail::default_item_action_host(*anchor, view, helpers.menu, context.scale);
  detail::run_item_action(*anchor, host, std::move(item), action);
}

// The notice, the AI setup banner and the deleted vaults in and above the list.
void add_list_views(list::ItemListPanelParts& list, const panes::PaneParts& pane,
                    std::shared_ptr<panes::AppNoticeSource> notices) {
  // Without a notice source the factory stays unset, while the two views below are added
  // regardless. Each lambda holds its own copy of the pane parts, and this one also shares
  // ownership of the source.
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

// The editor as a route page (popping its route when it closes) or as the
// home's editor pane (clearing the home's editing or creating provider).
ItemEditPage* make_editor(const ItemEditTarget& target, const VaultRouteContext& context, QWidget* parent) {
  // Made for each editor, as the page gets a raw pointer to the clipboard inside. The holder
  // created after the page keeps it alive.
  auto helpers = std::make_shared<PageHelpers>();
  ItemEditPageParts parts;
  parts.scope = context.scope;
  parts.timers = context.timers;
  parts.toasts = context.toasts;
  parts.scale = context.scale;
  // Services supplied by the context win. The blocks below fill in just the generator and the
  // image scan, and only where they are empty.
  parts.services = context.editor_services;
  if (!parts.services.open_password_generator)
    parts.services.open_password_generator = [scope = context.scope, timers = context.timers, scale = context.scale](
                                                 QWidget* anchor, base::SecretString current,
                                                 std::function<void(base::SecretString)> on_use) {
      // The current password is moved, not copied, into the popover's parts, so this lambda leaves
      // no second copy of it behind.
      open_password_generator_popover(anchor, std::move(on_use), {scope, timers, scale, std::move(current)});
    };
  if (!parts.services.scan_totp)
    parts.services.scan_totp = [scope = context.scope, toasts = context.toasts, scale = context.scale](
                                   QWidget* menu_parent, std::function<void(base::SecretString)> on_found) {
      scan_totp_from_image_file(menu_parent, std::move(on_found), {scope, toasts, scale});
    };
  parts.launcher = &process_helpers().launcher;
  parts.clipboard = &helpers->clipboard;
  // The review callback is written before the page exists, so it captures this shared slot, which
  // is filled right after construction. Capturing a plain page pointer here would capture nothing
  // useful.
  auto page_guard = std::make_shared<QPointer<QWidget>>();
  parts.review_groups = [context, page_guard](std::vector<core::SmartPastePrefill> groups) {
    // Looked up when the review runs, so it follows the locale of that moment and not the one the
    // editor was opened in.
    const auto* table = &l10n::localizations_for(context.scope->read(core::locale_provider));
    // The window is also asked for at call time, since the page has no parent yet when it is built
    // for a route. If the page is gone, the review goes on with a null host.
    QWidget* host = page_guard->isNull() ? nullptr : (*page_guard)->window();
    return review_and_save_smart_paste_groups({host, context.scope, table, context.toasts, context.scale},
                                              std::move(groups));
  };
  // An embedded editor sits in the home page and has no route of its own; popping from there would
  // close the page around it. With can_pop() false, as on the bottom route, a route editor pops
  // nothing.
  if (!target.embedded) {
    parts.pop_route = [scope = context.scope] {
      if (auto navigator = navigator_of(*scope); navigator && navigator->can_pop()) navigator->pop();
    };
  }
  auto* page = new ItemEditPage(target, std::move(parts), parent);
  *page_guard = page;
  new HelpersHolder(helpers, page);
  return page;
}

// Declared ahead because the narrow home embeds this page as a tab, while its definition comes
// later.
QWidget* make_generator_page(const VaultRouteContext& context);

// Wraps the query in callbacks that hold it weakly, so a tab that outlives it reads an empty text
// and its writes do nothing. A null query gives a binding with no callbacks set, which the user of
// the binding has to test for.
mobile::SearchQueryBinding bind_query(mobile::NarrowSearchQuery* query) {
  if (query == nullptr) return {};
  QPointer<mobile::NarrowSearchQuery> held(query);
  return {.text = [held] { return held ? held->text() : QString(); },
          .set_text =
              [held](const QString& text) {
                if (held) held->set_text(text);
              },
          .listen =
              [held](QObject* context, std::function<void()> changed) {
                // `context` is the connection's receiver, so Qt drops the connection when that
                // object is destroyed and `changed` is not called after it.
                if (held)
                  QObject::connect(held.data(), &mobile::NarrowSearchQuery::text_changed, context,
                                   [changed = std::move(changed)](const QString&) { changed(); });
              },
          .listen_focus =
              [held](QObject* context, std::function<bool()> take) {
                if (!held) return;
                // A taken request is done; one the tab could not take yet it keeps for its showing.
                auto answer = [held, take = std::move(take)] {
                  // The pointer is tested again after take(), as that call runs foreign code that
                  // could end with the query deleted. The bool from take() is not used here.
                  if (held && held->focus_pending()) take();
                  if (held) held->focus_taken();
                };
                // Connecting comes first, then a request made earlier is caught up on. For
                // example, if focus was asked for before the tab was built, the signal has already
                // passed, but focus_pending() is still true and answer() runs at once.
                QObject::connect(held.data(), &mobile::NarrowSearchQuery::focus_requested, context, answer);
                if (held->focus_pending()) answer();
              }};
}

// The narrow pages the home hosts but does not build; a factory the context
// already holds (a test's) is kept.
mobile::NarrowHomeTabFactories narrow_tab_factories(const VaultRouteContext& context) {
  // Works on a copy, so the context's own factories stay as they are. The lambdas capture the
  // whole context by value and can run long after this call.
  mobile::NarrowHomeTabFactories tabs = context.narrow_tabs;
  if (!tabs.search_tab)
    tabs.search_tab = [context](const mobile::SearchTabContext& tab, QWidget* parent) {
      mobile::SearchTabParts parts{.scope = context.scope,
                                   .timers = context.timers,
                                   .scale = context.scale,
                                   .toasts = context.toasts,
                                   .query = bind_query(tab.query),
                                   .kind = tab.start.kind,
                                   .codes_only = tab.start.codes_only,
                                   .from_quick_action = tab.start.from_quick_action,
                                   .back = tab.on_back,
                                   .open_item = tab.open_item};
      return mobile::make_search_tab(std::move(parts), parent);
    };
  if (!tabs.security_page)
    tabs.security_page = [context](const mobile::SecurityPageContext& page, QWidget* parent) {
      mobile::NarrowSecurityParts parts{
          .scope = context.scope, .timers = context.timers, .toasts = context.toasts, .scale = context.scale};
      parts.open_item = page.open_item;
      return mobile::make_narrow_security_page(std::move(parts), parent);
    };
  if (!tabs.trash_archive_page)
    tabs.trash_archive_page = [context](mobile::ManageList list, QWidget* parent) {
      // Trash maps to the trash mode and any other list value to archived, so a new kind of list
      // would need its own case here.
      mobile::ManagePageParts parts{
          .scope = context.scope,
          .mode = list == mobile::ManageList::trash ? mobile::ManageMode::trash : mobile::ManageMode::archived,
          .scale = context.scale,
          .toasts = context.toasts};
      return mobile::make_manage_page(std::move(parts), parent);
    };
  return tabs;
}

// Same notices as the list's bar, drawn as a card for the settings page. The caller checks that
// there is a source before asking for this.
std::function<QWidget*(QWidget*)> settings_notice_banner(const panes::PaneParts& pane,
                                                         std::shared_ptr<panes::AppNoticeSource> notices) {
  return [pane, notices](QWidget* parent) -> QWidget* {
    return new panes::AppNoticeBanner(pane, notices, std::make_shared<utils::DesktopUrlLauncher>(),
                                      panes::NoticeForm::card, parent);
  };
}

// The narrow window's home: the same detail panel, review and scanner as
// the wide one, the generator and settings pages as tabs.
mobile::NarrowHomePage* make_narrow_home(const VaultRouteContext& context, const VaultHomeParts& home,
                                         QWidget* parent) {
  mobile::NarrowHomeParts parts{*context.scope, *context.timers, context.toasts, home.table, context.scale};
  parts.tabs = narrow_tab_factories(context);
  parts.generator_page = [context](QWidget* host) {
    // The generator is built without a parent and then moved under the host. QWidget::setParent
    // leaves a widget hidden, so the host has to show it.
    QWidget* page = make_generator_page(context);
    page->setParent(host);
    return page;
  };
  parts.settings_page = [context, pane = home.pane](QWidget* host) -> QWidget* {
    settings::SettingsPageParts settings;
    settings.scope = context.scope;
    settings.toasts = context.toasts;
    settings.scale = context.scale;
    // Taken when the settings tab is made, so the host must already be inside its final window by
    // then; otherwise the root would be some other top-level widget.
    settings.root = host->window();
    if (context.notices) settings.notice_banner = settings_notice_banner(pane, context.notices);
    return new settings::SettingsPage(std::move(settings), host);
  };
  // The wide home's own factory is reused, so both layouts build the same panel and share its
  // helpers.
  parts.detail = home.detail;
  parts.pane = home.pane;
  if (context.notices)
    parts.notice_banner = [pane = home.pane, notices = context.notices](QWidget* host) -> QWidget* {
      return new panes::AppNoticeBanner(pane, notices, std::make_shared<utils::DesktopUrlLauncher>(),
                                        panes::NoticeForm::bar, host);
    };
  parts.review_groups = home.review_groups;
  parts.scan_label = home.scan_label;
  parts.clipboard = home.clipboard;
  parts.recognise = home.recognise;
  // The page needs the controller's address while it is constructed, but can own it only once it
  // exists. So it is passed as a raw pointer first and handed over after; moving the unique_ptr
  // does not change the address.
  auto tour = std::make_unique<mobile::OverlayTourController>(*home.table, context.scale);
  parts.tour = tour.get();
  auto* page = new mobile::NarrowHomePage(std::move(parts), parent);
  mobile::adopt_tour_controller(std::move(tour), *page);
  return page;
}

// Collects the wide home's parts, and the order matters: the pane is completed before the list
// callbacks copy it, the narrow home's copy is taken after that, and the page is made last. The
// page is returned without a parent, so the caller owns it.
VaultHomePage* make_home_page(const VaultRouteContext& context) {
  auto& scope = *context.scope;
  // Read once: the callbacks below keep this pointer, so a page goes on using the locale it was
  // built with.
  const auto* table = &l10n::localizations_for(scope.read(core::locale_provider));
  auto helpers = std::make_shared<PageHelpers>();
  auto anchor = std::make_shared<QPointer<QWidget>>();
  VaultHomeParts parts{scope, *context.timers, context.toasts, table, context.scale};
  parts.detail = [context, table, helpers](models::VaultItemPtr item, OnEditItem on_edit, QWidget* parent) {
    auto services = panel_services(context, *table, *helpers);
    services.on_edit = std::move(on_edit);
    auto* panel = new detail::ItemDetailPanel(std::move(item), std::move(services), parent);
    // The callbacks in the pane may be called after the panel is deleted. Both then do nothing,
    // which means a function waiting for the content to be placed is not run at all.
    QPointer<detail::ItemDetailPanel> shown(panel);
    return DetailPane{panel,
                      [shown](models::VaultItemPtr next) {
                        if (shown) shown->set_item(std::move(next));
                      },
                      [shown](std::function<void()> placed) {
                        if (shown) shown->when_placed(std::move(placed));
                      }};
  };
  // A context's editor replaces the built-in one completely, including its check before closing.
  if (context.editor) {
    parts.editor = context.editor;
  } else {
    parts.editor = [context](const EditorTarget& target, QWidget* parent) {
      // A target without a kind falls back to Login. The final true marks the editor as embedded,
      // so make_editor gives it no route to pop.
      ItemEditTarget editing{target.id, target.kind.value_or(models::ItemKind::Login), true};
      QPointer<ItemEditPage> page(make_editor(editing, context, parent));
      // If the editor is already gone there is nothing left to confirm, so the answer is a ready
      // true and leaving is not held up.
      return EditorPane{page.data(), [page] { return page ? page->confirm_exit() : core::Task<bool>::ready(true); }};
    };
  }
  // The context's pane is copied first and then overwritten: scope, table, scale and toasts set in
  // it are ignored, while its other parts survive. The two AI parts are filled in only where it
  // left them empty.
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
  // `pane` is copied at this point, so it must stay below the lines that complete parts.pane, or
  // the list's banner would lack the AI text and card.
  parts.configure_list = [context, table, helpers, anchor, pane = parts.pane](list::ItemListPanelParts& list) {
    list.run_item_action = [context, table, helpers, anchor](models::VaultItemPtr item, const std::string& action) {
      // Passes the page's guarded pointer as it is now. Once the page is deleted it is null, and
      // run_list_action returns without acting.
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
      // The first callback tells the scan whether the page still exists, so a scan that outlasts
      // it can find out.
      LabelScanContext scan{context.scope,
                            table,
                            [anchor] { return !anchor->isNull(); },
                            {},
                            [toasts = context.toasts](const std::string& text) {
                              // Toasts are optional in the context, so a message without a
                              // presenter is dropped.
                              if (toasts != nullptr) toasts->show(text);
                            },
                            nullptr};
      // Two tests: the provider may hold no value, and the value may be a null pointer. In either
      // case the scan runs with no lock service set.
      if (auto lock = context.scope->read(core::auto_lock_service_provider); lock && *lock)
        scan.auto_lock = lock->get();
      return scan_label_for_new_item(scan, std::move(on_groups));
    };
  // Made on first use, so it sees the finished parts.
  auto finished = std::make_shared<std::optional<VaultHomeParts>>();
  // The narrow home needs the same parts as the page, but those are moved into the page below. It
  // therefore reads a separate copy through the shared slot, and gives null while that slot is
  // empty.
  parts.narrow_home = [context, finished](QWidget* parent) -> QWidget* {
    if (!*finished) return nullptr;
    return make_narrow_home(context, **finished, parent);
  };
  // Any change to `parts` has to come before this copy, or the narrow home misses it. It also has
  // to precede the std::move below, which leaves `parts` without its contents.
  finished->emplace(parts);
  (*finished)->narrow_home = nullptr;  // no cycle through the copy
  auto* page = new VaultHomePage(std::move(parts));
  *anchor = page;
  new HelpersHolder(helpers, page);
  return page;
}

// Without a navigator the page is still built, but gets neither an edit nor a back callback.
QWidget* make_item_page(const std::string& id, const VaultRouteContext& context) {
  auto& scope = *context.scope;
  const auto& table = l10n::localizations_for(scope.read(core::locale_provider));
  auto helpers = std::make_shared<PageHelpers>();
  auto navigator = navigator_of(scope);
  detail::ItemDetailPageParts parts;
  parts.panel = panel_services(context, table, *helpers);
  // A raw pointer; the shared one captured by narrow_view below keeps the navigator alive with it.
  parts.navigator = navigator.get();
  if (navigator) {
    parts.panel.on_edit = [navigator](const std::string& item_id) {
      // Edit opens a route of its own here, unlike the home page, where the editor takes the place
      // of the detail pane.
      navigator->push(router::AppRoutes::edit_item_path(item_id), std::nullopt);
    };
    parts.panel.on_back = [navigator] {
      if (navigator->can_pop()) navigator->pop();
    };
  }
  // Copies the panel services, so it has to follow the block that sets on_edit and on_back; placed
  // above it, the narrow view would have neither.
  parts.narrow_view = [services = parts.panel, navigator](models::VaultItemPtr item, QWidget* parent) -> QWidget* {
    mobile::MobileItemDetailParts narrow;
    narrow.panel = services;
    narrow.navigator = navigator.get();
    return new mobile::MobileItemDetailView(std::move(item), std::move(narrow), parent);
  };
  auto* page = new detail::ItemDetailPage(id, std::move(parts));
  new HelpersHolder(helpers, page);
  return page;
}

QWidget* make_generator_page(const VaultRouteContext& context) {
  const auto* table = &l10n::localizations_for(context.scope->read(core::locale_provider));
  const auto navigator = navigator_of(*context.scope);
  // Narrow form applies on the mobile layout when there is nothing to go back to. As a tab with
  // can_pop() false this gives true; pushed over another route, can_pop() is true and it gives
  // false. With no navigator the layout alone decides. It is worked out once, when the page is
  // made.
  const bool narrow = context.layout == shell::LayoutMode::mobile && !(navigator && navigator->can_pop());
  return new generator::PasswordGeneratorPage(
      {.services = {context.scope, context.timers, table, context.scale}, .toasts = context.toasts, .narrow = narrow});
}

}  // namespace

// Gives null under the same conditions as make_vault_route_page. The page returned already has the
// waiting place as parent, so it is deleted with it unless it is moved elsewhere first.
QWidget* make_prepared_home_page(const VaultRouteContext& context, QWidget& waiting_place, QSize size) {
  if (context.scope == nullptr || context.timers == nullptr) return nullptr;
  auto* page = make_home_page(context);
  page->prepare(waiting_place, size);
  return page;
}

// Names are matched exactly, and null stands for an unknown name, a missing required parameter or
// an incomplete context, so the caller must test the result.
QWidget* make_vault_route_page(std::string_view name, const std::map<std::string, std::string>& parameters,
                               const VaultRouteContext& context) {
  if (context.scope == nullptr || context.timers == nullptr) return nullptr;
  if (name == "home") return make_home_page(context);
  if (name == "generator") return make_generator_page(context);
  // Goes through the tab factories, so a page factory set in the context serves the route as well
  // as the narrow home's tab.
  if (name == "trash" || name == "archived")
    return narrow_tab_factories(context).trash_archive_page(
        name == "trash" ? mobile::ManageList::trash : mobile::ManageList::archived, nullptr);
  if (name == "item") {
    const auto id = parameters.find("id");
    // Only a missing id is refused. An empty id, or one that matches no item, is passed on to the
    // page.
    if (id == parameters.end()) return nullptr;
    return make_item_page(id->second, context);
  }
  if (name == "item-edit") {
    const auto id = parameters.find("id");
    if (id == parameters.end()) return nullptr;
    // The route carries just an id, so Login fills the kind field. False makes it a route page
    // that pops itself on closing.
    return make_editor({id->second, models::ItemKind::Login, false}, context, nullptr);
  }
  if (name == "item-new") {
    const auto kind = parameters.find("kind");
    // A missing kind is passed as empty text, which leaves the choice of a default to
    // new_item_kind_of.
    const auto chosen = router::new_item_kind_of(kind == parameters.end() ? std::string_view() : kind->second);
    // No id means a new item, where the edit route above passes one.
    return make_editor({std::nullopt, chosen, false}, context, nullptr);
  }
  return nullptr;
}

}  // namespace vault_ui::vault::home
