/*
 * Builds the phone-width home page: a banner strip, a stack of four or so tab slots beside an
 * optional detail pane, and a tab bar, all driven by state_ and by values in the shared scope. Tab
 * taps, quick actions and callbacks from the tabs change state_ first; show_state then makes the
 * widgets match it and arrange fits them to the window. Scope listeners feed remote requests,
 * banners, the security count and the detail pane. Work that may finish after the page has gone
 * holds it through a QPointer and tests that first. The strip's pending banner keeps its own timer
 * and reads the same request list.
 */
#include "vault_ui/mobile/narrow_home_page.hpp"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "app_core/services/quick_actions.hpp"
#include "app_core/services/vault_providers.hpp"
#include "app_core/services/watchtower.hpp"
#include "design_system/icons/tile_icons.hpp"
#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"
#include "design_system/widgets/plain_label.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"
#include "vault_ui/frames/mobile_tab_bar.hpp"
#include "vault_ui/mobile/feature_tour.hpp"
#include "vault_ui/mobile/home_tab.hpp"
#include "vault_ui/router/app_routes.hpp"
#include "vault_ui/router/navigator.hpp"
#include "vault_ui/utils/item_actions.hpp"
#include "vault_ui/utils/ui_helpers.hpp"
#include "vault_ui/vault/home/home_new_item_host.hpp"
#include "vault_ui/vault/panes/home_pane_views.hpp"
#include "vault_ui/vault/remote_approval_sheet.hpp"
#include "vault_ui/vault/remote_grant_banner.hpp"

namespace vault_ui::mobile {

namespace ds = design_system;
namespace models = app_core::models;
namespace svc = app_core::services;
namespace home = vault::home;
using svc::Task;

namespace {

QString page_text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The object name is more than a label here: slot_page recognises a slot that has not been built
// by the name "narrow_slot_empty".
QWidget* page_placeholder(const char* name, QWidget* parent) {
  auto* widget = new QWidget(parent);
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

// Takes a widget out of the page at once but leaves its deletion to the event loop, because the
// call can come from inside that widget. One such path is the pending banner's prune, which can
// empty the request list and so lead update_banners to discard that same banner. Null is accepted.
void page_discard(QWidget* widget) {
  if (widget == nullptr) return;
  widget->hide();
  widget->setParent(nullptr);
  widget->deleteLater();
}

// The page as the new-item flow sees it: always the sheet, never an
// editor to leave first.
class NarrowNewItemHost final : public home::HomeNewItemHost {
 public:
  NarrowNewItemHost(NarrowHomePage* page, const NarrowHomeParts& parts)
      : HomeNewItemHost(page, home::home_new_item_parts(parts)), page_(page), parts_(parts) {}
  shell::LayoutMode layout_mode() const override { return shell::LayoutMode::mobile; }
  Task<std::optional<home::NewItemChoice>> show_menu(bool, bool offer_scan) override {
    // The page is tested before parts_ is used, since parts_ refers to a member of the page and
    // goes with it.
    if (page_.isNull()) return Task<std::optional<home::NewItemChoice>>::ready(std::nullopt);
    if (parts_.new_item_menu) return parts_.new_item_menu(*page_, offer_scan);
    // The caller's first flag is dropped and true is passed in its place; offer_scan goes through
    // unchanged.
    return HomeNewItemHost::show_menu(true, offer_scan);
  }
  Task<bool> confirm_editor_exit() override { return Task<bool>::ready(true); }
  // After accounts were saved the search tab shows the whole list.
  Task<std::optional<int>> review_groups(home::AccountGroups groups) override {
    if (!parts_.review_groups) return Task<std::optional<int>>::ready(std::nullopt);
    app_core::async::Promise<std::optional<int>, svc::ServiceError> passed;
    QPointer<NarrowHomePage> page = page_;
    auto* scope = &parts_.scope;
    HomeNewItemHost::review_groups(std::move(groups))
        .then(nullptr, [passed, page, scope](Task<std::optional<int>>::Result saved) mutable {
          // Three things must hold: the review succeeded, it returned a count, and the count is
          // above zero. A result of 3 stores "browse", which the page's listener picks up as a
          // quick action; 0, no count or an error leaves the current tab alone. The page test also
          // guards scope, which was reached through the page's parts.
          if (saved && *saved && **saved > 0 && !page.isNull())
            scope->set(svc::pending_quick_action_provider, std::optional<std::string>("browse"));
          // The outcome is handed on in every case, so the waiting flow also learns of errors and
          // of a review that saved nothing.
          passed.complete(std::move(saved));
        });
    return passed.future();
  }

 private:
  QPointer<NarrowHomePage> page_;
  const NarrowHomeParts& parts_;
};

}  // namespace

RemotePendingBanner::RemotePendingBanner(app_core::state::Scope& scope, app_core::time::TimerScheduler& timers,
                                         const app_core::l10n::AppLocalizations& table,
                                         std::function<void(svc::RemoteApprovalRequest)> on_view,
                                         const ds::Scale& scale, QWidget* parent)
    : QWidget(parent),
      scope_(scope),
      timers_(timers),
      table_(table),
      on_view_(std::move(on_view)),
      scale_(scale),
      timer_(timers) {
  setObjectName(QStringLiteral("remote_pending_banner"));
  const auto& colors = ds::zelvi(parent);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(scale.margins(16, 10, 12, 10));
  row->setSpacing(scale.px(10));
  row->addWidget(new ds::ZelviIcon(ds::ZelviIcons::bell, 16, ds::to_qcolor(colors.brand), scale, this));
  auto* label = ds::plain_label({}, ds::ZelviText::row_title(colors), scale, this);
  label->setObjectName(QStringLiteral("remote_pending_text"));
  // Caps the text at two lines: a line spacing of 18 pixels allows a height of 36.
  label->setMaximumHeight(static_cast<int>(std::ceil(label->fontMetrics().lineSpacing() * 2.0)));
  label_ = label;
  row->addWidget(label, 1);
  ds::ZelviButtonOptions view;
  view.label = page_text(table.narrow_pending_view());
  view.size = ds::ZelviButtonSize::sm;
  view.on_pressed = [this] {
    // The list is filtered again at the moment of the press, because a request can run out between
    // two timer ticks. The first one still live is opened, and with none left the press does
    // nothing.
    const auto live = live_requests(scope_.read(svc::pending_remote_requests_provider), timers_.clock().unix_ms());
    if (!live.empty() && on_view_) on_view_(live.front());
  };
  row->addWidget(new ds::ZelviButton(std::move(view), scale, this));
  subscription_ = scope.listen(svc::pending_remote_requests_provider, [this](const auto&, const auto&) { refresh(); });
  timer_.start_repeating(pending_banner_prune_interval, [this] { prune(); });
  // Sets the first text and visibility directly, without waiting for a change or for the first
  // timer tick.
  refresh();
}

QString RemotePendingBanner::text() const { return static_cast<QLabel*>(label_)->text(); }

// Drops requests that are no longer live at the current time. With nothing to drop it just redraws
// the text, which also depends on the time, and leaves the scope untouched. With 3 stored and 2
// live, the 2 are written back, and the listeners on the list do the updating, both here and in
// the page.
void RemotePendingBanner::prune() {
  const auto requests = scope_.read(svc::pending_remote_requests_provider);
  auto live = live_requests(requests, timers_.clock().unix_ms());
  if (live.size() == requests.size()) {
    refresh();
    return;
  }
  scope_.set(svc::pending_remote_requests_provider, std::move(live));
}

// The label text and the banner's visibility come from one optional value, so the banner is hidden
// whenever there is nothing to say.
void RemotePendingBanner::refresh() {
  const auto text =
      pending_banner_text(table_, scope_.read(svc::pending_remote_requests_provider), timers_.clock().unix_ms());
  static_cast<QLabel*>(label_)->setText(text ? page_text(*text) : QString());
  setVisible(text.has_value());
}

void RemotePendingBanner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), ds::to_qcolor(ds::zelvi(this).brand_soft));
}

NarrowHomePage::NarrowHomePage(NarrowHomeParts parts, QWidget* parent) : QWidget(parent), parts_(std::move(parts)) {
  setObjectName(QStringLiteral("narrow_home"));
  // The window's size decides the layout; this page must never hold it wide.
  setMinimumSize(1, 1);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* banners = new QWidget(this);
  banners_ = new QVBoxLayout(banners);
  banners_->setContentsMargins(0, 0, 0, 0);
  banners_->setSpacing(0);
  column->addWidget(banners);
  row_ = new QHBoxLayout;
  row_->setContentsMargins(0, 0, 0, 0);
  row_->setSpacing(0);
  content_ = page_placeholder("narrow_content", this);
  auto* content_box = new QVBoxLayout(content_);
  content_box->setContentsMargins(0, 0, 0, 0);
  stack_ = new QStackedWidget(content_);
  content_box->addWidget(stack_);
  for (int slot = 0; slot < narrow_stack_slots; ++slot) {
    slots_[static_cast<std::size_t>(slot)] = page_placeholder("narrow_slot_empty", stack_);
    stack_->addWidget(slots_[static_cast<std::size_t>(slot)]);
  }
  row_->addWidget(content_, 1);
  separator_ = page_placeholder("narrow_split_separator", this);
  separator_->setAutoFillBackground(true);
  QPalette palette = separator_->palette();
  palette.setColor(QPalette::Window, ds::to_qcolor(ds::zelvi(this).border));
  separator_->setPalette(palette);
  // Half a unit can round down to zero pixels at small scales; the lower bound of 1 keeps the line
  // visible.
  separator_->setFixedWidth(std::max(1, parts_.scale.px(0.5)));
  row_->addWidget(separator_);
  detail_host_ = page_placeholder("narrow_split_detail", this);
  auto* detail_box = new QVBoxLayout(detail_host_);
  detail_box->setContentsMargins(0, 0, 0, 0);
  row_->addWidget(detail_host_, 1);
  column->addLayout(row_, 1);
  tab_bar_ = new frames::ZelviMobileTabBar(
      *parts_.table, [this](MobileTab tab) { on_tab_changed(tab); }, parts_.scale, this);
  tab_bar_->setObjectName(QStringLiteral("narrow_tab_bar"));
  column->addWidget(tab_bar_);

  auto& scope = parts_.scope;
  subscriptions_.push_back(
      scope.listen(svc::pending_quick_action_provider, [this](const auto&, const std::optional<std::string>& next) {
        // A home the shell has replaced waits hidden for its deletion; the
        // action is left for the home shown next, which takes it when shown.
        if (isWindow() || isVisibleTo(window())) consume_quick_action(next);
      }));
  subscriptions_.push_back(scope.listen(
      svc::incoming_remote_request_provider,
      [this](const auto&, const std::optional<svc::RemoteApprovalRequest>& next) { maybe_show_remote_request(next); }));
  subscriptions_.push_back(scope.listen(svc::incoming_remote_summary_provider,
                                        [this](const auto&, const std::optional<svc::RemoteApprovalSummary>& next) {
                                          // maybe_show_pending_summary clears this same value, and
                                          // the test lets that change to empty pass without
                                          // another round.
                                          if (next) maybe_show_pending_summary();
                                        }));
  const auto banners_change = [this](const auto&, const auto&) { update_banners(); };
  subscriptions_.push_back(scope.listen(svc::active_remote_grant_provider, banners_change));
  subscriptions_.push_back(scope.listen(svc::pending_remote_requests_provider, banners_change));
  subscriptions_.push_back(
      scope.listen(svc::security_attention_count_provider,
                   [this](const auto&, std::int64_t count) { tab_bar_->set_security_count(static_cast<int>(count)); }));
  // All three values describe one selection and can change one after another, so update_detail
  // must cope with repeated calls; it returns early when the pane already shows the right thing.
  const auto detail_change = [this](const auto&, const auto&) { update_detail(); };
  subscriptions_.push_back(scope.listen(svc::selected_item_id_provider, detail_change));
  subscriptions_.push_back(scope.listen(svc::selected_item_provider, detail_change));
  subscriptions_.push_back(scope.listen(svc::selected_item_detail_provider, detail_change));
  tab_bar_->set_security_count(static_cast<int>(scope.read(svc::security_attention_count_provider)));
  // Passing this as the context object makes Qt drop the connection when the page is destroyed.
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive) pull_remote_requests();
  });
  if (parts_.tour != nullptr) {
    tour_ = std::make_unique<FeatureTourScope>(FeatureTour::home, scope, parts_.timers, *parts_.tour,
                                               std::set<std::string>{std::string(tour_key_tabs)});
    tour_->register_scope();
  }
  update_banners();
  show_state();
  arrange();
}

// The subscriptions go first, so no listener can call into the page while the tour is being
// disposed of.
NarrowHomePage::~NarrowHomePage() {
  subscriptions_.clear();
  if (tour_) tour_->dispose();
}

std::int64_t NarrowHomePage::now_ms() const { return parts_.timers.clock().unix_ms(); }

QWidget* NarrowHomePage::slot_page(int slot) const {
  QWidget* page = slots_[static_cast<std::size_t>(slot)];
  return page != nullptr && page->objectName() == QStringLiteral("narrow_slot_empty") ? nullptr : page;
}

void NarrowHomePage::on_tab_changed(MobileTab tab) { apply(change_tab(state_, tab)); }

void NarrowHomePage::browse_codes() {
  // The qualification is needed because this method hides the free function of the same name. That
  // function changes state_, and show_state then rebuilds the search tab if its filters differ.
  mobile::browse_codes(state_);
  show_state();
}

// The order matters: the query is cleared before the tab is shown, so a new search tab does not
// start with old text; focus is requested once that tab exists; the sheet opens last, over the
// finished tab.
void NarrowHomePage::apply(const TabEffects& effects) {
  if (effects.clear_query) query_.set_text({});
  show_state();
  if (effects.focus_search) query_.request_focus();
  if (effects.open_new_item_sheet) open_create_sheet();
}

HomeTab* NarrowHomePage::make_home_tab() {
  HomeTabParts tab;
  tab.scope = &parts_.scope;
  tab.timers = &parts_.timers;
  tab.table = parts_.table;
  tab.toasts = parts_.toasts;
  tab.scale = parts_.scale;
  tab.open_search = [this] { on_tab_changed(MobileTab::search); };
  tab.browse_codes = [this] { browse_codes(); };
  tab.add = [this] { open_create_sheet(); };
  tab.split = [this] { return logical_split(); };
  tab.pane = parts_.pane;
  tab.notice_banner = parts_.notice_banner;
  // Uses the page's own clock rather than the system's, so the hour agrees with the rest of the
  // page's timing. The conversion is to local time, giving 0 to 23.
  tab.local_hour = [this] { return QDateTime::fromMSecsSinceEpoch(now_ms()).time().hour(); };
  return new HomeTab(std::move(tab), stack_);
}

QWidget* NarrowHomePage::make_search_tab() {
  // Remembers the filters this tab was built with; show_state compares them with state_ to decide
  // whether the tab can stay.
  search_start_ = {state_.kind_filter, state_.codes_only, state_.from_quick_action};
  SearchTabContext context;
  context.query = &query_;
  context.start = search_start_;
  context.on_back = [this] { on_tab_changed(MobileTab::home); };
  context.open_item = [this](const std::string& id) {
    parts_.scope.set(svc::selected_item_id_provider, std::optional<std::string>(id));
    // In a split the selection set above is enough, as the detail pane follows it. Without one
    // there is no pane, so the item gets a page of its own.
    if (!logical_split()) push(router::AppRoutes::item_path(id));
  };
  QWidget* tab = parts_.tabs.search_tab ? parts_.tabs.search_tab(context, stack_) : nullptr;
  if (tab == nullptr) tab = page_placeholder("search_tab_placeholder", stack_);
  return tab;
}

QWidget* NarrowHomePage::make_slot_page(int slot) {
  QWidget* page = nullptr;
  switch (slot) {
    case 1:
      if (parts_.generator_page) page = parts_.generator_page(stack_);
      break;
    case 2:
      if (parts_.tabs.security_page) {
        SecurityPageContext context;
        context.open_item = [this](const std::string& id) { open_item(id); };
        page = parts_.tabs.security_page(context, stack_);
      }
      break;
    case 3:
      if (parts_.settings_page) page = parts_.settings_page(stack_);
      break;
    default: break;
  }
  return page != nullptr ? page : page_placeholder("narrow_slot_placeholder", stack_);
}

// Brings the stack and the tab bar in line with state_. It can be called at any time, since it
// replaces just what no longer fits; callers change state_ first.
void NarrowHomePage::show_state() {
  // Slot 0: the home and search tabs take turns, each made afresh.
  QWidget*& first = slots_[0];
  const bool want_search = state_.current == MobileTab::search;
  const SearchTabStart start{state_.kind_filter, state_.codes_only, state_.from_quick_action};
  // A visible search tab is kept while its kind and codes-only filters match. If it was built
  // without a filter and codes_only then turns true, it is built afresh; a change in
  // from_quick_action alone does not cause that.
  const bool search_current = search_tab_ && first == search_tab_.data() && start.kind == search_start_.kind &&
                              start.codes_only == search_start_.codes_only;
  const bool home_current = home_tab_ != nullptr && first == home_tab_;
  if ((want_search && !search_current) || (!want_search && !home_current)) {
    QWidget* old = first;
    QWidget* next = nullptr;
    if (want_search) {
      home_tab_ = nullptr;
      next = make_search_tab();
      search_tab_ = next;
    } else {
      search_tab_ = nullptr;
      home_tab_ = make_home_tab();
      next = home_tab_;
    }
    // Inserting before removing keeps the other indices right: the new page takes 0, the old one
    // moves to 1, and removing it brings the later slots back to their own numbers.
    stack_->insertWidget(0, next);
    stack_->removeWidget(old);
    page_discard(old);
    first = next;
    ++builds_[0];
  }
  for (int slot = 1; slot < narrow_stack_slots; ++slot) {
    const auto index = static_cast<std::size_t>(slot);
    // The other slots are built on the first visit to their tab and then kept, so they hold their
    // state when the user switches away.
    const bool visited = std::any_of(state_.visited.begin(), state_.visited.end(),
                                     [slot](MobileTab tab) { return slot_of(tab) == slot; });
    if (!visited || slot_page(slot) != nullptr) continue;
    QWidget* page = make_slot_page(slot);
    stack_->insertWidget(slot, page);
    stack_->removeWidget(slots_[index]);
    page_discard(slots_[index]);
    slots_[index] = page;
    ++builds_[index];
  }
  // Must follow the swaps above, because QStackedWidget shifts its current index as widgets are
  // inserted and removed.
  stack_->setCurrentIndex(slot_of(state_.current));
  tab_bar_->set_current(frames::highlighted_tab(state_.current));
  arrange();
}

void NarrowHomePage::consume_quick_action(const std::optional<std::string>& action) {
  if (!action) return;
  // `action` may be the stored value itself, which clearing replaces.
  const NarrowQuickAction parsed = parse_narrow_quick_action(*action);
  // Cleared before the action is carried out, so it is taken once. The listener may run again for
  // this change, but it then gets an empty value and returns at the top.
  parts_.scope.set(svc::pending_quick_action_provider, std::optional<std::string>());
  auto vault = parts_.scope.read(svc::vault_service_provider);
  // Without a vault service each id counts as missing, so the action is worked out as for an
  // unknown item.
  const auto exists = [&vault](const std::string& id) { return vault && (*vault)->get(id) != nullptr; };
  const QuickActionEffects effects = apply_quick_action(state_, parsed, exists);
  // Pages lying over the home are closed before the tab changes; an item or other page the action
  // asks for is pushed afterwards and so ends up on top.
  if (effects.pop_to_root) pop_to_root();
  if (effects.set_query) query_.set_text(QString::fromStdString(*effects.set_query));
  apply(effects.tab);
  if (effects.open_item) open_item(*effects.open_item);
  if (effects.push_ai_center) push(std::string(ai_center_location));
  if (effects.start_tour) start_tour(true);
}

void NarrowHomePage::open_create_sheet() {
  home::NewItemFlow flow{&parts_.scope, new_item_host(), parts_.table, parts_.recognise};
  home::open_new_item_menu(std::move(flow));
}

std::shared_ptr<home::NewItemHost> NarrowHomePage::new_item_host() {
  // Shared ownership lets a running flow keep its host after this call returns; the host itself
  // does not keep the page alive.
  return std::make_shared<NarrowNewItemHost>(this, parts_);
}

RemoteSheetDone NarrowHomePage::show_request(const svc::RemoteApprovalRequest& request) {
  if (parts_.show_request) return parts_.show_request(*this, request);
  // The callback below captures the toast pointer and not the page, and with no toasts its
  // messages are dropped.
  auto* toasts = parts_.toasts;
  auto context = vault::remote_sheet_context(
      parts_.scope, *parts_.table,
      [toasts](const std::string& text, vault::ToastKind kind) {
        if (toasts == nullptr) return;
        if (kind == vault::ToastKind::Warning)
          toasts->show_warning(text);
        else
          toasts->show(text);
      },
      parts_.timers.clock());
  context.scale = parts_.scale;
  return vault::show_remote_approval_sheet(*this, request, std::move(context));
}

void NarrowHomePage::maybe_show_remote_request(const std::optional<svc::RemoteApprovalRequest>& request) {
  // The dereference below relies on gate_ refusing an empty request.
  if (!gate_.try_open(request, now_ms())) return;
  open_remote_sheet(*request);
}

// Shows one request and, when its sheet is done, asks gate_ whether the latest stored request
// should follow. If so it calls itself, so requests appear one after another and not stacked. The
// sheet's result is not examined: an error moves on in the same way as an answer.
void NarrowHomePage::open_remote_sheet(const svc::RemoteApprovalRequest& request) {
  QPointer<NarrowHomePage> self(this);
  show_request(request).then(nullptr, [self](RemoteSheetDone::Result) {
    if (self.isNull()) return;
    const auto latest = self->parts_.scope.read(svc::incoming_remote_request_provider);
    if (self->gate_.closed(latest, self->now_ms())) self->open_remote_sheet(*latest);
  });
}

void NarrowHomePage::maybe_show_pending_summary() {
  const auto summary = parts_.scope.read(svc::incoming_remote_summary_provider);
  if (!summary) return;
  // The summary was copied out above, so clearing the stored one first is harmless and keeps it
  // from being shown twice.
  parts_.scope.set(svc::incoming_remote_summary_provider, std::optional<svc::RemoteApprovalSummary>());
  if (parts_.show_summary)
    parts_.show_summary(*this, *summary);
  else
    vault::show_remote_summary_sheet(*this, *summary, *parts_.table, parts_.scale);
}

void NarrowHomePage::update_banners() {
  const auto grant = parts_.scope.read(svc::active_remote_grant_provider);
  if (!grant && grant_banner_) {
    page_discard(grant_banner_.data());
    grant_banner_ = nullptr;
  }
  // The grant is handed over at construction, so each call with a grant replaces the banner with
  // one for the current value. The pending banner below reads the scope itself and is kept as long
  // as requests wait.
  if (grant && parts_.toasts != nullptr) {
    page_discard(grant_banner_.data());
    grant_banner_ = new vault::RemoteGrantBanner(parts_.scope, parts_.timers, *parts_.table, *parts_.toasts, *grant,
                                                 parts_.scale, this);
    grant_banner_->setObjectName(QStringLiteral("remote_grant_banner"));
    // Index 0 keeps the grant above the pending banner, whichever of them appeared first.
    banners_->insertWidget(0, grant_banner_);
  }
  const bool waiting = !parts_.scope.read(svc::pending_remote_requests_provider).empty();
  if (!waiting && pending_banner_) {
    page_discard(pending_banner_.data());
    pending_banner_ = nullptr;
  }
  if (waiting && !pending_banner_) {
    QPointer<NarrowHomePage> self(this);
    pending_banner_ = new RemotePendingBanner(
        parts_.scope, parts_.timers, *parts_.table,
        [self](svc::RemoteApprovalRequest request) {
          if (self) self->show_request(request);
        },
        parts_.scale, this);
    banners_->addWidget(pending_banner_);
  }
}

// Unlike the search tab's handler, this pushes the item's page even when the window is wide enough
// for a split, since the detail pane shows beside slot 0 alone.
void NarrowHomePage::open_item(const std::string& id) {
  parts_.scope.set(svc::selected_item_id_provider, std::optional<std::string>(id));
  push(router::AppRoutes::item_path(id));
}

void NarrowHomePage::push(const std::string& location) {
  if (auto navigator = parts_.scope.read(router::navigator_provider)) (*navigator)->push(location);
}

void NarrowHomePage::pop_to_root() {
  auto navigator = parts_.scope.read(router::navigator_provider);
  if (!navigator) return;
  while ((*navigator)->can_pop()) (*navigator)->pop();
}

// Decides from the whole window's size in logical units, not from this page's own: 1200 by 900
// device pixels at a factor of 1.5 are judged as 800 by 600.
bool NarrowHomePage::logical_split() const {
  const QWidget* frame = window();
  const double factor = parts_.scale.factor();
  return utils::mobile_split_of(
      QSize(static_cast<int>(frame->width() / factor), static_cast<int>(frame->height() / factor)));
}

void NarrowHomePage::arrange() {
  const bool split = logical_split();
  // The history is given the window's own split, not split_, so moving to another tab in a wide
  // window does not count as leaving the split.
  if (split_history_.left_split(split)) {
    // The selected item stays in view as its own page, once, after the frame.
    if (const auto id = parts_.scope.read(svc::selected_item_id_provider)) {
      QPointer<NarrowHomePage> self(this);
      // Pushing waits for the event loop, so navigation does not run in the middle of a resize.
      // The id is copied, as the selection may change before then.
      QTimer::singleShot(0, this, [self, id = *id] {
        if (self.isNull()) return;
        auto navigator = self->parts_.scope.read(router::navigator_provider);
        if (!navigator) return;
        const auto top = (*navigator)->top_location();
        // If some page already lies over the home, it stays on top and the item is not pushed.
        if (top && *top != "/") return;
        (*navigator)->push(router::AppRoutes::item_path(id));
      });
    }
  }
  split_ = split && slot_of(state_.current) == 0;
  separator_->setVisible(split_);
  detail_host_->setVisible(split_);
  if (split_) {
    // The width is worked out in logical units and turned back into device pixels; at a factor of
    // 1.5 an answer of 400 becomes 600.
    const double width = split_content_width(window()->width() / parts_.scale.factor());
    content_->setFixedWidth(static_cast<int>(std::lround(width * parts_.scale.factor())));
  } else {
    // Undoes setFixedWidth, which sets both limits; otherwise the column would keep its split
    // width after the pane is hidden.
    content_->setMinimumWidth(0);
    content_->setMaximumWidth(QWIDGETSIZE_MAX);
  }
  // Comes after split_ is set, because update_detail reads it to choose between clearing and
  // filling the pane.
  update_detail();
}

// Makes the pane show the selected item, an empty view or, outside a split, nothing.
// detail_widget_, detail_pane_, detail_item_ and detail_empty_shown_ describe one state and must
// change together, as the early returns depend on them.
void NarrowHomePage::update_detail() {
  if (!split_) {
    if (detail_widget_) page_discard(detail_widget_.data());
    detail_widget_ = nullptr;
    detail_pane_ = {};
    detail_item_ = nullptr;
    detail_empty_shown_ = false;
    return;
  }
  auto& scope = parts_.scope;
  const auto selected = scope.read(svc::selected_item_id_provider);
  models::VaultItemPtr item;
  if (selected) {
    const auto loaded = scope.read(svc::selected_item_detail_provider);
    // The loaded detail may still belong to the previous selection. If "b" is selected while the
    // detail is that of "a", the ids differ and selected_item_provider is used until the right
    // detail arrives.
    item = loaded.data() && *loaded.data() && (*loaded.data())->id == *selected
               ? *loaded.data()
               : scope.read(svc::selected_item_provider);
  }
  if (!item) {
    if (detail_empty_shown_ && detail_widget_) return;
    if (detail_widget_) page_discard(detail_widget_.data());
    detail_widget_ = nullptr;
    detail_pane_ = {};
    detail_item_ = nullptr;
    QWidget* empty = nullptr;
    if (parts_.pane) empty = new vault::panes::NoSelectionPane(*parts_.pane, false, detail_host_);
    if (empty == nullptr) empty = page_placeholder("narrow_no_selection", detail_host_);
    detail_widget_ = empty;
    detail_empty_shown_ = true;
    detail_host_->layout()->addWidget(empty);
    empty->show();
    return;
  }
  if (detail_widget_ && !detail_empty_shown_) {
    if (item == detail_item_) return;
    // A new object for the same id, such as an item just edited, is passed to the existing pane
    // where it supports that, which keeps its widget. Another id leads to a new pane.
    if (detail_pane_.show_item && detail_item_ && detail_item_->id == item->id) {
      detail_pane_.show_item(item);
      detail_item_ = item;
      return;
    }
  }
  if (detail_widget_) page_discard(detail_widget_.data());
  detail_widget_ = nullptr;
  detail_empty_shown_ = false;
  auto on_edit = [this](const std::string& id) {
    if (!id.empty()) push(router::AppRoutes::edit_item_path(id));
  };
  detail_pane_ = parts_.detail ? parts_.detail(item, on_edit, detail_host_) : home::DetailPane{};
  // Covers both a missing factory and one that returned no widget, so the lines below can use the
  // widget without a test.
  if (!detail_pane_.widget) detail_pane_.widget = page_placeholder("narrow_detail_placeholder", detail_host_);
  detail_widget_ = detail_pane_.widget;
  detail_item_ = item;
  detail_host_->layout()->addWidget(detail_widget_);
  detail_widget_->show();
}

void NarrowHomePage::start_tour(bool force) {
  if (!tour_) return;
  // The overlay learns the steps' targets as they are now.
  if (auto* overlay = dynamic_cast<OverlayTourController*>(parts_.tour)) {
    // The steps offered depend on whether the home tab lists any recent items; with the search tab
    // showing, home_tab_ is null and this is false.
    const bool has_items = home_tab_ != nullptr && !home_tab_->lists().recent.empty();
    for (auto& step : tour_steps(FeatureTour::home, *parts_.table, has_items)) {
      QWidget* target = nullptr;
      if (step.key == tour_key_search && home_tab_ != nullptr) target = home_tab_->search_bar();
      if (step.key == tour_key_frequent && home_tab_ != nullptr) target = home_tab_->first_recent_row();
      if (step.key == tour_key_tabs) target = tab_bar_;
      // A step with nothing to point at is left out. While the search tab is shown, the search and
      // frequent steps have no target and just the tab bar's step is added.
      if (target != nullptr) overlay->add_step(std::move(step), target);
    }
  }
  tour_->maybe_start(this, {std::string(tour_key_search), std::string(tour_key_frequent), std::string(tour_key_tabs)},
                     force);
}

void NarrowHomePage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  arrange();
}

void NarrowHomePage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  arrange();
  // Later showings still arrange the page, but the start-up work below runs once per page.
  if (took_first_frame_) return;
  took_first_frame_ = true;
  QPointer<NarrowHomePage> self(this);
  // Waits until the first layout is done, so the tour finds its targets in place. The stored
  // values are then read directly, which picks up whatever was set before the page was visible,
  // including a quick action its listener passed over.
  QTimer::singleShot(0, this, [self] {
    if (self.isNull()) return;
    self->start_tour();
    self->consume_quick_action(self->parts_.scope.read(svc::pending_quick_action_provider));
    self->maybe_show_remote_request(self->parts_.scope.read(svc::incoming_remote_request_provider));
    self->maybe_show_pending_summary();
    self->pull_remote_requests();
  });
}

}  // namespace vault_ui::mobile
