/*
 * Builds the narrow window's page for one vault item and throws it away and builds it again
 * whenever its data changes. rebuild() is the centre: it refreshes item_ from the vault service,
 * removes the old child widgets, then calls build_bar() and build_body(), which also fill buttons_
 * and badges_ for the query methods. Provider changes reach it through a zero-delay timer, while
 * set_item() and the favicon callback call it directly. Menu choices take another path:
 * open_more_menu() hands the chosen id to run_action(), which runs it against the callbacks
 * assembled by action_host().
 */
#include "vault_ui/mobile/item_detail_view.hpp"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "app_core/services/favicon_service.hpp"
#include "app_core/services/vault_info_service.hpp"
#include "app_core/services/vault_providers.hpp"
#include "design_system/icons/tile_icons.hpp"
#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"
#include "design_system/widgets/cards.hpp"
#include "design_system/widgets/plain_label.hpp"
#include "design_system/widgets/zelvi_input.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"
#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/router/app_routes.hpp"
#include "vault_ui/utils/change_password_button.hpp"
#include "vault_ui/utils/ui_helpers.hpp"
#include "vault_ui/vault/attachments/attachments_section.hpp"
#include "vault_ui/vault/detail/item_detail_rules.hpp"
#include "vault_ui/vault/detail/item_fields_view.hpp"
#include "vault_ui/vault/detail/item_page_parts.hpp"
#include "vault_ui/vault/history/history_dialogs.hpp"
#include "vault_ui/vault/history/item_history_section.hpp"
#include "vault_ui/vault/item_kind_table.hpp"
#include "vault_ui/vault/logic/item_detail_logic.hpp"
#include "vault_ui/vault/project_detail_section.hpp"
#include "vault_ui/vault/reminder_badge_view.hpp"
#include "vault_ui/vault/stage_chip.hpp"

namespace vault_ui::mobile {

namespace ds = design_system;
namespace models = app_core::models;
namespace svc = app_core::services;
namespace detail = vault::detail;

namespace {

// Passes the length explicitly, so the view need not end in a null character; the bytes are read
// as UTF-8.
QString view_text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Vertical space as a real widget instead of layout spacing. It is a direct child of the body like
// the sections are, so it carries the name "view_gap", by which section_names() leaves it out.
QWidget* view_gap(int height, const ds::Scale& scale, QWidget* parent) {
  auto* spacer = new QWidget(parent);
  spacer->setFixedHeight(scale.px(height));
  spacer->setObjectName(QStringLiteral("view_gap"));
  return spacer;
}

// A 44 x 44 round button: surface colour, a hairline border, the icon at 20.
class DetailRoundButton final : public QAbstractButton {
 public:
  // Without an ink the glyph takes the primary text colour of the parent's scheme. The label
  // serves as accessible name and tooltip, and the accessible name is also the key that
  // bar_button() searches by.
  DetailRoundButton(ds::ZelviIcons icon, std::optional<QColor> ink, const QString& label, std::function<void()> pressed,
                    const ds::Scale& scale, QWidget* parent)
      : QAbstractButton(parent), scale_(scale) {
    setFixedSize(scale.size(44, 44));
    setAccessibleName(label);
    setToolTip(label);
    setCursor(Qt::PointingHandCursor);
    auto* box = new QHBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    auto* glyph = new ds::ZelviIcon(
        icon, 20, ink ? ink : std::optional<QColor>(ds::to_qcolor(ds::zelvi(parent).text_primary)), scale, this);
    // The glyph covers the middle of the button; without this flag it would be the widget under
    // the pointer there, instead of the button.
    glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
    box->addWidget(glyph, 0, Qt::AlignCenter);
    connect(this, &QAbstractButton::clicked, this, [pressed = std::move(pressed)] {
      if (pressed) pressed();
    });
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto& colors = ds::zelvi(this);
    // A pen is centred on its path, so the outline is drawn inside the widget's edge to keep it
    // from being cut. At scale 1 the line is 0.5 wide, the circle is inset by 0.5 on each side,
    // and a 44 wide button gets a circle of 43.
    const double line = scale_.exact(0.5);
    const QRectF box = QRectF(rect()).adjusted(line, line, -line, -line);
    painter.setPen(QPen(ds::to_qcolor(colors.divider), line));
    painter.setBrush(ds::to_qcolor(isDown() ? colors.hover : colors.surface));
    painter.drawEllipse(box);
  }

 private:
  ds::Scale scale_;
};

}  // namespace

// Takes the scope for site_icons_ from the member parts_, not from the parameter, which has been
// moved from by then. That relies on parts_ being declared before site_icons_ in the class. The
// panel's scope must not be null: it is dereferenced here and throughout the view.
MobileItemDetailView::MobileItemDetailView(models::VaultItemPtr item, MobileItemDetailParts parts, QWidget* parent)
    : QWidget(parent), item_(std::move(item)), parts_(std::move(parts)), site_icons_(*parts_.panel.page.scope) {
  setObjectName(QStringLiteral("mobile_item_detail"));
  // The window's size decides the layout; this view must never hold it wide.
  setMinimumSize(1, 1);
  setAutoFillBackground(true);
  auto& scope = *parts_.panel.page.scope;
  // Folds a burst of provider changes into one rebuild: the first sets the flag and starts a
  // timer, and later ones return until it fires. Three changes in one turn of the event loop cost
  // one rebuild. Waiting also keeps the widgets from being replaced in the middle of a provider's
  // notification. With this view as the timer's context, the call is dropped if the view is
  // destroyed first.
  const auto later = [this](const auto&, const auto&) {
    if (rebuild_pending_) return;
    rebuild_pending_ = true;
    QTimer::singleShot(0, this, [this] {
      rebuild_pending_ = false;
      rebuild();
    });
  };
  subscriptions_.push_back(scope.listen(svc::vault_items_provider, later));
  subscriptions_.push_back(scope.listen(svc::vault_info_provider, later));
  rebuild();
}

// Drops the subscriptions while the other members still exist, ahead of the automatic destruction
// that would take the members declared after them first.
MobileItemDetailView::~MobileItemDetailView() { subscriptions_.clear(); }

// Replaces the item and builds the page at once, without the timer. With a null item rebuild()
// returns early, so the widgets already on screen stay.
void MobileItemDetailView::set_item(models::VaultItemPtr item) {
  item_ = std::move(item);
  rebuild();
}

// Goes back one page if there is one. When this page is the bottom of the stack, as after being
// opened directly, it goes to the root route instead, so Back still leads somewhere. Without a
// navigator nothing happens.
void MobileItemDetailView::leave() {
  auto* navigator = parts_.navigator;
  if (navigator == nullptr) return;
  if (navigator->can_pop())
    navigator->pop();
  else
    navigator->go("/");
}

// Safe to repeat in any state with an item: the merge gives the same result twice, and the widget
// lists start empty each time. The steps are ordered so that the old layout and children are gone
// before new ones are added, and buttons_ and badges_ are cleared before the builders append to
// them.
void MobileItemDetailView::rebuild() {
  if (!item_) return;
  // The list entry carries the latest flags and favourite state.
  if (auto vault = parts_.panel.page.scope->read(svc::vault_service_provider)) {
    // Compares pointers, not contents: the same shared object needs no merge. Otherwise the item
    // is copied, since shared items are not altered in place, and the state fields named below are
    // taken from the list entry, while title, secrets and other content stay those of item_. A
    // listed summary therefore cannot blank out a detail that has been loaded.
    if (const auto listed = (*vault)->get(item_->id); listed && listed != item_) {
      models::VaultItem merged = *item_;
      merged.flags = listed->flags;
      merged.favorite = listed->favorite;
      merged.archived_at = listed->archived_at;
      merged.deleted_at = listed->deleted_at;
      merged.watchtower_ignored = listed->watchtower_ignored;
      merged.ai_readable = listed->ai_readable;
      merged.ai_use_only = listed->ai_use_only;
      // The higher version wins, so a list entry that lags behind cannot lower it: 7 here and 5 in
      // the list stays 7, while 7 and 9 gives 9.
      merged.version = std::max(merged.version, listed->version);
      item_ = models::share(std::move(merged));
    }
  }
  // The colour is looked up at every rebuild. It takes effect through the Window role, which
  // autoFillBackground paints.
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, ds::to_qcolor(ds::zelvi(this).background));
  setPalette(palette);
  // A widget holds one layout at a time, and a new one is refused while the old is installed.
  // Deleting the layout leaves the child widgets alive, so they are removed separately below.
  delete layout();
  for (auto* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    // Hidden now, deleted once control is back in the event loop. A child may be what led to this
    // call, and destroying it at once would pull it out from under its own running handler.
    child->hide();
    child->deleteLater();
  }
  buttons_.clear();
  badges_.clear();
  load_favicon();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  bar_ = build_bar();
  column->addWidget(bar_);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("mobile_detail_scroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Created without a parent because setWidget() below takes ownership of it.
  auto* page = new QWidget;
  auto* top = new QVBoxLayout(page);
  top->setContentsMargins(0, 0, 0, 0);
  body_ = build_body();
  body_->setParent(page);
  // The body keeps its own height; the page below it stays empty.
  top->addWidget(body_, 0, Qt::AlignTop);
  top->addStretch(1);
  scroll->setWidget(page);
  column->addWidget(scroll, 1);
}

// Appends to buttons_ in the order the buttons are laid out, which is what lets bar_buttons()
// report them from left to right.
QWidget* MobileItemDetailView::build_bar() {
  const auto& table = *parts_.panel.page.table;
  const auto& scale = parts_.panel.page.scale;
  const auto& colors = ds::zelvi(this);
  auto* bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("mobile_detail_bar"));
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(scale.margins(16, 8, 16, 8));
  row->setSpacing(0);
  const auto add = [&](ds::ZelviIcons icon, std::optional<QColor> ink, std::string_view label,
                       std::function<void()> pressed) {
    auto* button = new DetailRoundButton(icon, ink, view_text(label), std::move(pressed), scale, bar);
    buttons_.push_back(button);
    row->addWidget(button);
  };
  add(ds::ZelviIcons::chevron_left, std::nullopt, table.detail_back(), [this] { leave(); });
  row->addStretch(1);
  // The handlers keep a copy of the id, so they do not depend on item_, which a rebuild may
  // replace.
  const std::string id = item_->id;
  auto* scope = parts_.panel.page.scope;
  add(item_->favorite ? ds::ZelviIcons::star_fill : ds::ZelviIcons::star,
      item_->favorite ? std::optional<QColor>(ds::to_qcolor(colors.warning)) : std::nullopt, table.detail_favorite(),
      [scope, id] {
        if (auto vault = scope->read(svc::vault_service_provider)) (*vault)->toggle_favorite(id);
      });
  row->addSpacing(scale.px(8));
  // An item in the trash gets no Edit button, and the gap that follows it is left out too, so the
  // remaining buttons keep a single spacing of 8.
  if (!item_->in_trash()) {
    QPointer<MobileItemDetailView> self(this);
    add(ds::ZelviIcons::edit, std::nullopt, table.detail_edit(), [self, id] {
      if (self && self->parts_.navigator != nullptr)
        self->parts_.navigator->push(router::AppRoutes::edit_item_path(id), std::nullopt);
    });
    row->addSpacing(scale.px(8));
  }
  add(ds::ZelviIcons::dots, std::nullopt, table.detail_more(), [this] { open_more_menu(); });
  return bar;
}

// Creates the icon, title and badge row and hands them to the page header. As a side effect it
// records every text of the badge row in badges_, beginning with the subtitle when there is one.
QWidget* MobileItemDetailView::build_header(QWidget* parent) {
  const auto& scale = parts_.panel.page.scale;
  const auto& table = *parts_.panel.page.table;
  const auto& colors = ds::zelvi(parent);
  QWidget* icon = nullptr;
  if (item_->kind == models::ItemKind::Login) {
    // Stays empty when the item has no favicon key or the bytes have not arrived. The favicon
    // widget is then built from host and title alone, and the callback given in load_favicon()
    // rebuilds the page.
    QByteArray bytes;
    if (const auto key = detail::favicon_key(*item_)) bytes = site_icons_.bytes(*key);
    std::optional<QString> host;
    if (item_->host) host = view_text(*item_->host);
    icon = new ds::BrandFavicon(host, view_text(item_->title), bytes, 48, 12, scale, parent);
  } else {
    icon = new ds::CategoryIcon(view_text(vault::item_kind_category_key(item_->kind)), 48, 12, scale, parent);
  }
  auto* title = ds::plain_label(view_text(item_->title), ds::ZelviFieldMetrics::title_style(colors), scale, parent);
  title->setObjectName(QStringLiteral("detail_title"));
  auto* wrap = new vault::WrapRow(8, scale, parent);
  wrap->setObjectName(QStringLiteral("detail_badges"));
  const auto info = parts_.panel.page.scope->read(svc::vault_info_provider);
  // Until the vault info has data, the personal vault's label stands in for the name.
  const std::string vault_label =
      info.data() ? l10n::vault_display_label(table, info.data()->name.value_or(""), info.data()->vault_id)
                  : std::string(table.home_personal_vault());
  std::string subtitle = item_->host.value_or("");
  // Joins host and vault label, with the dot only between two texts that are both present:
  // "example.com" and "Work" give "example.com · Work", no host gives "Work", and with neither the
  // label is not created at all.
  if (!vault_label.empty()) subtitle += (subtitle.empty() ? "" : " · ") + vault_label;
  if (!subtitle.empty()) {
    badges_.push_back(view_text(subtitle));
    wrap->add(ds::plain_label(view_text(subtitle), ds::ZelviText::row_subtitle(colors), scale, wrap, false));
  }
  const auto badge = [&](const QString& text, ds::ZelviBadgeTone tone, std::optional<ds::ZelviIcons> glyph) {
    badges_.push_back(text);
    wrap->add(
        new ds::ZelviBadge({.label = text, .tone = tone, .icon = glyph, .small = false, .on_close = {}}, scale, wrap));
  };
  if (item_->ai_readable) badge(QStringLiteral("AI"), ds::ZelviBadgeTone::primary, ds::ZelviIcons::eye);
  const auto tags = vault::logic::detail_tag_badges(*item_);
  // At most two tags are shown so the row stays short on a narrow window; of five tags the last
  // three are left out.
  for (std::size_t i = 0; i < tags.size() && i < 2; ++i)
    badge(view_text(tags[i].text), ds::ZelviBadgeTone::neutral, tags[i].icon);
  // An empty secret counts as none. The secret is looked at only for being empty and never becomes
  // part of the badge.
  if (item_->totp && !item_->totp->view().empty())
    badge(view_text(table.detail_two_factor_enabled()), ds::ZelviBadgeTone::success, ds::ZelviIcons::shield);
  auto* header = new detail::ItemPageHeader(icon, title, wrap, scale, parent);
  header->setObjectName(QStringLiteral("header"));
  return header;
}

// Lays out the sections from top to bottom. Each part is created right before it is added, which
// keeps the order of the children equal to the order on screen; section_names() reads the children
// and depends on that.
QWidget* MobileItemDetailView::build_body() {
  const auto& services = parts_.panel;
  const auto& table = *services.page.table;
  const auto& scale = services.page.scale;
  auto* body = new QWidget(this);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(scale.margins(20, 20, 20, 40));
  column->setSpacing(0);
  // The given name becomes the object name that section_names() reports. The header does not go
  // through here, since build_header() names it.
  const auto add = [&](QWidget* part, const char* name) {
    part->setObjectName(QString::fromLatin1(name));
    column->addWidget(part);
  };
  column->addWidget(build_header(body));
  column->addWidget(view_gap(20, scale, body));
  // The list's copy would make a healthy account, no 2FA and no files of
  // what it has not read: its fields alone until the detail comes.
  if (item_->summary_only) {
    add(new detail::ItemFieldsView(services.page, item_, body), "fields");
    column->addStretch(1);
    return body;
  }
  auto vault = services.page.scope->read(svc::vault_service_provider);
  // Without a vault service the list is empty, so the assessment works from the item alone and
  // finds no reuse.
  const auto reused = vault ? (*vault)->reused_with(*item_) : std::vector<models::VaultItemPtr>{};
  const auto assessment = vault::logic::assess_item_security(table, *item_, reused);
  // Splits the assessment by urgency. Danger and warning become a card above the content; any
  // other tone becomes a quiet line below the fields. The two are exclusive, and without an
  // assessment neither appears.
  const bool alert =
      assessment && (assessment->tone == ds::HintTone::danger || assessment->tone == ds::HintTone::warning);
  if (alert) {
    add(new ds::HintCard({.icon = assessment->icon,
                          .tone = assessment->tone,
                          .title = view_text(assessment->headline),
                          .body = view_text(assessment->detail),
                          .compact = true},
                         scale, body),
        "security_compact");
    // The button needs both the prober and the launcher, as it takes references to them. It
    // appears only within the alert, directly under the card.
    if (services.prober != nullptr && services.page.launcher != nullptr &&
        utils::should_offer_change_password(*item_, !reused.empty())) {
      column->addWidget(view_gap(8, scale, body));
      add(new utils::ChangePasswordButton(item_, table, *services.prober, *services.page.launcher, {}, body),
          "change_password");
    }
    column->addWidget(view_gap(16, scale, body));
  }
  // The project section takes the clipboard as a service, so without one the section is left out.
  if (item_->kind == models::ItemKind::Project && services.clipboard != nullptr) {
    add(new vault::ProjectDetailSection(
            {services.page.scope, &table, services.page.toasts, services.page.launcher, services.clipboard, scale},
            item_, body),
        "project");
    column->addWidget(view_gap(24, scale, body));
  }
  const auto notes = detail::notes_placement(*item_);
  // Dereferences the notes, so it may be called only for the two placements tested below; an item
  // without notes must get a placement that is neither of them.
  const auto notes_view = [&] { return new detail::ItemNotesView(services.page, item_->id, *item_->notes, body); };
  if (notes == detail::NotesPlacement::above_fields) {
    add(notes_view(), "notes");
    column->addWidget(view_gap(24, scale, body));
  }
  add(new detail::ItemFieldsView(services.page, item_, body), "fields");
  if (assessment && !alert) {
    column->addWidget(view_gap(10, scale, body));
    auto* line = new QWidget(body);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(scale.px(16), 0, 0, 0);
    row->setSpacing(scale.px(6));
    const auto& colors = ds::zelvi(body);
    row->addWidget(new ds::ZelviIcon(assessment->icon, 14, ds::to_qcolor(colors.text_tertiary), scale, line));
    row->addWidget(
        ds::plain_label(view_text(assessment->headline),
                        ds::TextStyle{12, 400, std::nullopt, 1.45, colors.text_tertiary, false}, scale, line),
        1);
    add(line, "security_line");
  }
  if (notes == detail::NotesPlacement::below_fields) {
    column->addWidget(view_gap(24, scale, body));
    add(notes_view(), "notes");
  }
  if (item_->reminder || item_->reminder_due_at) {
    column->addWidget(view_gap(24, scale, body));
    // Uses the vault's own clock where there is one, so the reminder is judged by the same time as
    // the vault; the system clock is the fallback.
    const base::Clock* clock = vault ? &(*vault)->clock() : &base::system_clock();
    add(new vault::ItemReminderRow(
            item_, {services.page.scope, &table, services.page.toasts, clock, scale, std::nullopt}, body),
        "reminder");
  }
  column->addWidget(view_gap(24, scale, body));
  const utils::ActionView view{this, &table, services.page.toasts, services.page.scope};
  add(new vault::attachments::AttachmentsSection(view, item_, services.preview_attachment, scale, body), "attachments");
  column->addWidget(view_gap(24, scale, body));
  add(new detail::ItemMetaFooter(table, *item_, scale, body), "meta");
  column->addStretch(1);
  return body;
}

// Asks for the icon of a login that has a favicon key; other kinds show a category icon and need
// no load. The callback builds the page again so that build_header() can pick up the bytes.
void MobileItemDetailView::load_favicon() {
  if (item_->kind != models::ItemKind::Login) return;
  if (const auto key = detail::favicon_key(*item_)) site_icons_.load(*key, *this, [this] { rebuild(); });
}

std::vector<QString> MobileItemDetailView::bar_buttons() const {
  std::vector<QString> labels;
  for (auto* button : buttons_) labels.push_back(button->accessibleName());
  return labels;
}

// Matches the whole label, in the language of the current table, and returns null if the bar has
// no such button, for instance Edit on an item in the trash. The pointer is good until the next
// rebuild.
QAbstractButton* MobileItemDetailView::bar_button(const QString& label) const {
  for (auto* button : buttons_)
    if (button->accessibleName() == label) return button;
  return nullptr;
}

// Looks at direct children only, so widgets inside a section are not reported. Gaps and unnamed
// children are skipped.
std::vector<QString> MobileItemDetailView::section_names() const {
  std::vector<QString> names;
  if (body_ == nullptr) return names;
  for (auto* child : body_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (child->objectName() != QStringLiteral("view_gap") && !child->objectName().isEmpty())
      names.push_back(child->objectName());
  return names;
}

// The facts are gathered on every call, so the menu reflects the state at the moment it is opened.
std::vector<AdaptiveMenuItem<std::string>> MobileItemDetailView::more_items() const {
  auto& scope = *parts_.panel.page.scope;
  return narrow_more_items(*parts_.panel.page.table, *item_, detail::more_menu_facts(scope, *item_));
}

void MobileItemDetailView::open_more_menu() {
  AdaptiveMenuOptions options;
  options.scope = parts_.panel.page.scope;
  options.scale = parts_.panel.page.scale;
  // The choice arrives later, and the view may be gone by then; the weak pointer turns that into a
  // no-op.
  QPointer<MobileItemDetailView> self(this);
  show_adaptive_menu<std::string>(*this, more_items(), options)
      .then(nullptr, [self](std::expected<std::optional<std::string>, std::monostate> chosen) {
        // Three ways to end without an action: the menu failed, it was dismissed without a choice,
        // or the view no longer exists.
        if (!chosen || !*chosen || self.isNull()) return;
        self->run_action(**chosen);
      });
}

// Puts together the callbacks that the narrow actions run through. Those set here hold weak
// pointers to the view, because an action may finish after the page was left.
NarrowItemActionHost MobileItemDetailView::action_host() {
  auto& services = parts_.panel;
  vault::logic::ChoiceMenu* menu = services.menu;
  if (menu == nullptr) {
    // Created on first need and kept in a member, since the host built below is given a reference
    // to the menu and outlives this call.
    if (!own_menu_) own_menu_ = std::make_unique<vault::logic::AdaptiveChoiceMenu>();
    menu = own_menu_.get();
  }
  const utils::ActionView view{this, services.page.table, services.page.toasts, services.page.scope};
  NarrowItemActionHost host;
  host.actions = detail::default_item_action_host(*this, view, *menu, services.page.scale);
  QPointer<MobileItemDetailView> self(this);
  host.close_view = [self] {
    if (self) self->leave();
  };
  host.push = [self](const std::string& location) {
    if (self && self->parts_.navigator != nullptr) self->parts_.navigator->push(location, std::nullopt);
  };
  host.open_history = [self, view](models::VaultItemPtr item) {
    if (self.isNull() || !item) return;
    const auto& table = *view.table;
    const auto scale = self->parts_.panel.page.scale;
    SheetOptions options;
    options.title = view_text(table.detail_history_title());
    options.scope = view.scope;
    options.scale = scale;
    // A plain pointer is enough for the builder, because open_sheet() runs it before returning and
    // the view was checked just above.
    QWidget* host_widget = self.data();
    open_sheet(*host_widget, options, [view, item, scale, host_widget](SheetRoute& route) -> QWidget* {
      auto* scroll = new QScrollArea;
      scroll->setFrameShape(QFrame::NoFrame);
      scroll->setWidgetResizable(true);
      auto* holder = new QWidget;
      auto* box = new QVBoxLayout(holder);
      box->setContentsMargins(scale.margins(16, 0, 16, 16));
      // A version dialog can outlast the history sheet, so its callback closes the sheet only if
      // that still exists.
      QPointer<SheetRoute> open(&route);
      auto opener = vault::history::version_dialog_opener({host_widget, view, scale}, [open] {
        if (open) open->pop();
      });
      box->addWidget(new vault::history::ItemHistorySection(view, item, std::move(opener), scale, holder));
      box->addStretch(1);
      scroll->setWidget(holder);
      return scroll;
    });
  };
  // Comes last, so that it sees the finished host and can replace any callback set above.
  if (parts_.adjust_host) parts_.adjust_host(host);
  return host;
}

// The host is assembled anew for each action. Without an item the result is a task that is already
// done.
svc::Task<void> MobileItemDetailView::run_action(std::string_view action) {
  if (!item_) return svc::done_task();
  const NarrowItemActionHost host = action_host();
  return run_narrow_item_action(*this, host, item_, action);
}

}  // namespace vault_ui::mobile
