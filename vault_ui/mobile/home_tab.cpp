/*
 * Draws a scrolling page from state read out of a shared Scope, and replaces the whole page when
 * the items, the vault info or the sync status change. The listeners only schedule work: a
 * zero-delay timer then runs rebuild(), which takes its contents from home_lists and makes header,
 * cards and rows afresh. Rows and the code card keep a reference to the tab's parts_, and the
 * tab's raw pointers to them last only until the next rebuild. Taps leave through the navigator or
 * the callbacks in HomeTabParts, while the code card runs its own repeating timer and fills its
 * label and ring from asynchronous results.
 */
#include "vault_ui/mobile/home_tab.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "app_core/services/account_tools.hpp"
#include "app_core/services/favicon_service.hpp"
#include "app_core/services/sync_health.hpp"
#include "app_core/services/sync_service.hpp"
#include "app_core/services/vault_info_service.hpp"
#include "app_core/services/vault_providers.hpp"
#include "app_core/state/collaborator.hpp"
#include "design_system/icons/tile_icons.hpp"
#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/tokens/zelvi_layout_tokens.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"
#include "design_system/widgets/cards.hpp"
#include "design_system/widgets/plain_label.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "design_system/widgets/zelvi_input.hpp"
#include "design_system/widgets/zelvi_text_link.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"
#include "vault_ui/auth/auth_frame.hpp"
#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/router/app_routes.hpp"
#include "vault_ui/router/navigator.hpp"
#include "vault_ui/utils/item_actions.hpp"
#include "vault_ui/utils/site_icons.hpp"
#include "vault_ui/vault/item_kind_table.hpp"
#include "vault_ui/vault/item_quick_actions.hpp"
#include "vault_ui/vault/item_swipe_actions.hpp"
#include "vault_ui/vault/list/row_text.hpp"
#include "vault_ui/vault/panes/home_pane_views.hpp"

namespace vault_ui::mobile {

namespace ds = design_system;
namespace models = app_core::models;
namespace svc = app_core::services;

namespace {

// Compared with the time between press and release, so a hold of 499 ms is still a tap and one of
// 500 ms is a long press.
constexpr std::chrono::milliseconds home_long_press_after{500};
// Unscaled radius shared by the painted cards and the swipe wrappers around the rows, so change it
// here to keep their corners alike.
constexpr double home_card_radius = 14;

// Passes the length explicitly because a string_view need not end in a NUL. The bytes are read as
// UTF-8.
QString tab_text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QWidget* tab_gap(double height, const ds::Scale& scale, QWidget* parent) {
  auto* spacer = new QWidget(parent);
  spacer->setFixedHeight(scale.px(height));
  return spacer;
}

// Does nothing when the scope yields no navigator, so callers need no check of their own.
void tab_push(app_core::state::Scope& scope, const std::string& location) {
  if (auto navigator = scope.read(router::navigator_provider)) (*navigator)->push(location);
}

// Maps the service's state to the badge's own enum. The switch has no default, which lets a
// compiler with enum warnings point out a state added later; a value outside the named ones ends
// as local_only.
ds::SyncState tab_badge_state(svc::SyncState state) {
  switch (state) {
    case svc::SyncState::Synced: return ds::SyncState::synced;
    case svc::SyncState::Syncing: return ds::SyncState::syncing;
    case svc::SyncState::Offline: return ds::SyncState::offline;
    case svc::SyncState::Error: return ds::SyncState::error;
    case svc::SyncState::Attention: return ds::SyncState::attention;
    case svc::SyncState::LocalOnly: return ds::SyncState::local_only;
  }
  return ds::SyncState::local_only;
}

// Logins get a site icon, other kinds a category tile. The size argument affects the site icon
// only, as the category tile is fixed at 32. The scope is dereferenced for logins, so it must not
// be null there.
QWidget* tab_row_icon(const models::VaultItem& item, double size, app_core::state::Scope* scope, const ds::Scale& scale,
                      QWidget* parent) {
  if (item.kind != models::ItemKind::Login)
    return new ds::CategoryIcon(tab_text(vault::item_kind_category_key(item.kind)), 32, 8, scale, parent);
  // Stays empty for a login without a host; the title is handed over as well in either case.
  std::optional<QString> host;
  if (item.host) host = tab_text(*item.host);
  auto* icon = new ds::BrandFavicon(host, tab_text(item.title), {}, size, 8, scale, parent);
  // The icon is built first and fed afterwards, with a key derived from the item, so the row's
  // layout does not depend on the favicon service.
  utils::feed_site_icon(*icon, *app_core::state::collaborator(*scope, svc::favicon_service_provider),
                        vault::list::favicon_key(item));
  return icon;
}

// A card in the surface colour that clips its rows.
class HomeSurfaceCard final : public QWidget {
 public:
  HomeSurfaceCard(const ds::Scale& scale, QWidget* parent) : QWidget(parent), scale_(scale) {}

 protected:
  // The colour is looked up at each paint rather than stored, so a repaint picks up the current
  // surface colour.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), scale_.exact(home_card_radius), scale_.exact(home_card_radius));
    painter.fillPath(path, ds::to_qcolor(ds::zelvi(this).surface));
  }

 private:
  ds::Scale scale_;
};

// The seconds left as a ring with the number in its middle.
class HomeCodeRing final : public QWidget {
 public:
  HomeCodeRing(const HomeCodeCard& card, const ds::Scale& scale, QWidget* parent)
      : QWidget(parent), card_(card), scale_(scale) {
    setFixedSize(scale.size(36, 36));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto& colors = ds::zelvi(this);
    const double stroke = scale_.exact(3);
    // A pen is centred on the line it draws, so half of its width falls outside the box. Insetting
    // by a full stroke keeps the ring from being cut off at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(stroke, stroke, -stroke, -stroke);
    painter.setPen(QPen(ds::to_qcolor(colors.fill), stroke));
    painter.drawEllipse(box);
    const double share = home_code_progress(card_.seconds_left(), card_.period());
    painter.setPen(QPen(ds::to_qcolor(colors.brand), stroke, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. The arc
    // therefore starts at the top and the negative span runs clockwise: 15 of 30 seconds gives a
    // share of 0.5 and a span of -2880, half the ring.
    painter.drawArc(box, 90 * 16, static_cast<int>(-share * 360 * 16));
    painter.setPen(ds::to_qcolor(colors.text_secondary));
    ds::TextStyle number;
    number.size = 11;
    number.weight = 600;
    painter.setFont(number.font(scale_));
    painter.drawText(rect(), Qt::AlignCenter, QString::number(card_.seconds_left()));
  }

 private:
  const HomeCodeCard& card_;
  ds::Scale scale_;
};

}  // namespace

// Keeps the parts by reference, so the object passed in has to stay alive as long as the row is
// used. The item is dereferenced straight away and must not be null.
HomeItemRow::HomeItemRow(models::VaultItemPtr item, bool divider, const HomeTabParts& parts, QWidget* parent)
    : QWidget(parent), item_(std::move(item)), divider_(divider), parts_(parts) {
  setObjectName(QStringLiteral("home_row"));
  setCursor(Qt::PointingHandCursor);
  setAccessibleName(tab_text(item_->title));
  setAccessibleDescription(tab_text(parts_.table->home_row_hint()));
  const auto& scale = parts_.scale;
  const auto& colors = ds::zelvi(parent);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(scale.margins(14, 14, 14, 14));
  row->setSpacing(scale.px(12));
  row->addWidget(tab_row_icon(*item_, 36, parts_.scope, scale, this), 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(scale.px(2));
  auto* title_row = new QHBoxLayout;
  title_row->setSpacing(scale.px(6));
  auto* title = ds::plain_label(tab_text(item_->title), ds::ZelviText::row_title(colors), scale, this);
  title->setObjectName(QStringLiteral("home_row_title"));
  // Caps the title at two lines of its own font. Rounding up avoids shaving a pixel off the second
  // line.
  title->setMaximumHeight(static_cast<int>(std::ceil(title->fontMetrics().lineSpacing() * 2.0)));
  title_row->addWidget(title, 1);
  if (item_->ai_readable)
    title_row->addWidget(new ds::ZelviBadge({.label = QStringLiteral("AI"),
                                             .tone = ds::ZelviBadgeTone::primary,
                                             .icon = std::nullopt,
                                             .small = true,
                                             .on_close = {}},
                                            scale, this));
  texts->addLayout(title_row);
  const std::string fallback = home_row_fallback(*item_);
  // One reading of the scheduler's clock serves both the check and the text below, so the two
  // cannot disagree about the time.
  const std::int64_t now = parts_.timers->clock().unix_ms();
  // The label is added only when there is something to show, so a row without a second line does
  // not carry an empty one and its spacing.
  if (vault::list::second_line_has_content(*item_, fallback, now)) {
    const auto line = vault::list::second_line(*parts_.table, *item_, fallback, now);
    auto* second = ds::plain_label(tab_text(vault::list::second_line_text(line)), ds::ZelviText::row_subtitle(colors),
                                   scale, this, false);
    second->setObjectName(QStringLiteral("home_row_second"));
    texts->addWidget(second);
  }
  row->addLayout(texts, 1);
  row->addWidget(
      new ds::ZelviIcon(ds::ZelviIcons::chevron_right, 14, ds::to_qcolor(colors.text_tertiary), scale, this));
}

// The selection is stored before the split check because both layouts rely on this call to set it.
// Side by side that is all a tap does; otherwise the item's route is pushed too.
void HomeItemRow::tap() {
  auto& scope = *parts_.scope;
  scope.set(svc::selected_item_id_provider, std::optional<std::string>(item_->id));
  // The callback is optional, and a missing one counts as not split.
  if (parts_.split && parts_.split()) return;
  tab_push(scope, router::AppRoutes::item_path(item_->id));
}

void HomeItemRow::long_press() {
  const utils::ActionView view{this, parts_.table, parts_.toasts, parts_.scope};
  auto* scope = parts_.scope;
  // The edit callback copies the id and the scope pointer instead of capturing the row, because a
  // rebuild may delete the row while the quick actions are still open.
  const std::string id = item_->id;
  vault::show_item_quick_actions(*this, view, item_,
                                 [scope, id] { tab_push(*scope, router::AppRoutes::edit_item_path(id)); });
}

// The divider starts 14 units in from the left and runs to the right edge. It is painted inside
// the row's own height, along the bottom, so it adds nothing to the layout.
void HomeItemRow::paintEvent(QPaintEvent*) {
  if (!divider_) return;
  QPainter painter(this);
  const double line = parts_.scale.exact(1);
  painter.fillRect(QRectF(parts_.scale.exact(14), height() - line, width() - parts_.scale.exact(14), line),
                   ds::to_qcolor(ds::zelvi(this).row_divider));
}

// Only a left press starts the timing. The timestamp comes from the injected clock, the same one
// read on release, so the difference is meaningful.
void HomeItemRow::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) pressed_at_ = parts_.timers->clock().unix_ms();
  QWidget::mousePressEvent(event);
}

// Tap and long press are told apart here, on release, so nothing happens while the finger or
// button is still down.
void HomeItemRow::mouseReleaseEvent(QMouseEvent* event) {
  // A release of another button, one without a recorded press, or one outside the row cancels the
  // gesture. The stored time is cleared so that it cannot pair with a later release.
  if (event->button() != Qt::LeftButton || !pressed_at_ || !rect().contains(event->position().toPoint())) {
    pressed_at_.reset();
    return;
  }
  const std::int64_t held = parts_.timers->clock().unix_ms() - *pressed_at_;
  // Cleared before acting, since tap() and long_press() lead into navigation and other outside
  // code.
  pressed_at_.reset();
  if (held >= home_long_press_after.count())
    long_press();
  else
    tap();
}

// Needs a non-null item plus a scope and timers in the parts, all of which are dereferenced here.
// The parts are kept by reference and have to outlive the card's use of them.
HomeCodeCard::HomeCodeCard(models::VaultItemPtr item, const HomeTabParts& parts, QWidget* parent)
    : QWidget(parent),
      item_(std::move(item)),
      parts_(parts),
      totp_(app_core::state::collaborator(*parts.scope, svc::totp_service_provider)),
      timer_(*parts.timers) {
  setObjectName(QStringLiteral("home_code_card"));
  const auto& scale = parts_.scale;
  const auto& colors = ds::zelvi(parent);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(scale.margins(14, 14, 14, 14));
  row->setSpacing(scale.px(12));
  std::optional<QString> host;
  if (item_->host) host = tab_text(*item_->host);
  row->addWidget(new ds::BrandFavicon(host, tab_text(item_->title), {}, 40, 8, scale, this));
  auto* texts = new QVBoxLayout;
  texts->setSpacing(scale.px(2));
  texts->addWidget(ds::plain_label(tab_text(item_->title), ds::ZelviText::row_subtitle(colors), scale, this, false));
  // Starts without text; the first finished refresh fills in either the code or the placeholder.
  code_label_ = ds::plain_label({}, ds::TextStyle{22, 600, 4, 1.2, colors.text_primary, true}, scale, this, false);
  code_label_->setObjectName(QStringLiteral("home_code"));
  texts->addWidget(code_label_);
  row->addLayout(texts, 1);
  ring_ = new HomeCodeRing(*this, scale, this);
  row->addWidget(ring_);
  // Label and ring must both exist by now, because the result handler writes to them. This first
  // call saves waiting a whole interval for the timer's first tick.
  refresh();
  timer_.start_repeating(std::chrono::milliseconds(home_code_refresh_ms), [this] { refresh(); });
}

// With no code held, an empty view goes to format_home_code, which answers with its dotted
// placeholder.
QString HomeCodeCard::code_text() const {
  return tab_text(format_home_code(code_ ? code_->view() : std::string_view()));
}

// Asks the service for a code and returns at once; the members and the display change later, when
// the result arrives. An item without a one-time-code secret is left alone, so its label keeps
// whatever it shows.
void HomeCodeCard::refresh() {
  if (!item_->totp || item_->totp->view().empty()) return;
  const auto show = [this] {
    code_label_->setText(code_text());
    ring_->update();
  };
  // A rebuild can delete the card while a code is being generated. The guard is tested before any
  // member is touched.
  QPointer<HomeCodeCard> alive(this);
  totp_->generate(*item_->totp).then(this, [this, alive, show](svc::Task<svc::TotpResult>::Result result) {
    if (alive.isNull()) return;
    if (result) {
      // Code, remaining seconds and period are taken from the same result, so the ring matches the
      // digits beside it.
      code_ = result->code;
      seconds_left_ = result->remaining_seconds;
      period_ = result->period;
    } else {
      // On failure the old code is dropped so that a stale one is not shown. The seconds and the
      // period keep their last values, and the ring goes on drawing those.
      code_.reset();
    }
    show();
  });
}

void HomeCodeCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), parts_.scale.exact(home_card_radius), parts_.scale.exact(home_card_radius));
  painter.fillPath(path, ds::to_qcolor(ds::zelvi(this).surface));
}

// Listens first and builds afterwards, so that a change from here on leads to a rebuild. The scope
// in the parts must not be null.
HomeTab::HomeTab(HomeTabParts parts, QWidget* parent) : QWidget(parent), parts_(std::move(parts)) {
  setObjectName(QStringLiteral("home_tab"));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  auto& scope = *parts_.scope;
  // Merges bursts of changes: if items and sync status both change before the event loop runs
  // again, the second call finds the flag set and a single rebuild follows. Deferring also keeps
  // widgets from being replaced in the middle of a provider's notification.
  const auto later = [this](const auto&, const auto&) {
    if (rebuild_pending_) return;
    rebuild_pending_ = true;
    // Passing this as the context object makes Qt drop the call if the tab is destroyed first.
    QTimer::singleShot(0, this, [this] {
      // Reset before rebuilding, so a change reported during the rebuild can schedule another one.
      rebuild_pending_ = false;
      rebuild();
    });
  };
  subscriptions_.push_back(scope.listen(svc::vault_items_provider, later));
  subscriptions_.push_back(scope.listen(svc::vault_info_provider, later));
  subscriptions_.push_back(scope.listen(svc::sync_status_provider, later));
  rebuild();
}

// The listeners capture this, so they are dropped while the other members still exist.
HomeTab::~HomeTab() { subscriptions_.clear(); }

QString HomeTab::greeting_text() const { return greeting_ ? greeting_->text() : QString(); }
QString HomeTab::vault_label() const { return vault_name_ ? vault_name_->text() : QString(); }

// Uses the vault's own total rather than the short lists, which are capped; without a vault
// service the count is 0.
QString HomeTab::search_hint() const {
  auto vault = parts_.scope->read(svc::vault_service_provider);
  return tab_text(home_search_hint(*parts_.table, vault ? (*vault)->total() : 0));
}

// Replaces the whole page instead of patching it, so the scroll area and each row are new
// afterwards. Anything outside that holds a row or card pointer has to fetch it again.
void HomeTab::rebuild() {
  if (body_) {
    column_->removeWidget(body_);
    // Deletion waits for the event loop, so the old page is taken out of the layout and hidden now
    // to keep it from showing beside the new one.
    body_->hide();
    body_->deleteLater();
  }
  // These point into the page just discarded and would dangle. The greeting, vault name and search
  // bar need no reset because build_header assigns them on each pass.
  recent_rows_.clear();
  favorite_rows_.clear();
  code_card_ = nullptr;
  empty_card_ = nullptr;
  const auto& scale = parts_.scale;
  auto vault = parts_.scope->read(svc::vault_service_provider);
  const auto items = vault ? (*vault)->items() : nullptr;
  // A missing service or a null list is treated as an empty vault, which leads to the empty card
  // below.
  lists_ = home_lists(items ? *items : std::vector<models::VaultItemPtr>{});

  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("home_scroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* page = new QWidget;
  page->setAutoFillBackground(false);
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, scale.px(110));
  column->setSpacing(0);
  scroll->setWidget(page);
  body_ = scroll;
  column_->addWidget(scroll);

  // Both the callback and the widget it returns are optional.
  if (parts_.notice_banner)
    if (auto* banner = parts_.notice_banner(page)) column->addWidget(banner);
  column->addWidget(build_header(page));
  const auto insets = ds::mobile_section_insets(0);
  // Wraps a card in a holder that carries the side margins, so the card's painted background stops
  // at the inset instead of reaching the screen edge.
  const auto inset = [&](QWidget* widget) {
    auto* holder = new QWidget(page);
    auto* box = new QVBoxLayout(holder);
    box->setContentsMargins(scale.px(insets.left()), 0, scale.px(insets.right()), 0);
    box->addWidget(widget);
    return holder;
  };
  const auto& table = *parts_.table;
  if (!lists_.recent.empty()) {
    column->addWidget(section_header(tab_text(table.home_recent()), tab_text(table.home_view_all()), parts_.open_search,
                                     false, 8, page));
    // item_card also fills recent_rows_, in display order, which is what makes first_recent_row()
    // the topmost one.
    column->addWidget(inset(item_card(lists_.recent, recent_rows_, page)));
  } else {
    column->addWidget(tab_gap(24, scale, page));
    empty_card_ = build_empty_card(page);
    column->addWidget(inset(empty_card_));
  }
  // Tested separately from the recent list, so an item can appear in both sections.
  if (!lists_.favorites.empty()) {
    column->addWidget(section_header(tab_text(table.home_favorites()), std::nullopt, {}, true, 20, page));
    column->addWidget(inset(item_card(lists_.favorites, favorite_rows_, page)));
  }
  if (lists_.code_item) {
    column->addWidget(section_header(tab_text(table.home_codes()), tab_text(table.home_view_all()), parts_.browse_codes,
                                     false, 20, page));
    code_card_ = new HomeCodeCard(lists_.code_item, parts_, page);
    column->addWidget(inset(code_card_));
  }
  // Left out when there are no recent items, where the empty card already offers the first steps.
  if (!lists_.recent.empty() && parts_.pane) {
    column->addWidget(tab_gap(24, scale, page));
    column->addWidget(inset(new vault::panes::GetStartedCard(*parts_.pane, page)));
  }
  // Takes up spare height, so a short page stays at the top instead of spreading its sections
  // apart.
  column->addStretch(1);
}

// Besides building the header, sets greeting_, vault_name_ and search_, which the public getters
// read. Greeting and sync age are worked out once here and stay as they are until the next
// rebuild.
QWidget* HomeTab::build_header(QWidget* parent) {
  const auto& scale = parts_.scale;
  const auto& table = *parts_.table;
  const auto& colors = ds::zelvi(this);
  auto* header = new QWidget(parent);
  header->setObjectName(QStringLiteral("home_header"));
  auto* column = new QVBoxLayout(header);
  const auto insets = ds::mobile_section_insets(20);
  column->setContentsMargins(scale.px(insets.left()), scale.px(insets.top()), scale.px(insets.right()), 0);
  column->setSpacing(0);
  // Without a clock callback the hour is taken as 9, which gives the morning greeting.
  const int hour = parts_.local_hour ? parts_.local_hour() : 9;
  greeting_ =
      ds::plain_label(tab_text(home_greeting(table, hour)),
                      ds::TextStyle{22, 600, std::nullopt, 1.2, colors.text_primary, false}, scale, header, false);
  greeting_->setObjectName(QStringLiteral("home_greeting"));
  column->addWidget(greeting_);
  column->addSpacing(scale.px(12));

  auto* vault_row = new QHBoxLayout;
  vault_row->setSpacing(scale.px(10));
  vault_row->addWidget(new auth::OrbalenLogo(32, scale, header));
  auto* names = new QVBoxLayout;
  names->setSpacing(scale.px(2));
  const auto info = parts_.scope->read(svc::vault_info_provider);
  // Before vault info is available a generic personal-vault name is shown. Info without a name
  // passes an empty string along with the vault's id, leaving the choice of label to the l10n
  // helper.
  const QString name =
      info.data() ? tab_text(l10n::vault_display_label(table, info.data()->name.value_or(""), info.data()->vault_id))
                  : tab_text(table.home_personal_vault());
  vault_name_ = ds::plain_label(name, ds::ZelviText::row_title(colors).with_weight(600), scale, header, false);
  vault_name_->setObjectName(QStringLiteral("home_vault_name"));
  names->addWidget(vault_name_);
  const auto status = parts_.scope->read(svc::sync_status_provider);
  const svc::SyncStatus* current = status.data();
  const svc::SyncState state = svc::sync_state_of(current);
  std::optional<QString> ago;
  // The age is added only in the synced state; in the others the badge shows its label alone. Even
  // when synced, the helper may return no text and the age stays empty.
  if (state == svc::SyncState::Synced) {
    const auto since =
        svc::since_last_success(current, QDateTime::fromMSecsSinceEpoch(parts_.timers->clock().unix_ms()));
    if (auto text =
            l10n::sync_ago_label(table, since ? std::optional<std::chrono::microseconds>(*since) : std::nullopt))
      ago = tab_text(*text);
  }
  auto* badge = new ds::SyncStatusBadge(tab_badge_state(state), tab_text(l10n::sync_badge_label(table, state, current)),
                                        ago, scale, header);
  badge->setObjectName(QStringLiteral("home_sync_badge"));
  badge->setCursor(Qt::PointingHandCursor);
  auto* badge_row = new QHBoxLayout;
  badge_row->addWidget(badge);
  badge_row->addStretch(1);
  names->addLayout(badge_row);
  vault_row->addLayout(names, 1);
  column->addLayout(vault_row);
  column->addSpacing(scale.px(14));

  auto* bar = new ds::ZelviSearchBar(search_hint(), {}, scale, header);
  bar->setObjectName(QStringLiteral("home_search_bar"));
  // The field here is only a button in disguise: read-only and without focus, it cannot take
  // typing.
  if (auto* editor = qobject_cast<QLineEdit*>(bar->input()->editor())) editor->setReadOnly(true);
  bar->input()->setFocusPolicy(Qt::NoFocus);
  bar->setCursor(Qt::PointingHandCursor);
  // The bar only leads to the search tab: a press anywhere on it opens it.
  struct Opener final : QObject {
    std::function<void()> open;
    bool eventFilter(QObject*, QEvent* event) override {
      // Other events pass through untouched. The release is consumed, so the search bar's own
      // widgets do not react to it as well.
      if (event->type() != QEvent::MouseButtonRelease) return false;
      if (open) open();
      return true;
    }
  };
  auto* opener = new Opener;
  // Parented to the bar, so the filter is freed together with it on the next rebuild.
  opener->setParent(bar);
  opener->open = parts_.open_search;
  bar->installEventFilter(opener);
  // Qt delivers mouse events to the child under the pointer, so a filter on the bar alone would
  // miss clicks on the field or icon. Children added to the bar after this loop would not be
  // covered.
  for (auto* child : bar->findChildren<QWidget*>()) child->installEventFilter(opener);
  search_ = bar;
  column->addWidget(bar);
  // A press on the badge opens the sync settings.
  struct BadgeTap final : QObject {
    app_core::state::Scope* scope = nullptr;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() != QEvent::MouseButtonRelease) return false;
      tab_push(*scope, "/settings/sync");
      return true;
    }
  };
  auto* tap = new BadgeTap;
  tap->setParent(badge);
  // Must be set before the filter can receive a release, since eventFilter dereferences it
  // unchecked.
  tap->scope = parts_.scope;
  badge->installEventFilter(tap);
  return header;
}

// The link and the star are independent extras at the right end. Without a link text the callback
// is ignored; gap_above is in unscaled units and is scaled here.
QWidget* HomeTab::section_header(const QString& title, std::optional<QString> link, std::function<void()> on_link,
                                 bool star, int gap_above, QWidget* parent) {
  const auto& scale = parts_.scale;
  const auto& colors = ds::zelvi(this);
  auto* header = new QWidget(parent);
  header->setObjectName(QStringLiteral("home_section"));
  auto* row = new QHBoxLayout(header);
  const auto insets = ds::mobile_section_insets(gap_above, 8);
  row->setContentsMargins(scale.px(insets.left()), scale.px(insets.top()), scale.px(insets.right()),
                          scale.px(insets.bottom()));
  auto* label = ds::plain_label(title, ds::ZelviText::section(colors), scale, header, false);
  label->setObjectName(QStringLiteral("home_section_title"));
  row->addWidget(label, 1);
  if (link) {
    row->addSpacing(scale.px(8));
    auto* text_link = new ds::ZelviTextLink(*link, std::move(on_link), std::nullopt, colors.brand, scale, header);
    text_link->setObjectName(QStringLiteral("home_section_link"));
    row->addWidget(text_link);
    row->addSpacing(scale.px(8));
  }
  if (star)
    row->addWidget(new ds::ZelviIcon(ds::ZelviIcons::star_fill, 14, ds::to_qcolor(colors.warning), scale, header));
  return header;
}

// Appends to rows without clearing it, so the caller must pass an empty vector. The pointers are
// not owning: the widgets belong to the card.
QWidget* HomeTab::item_card(const std::vector<models::VaultItemPtr>& items, std::vector<HomeItemRow*>& rows,
                            QWidget* parent) {
  auto* card = new HomeSurfaceCard(parts_.scale, parent);
  card->setObjectName(QStringLiteral("home_card"));
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // The view names the tab rather than a row as its widget, because the tab survives a rebuild and
  // the rows do not.
  const utils::ActionView view{this, parts_.table, parts_.toasts, parts_.scope};
  for (std::size_t i = 0; i < items.size(); ++i) {
    // True for each row but the last: three items give true, true, false, and a single item gets
    // no divider.
    auto* row = new HomeItemRow(items[i], i + 1 < items.size(), parts_, card);
    rows.push_back(row);
    auto* swipe = new vault::ItemSwipeActions(items[i], row, view, {home_card_radius, parts_.scale}, card);
    // Rows keep their height; the column scrolls instead of squeezing them.
    swipe->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    column->addWidget(swipe);
  }
  return card;
}

// Offers two ways to fill the vault: the add callback from the parts, and a route to the import
// page.
QWidget* HomeTab::build_empty_card(QWidget* parent) {
  const auto& scale = parts_.scale;
  const auto& table = *parts_.table;
  const auto& colors = ds::zelvi(this);
  auto* card = new HomeSurfaceCard(scale, parent);
  card->setObjectName(QStringLiteral("home_empty_card"));
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(scale.margins(20, 24, 20, 24));
  column->setSpacing(scale.px(10));
  auto* plus = new ds::ZelviIcon(ds::ZelviIcons::plus, 26, ds::to_qcolor(colors.brand), scale, card);
  auto* plus_tile = new QWidget(card);
  plus_tile->setFixedSize(scale.size(52, 52));
  auto* plus_box = new QHBoxLayout(plus_tile);
  plus_box->setContentsMargins(0, 0, 0, 0);
  plus_box->addWidget(plus, 0, Qt::AlignCenter);
  // A plain widget paints no background by default. Auto-fill makes it use the palette's Window
  // colour, so this flag and the palette change below are needed together.
  plus_tile->setAutoFillBackground(true);
  QPalette palette = plus_tile->palette();
  palette.setColor(QPalette::Window, ds::to_qcolor(colors.brand_soft));
  plus_tile->setPalette(palette);
  column->addWidget(plus_tile, 0, Qt::AlignHCenter);
  auto* title = ds::plain_label(tab_text(table.home_empty_title()), ds::ZelviText::row_title(colors).with_weight(600),
                                scale, card, false);
  title->setAlignment(Qt::AlignCenter);
  column->addWidget(title);
  auto* body = ds::plain_label(tab_text(table.home_empty_body()), ds::ZelviText::row_subtitle(colors), scale, card);
  body->setAlignment(Qt::AlignCenter);
  column->addWidget(body);
  ds::ZelviButtonOptions add;
  add.label = tab_text(table.home_empty_add());
  add.icon = ds::ZelviIcons::plus;
  add.expand = true;
  add.on_pressed = parts_.add;
  auto* add_button = new ds::ZelviButton(std::move(add), scale, card);
  add_button->setObjectName(QStringLiteral("home_empty_add"));
  column->addWidget(add_button);
  ds::ZelviButtonOptions import;
  import.label = tab_text(table.home_empty_import());
  import.icon = ds::ZelviIcons::import_icon;
  import.variant = ds::ZelviButtonVariant::secondary;
  import.expand = true;
  import.on_pressed = [scope = parts_.scope] { tab_push(*scope, "/settings/import-export");
};
auto* import_button = new ds::ZelviButton(std::move(import), scale, card);
import_button->setObjectName(QStringLiteral("home_empty_import"));
column->addWidget(import_button);
return card;
}  // namespace vault_ui::mobile

}  // namespace vault_ui::mobile
