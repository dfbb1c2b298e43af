/*
 * Draws one item in two steps: make() works out what to show and builds the widgets, and place(),
 * a frame later or on first show, swaps them in for the old ones. Changes to the list or the
 * fetched detail go through schedule_refresh(), which redraws only if current() differs from what
 * the content was made from. Results that are not part of that comparison, the one-time-code check
 * and the site icon, force a redraw through schedule_rebuild(). Between the two steps item_ is
 * already the new item while top_bar_, body_ and more_ are still the old widgets.
 */
#include "vault_ui/vault/detail/item_detail_panel.hpp"

#include <utility>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app_core/async/after_repaint.hpp"
#include "app_core/services/account_tools.hpp"
#include "app_core/services/favicon_service.hpp"
#include "app_core/services/vault_providers.hpp"
#include "app_core/state/collaborator.hpp"
#include "design_system/icons/tile_icons.hpp"
#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"
#include "design_system/widgets/cards.hpp"
#include "design_system/widgets/placed_scroll_area.hpp"
#include "design_system/widgets/plain_label.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "design_system/widgets/zelvi_input.hpp"
#include "design_system/widgets/zelvi_menu.hpp"
#include "design_system/widgets/zelvi_text_link.hpp"
#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/utils/change_password_button.hpp"
#include "vault_ui/utils/ui_helpers.hpp"
#include "vault_ui/vault/detail/item_detail_rules.hpp"
#include "vault_ui/vault/detail/item_more_menu.hpp"
#include "vault_ui/vault/detail/item_page_parts.hpp"
#include "vault_ui/vault/detail/open_item_url.hpp"
#include "vault_ui/vault/item_kind_table.hpp"
#include "vault_ui/vault/project_detail_section.hpp"
#include "vault_ui/vault/reminder_badge_view.hpp"
#include "vault_ui/vault/stage_chip.hpp"

namespace vault_ui::vault::detail {

namespace ds = design_system;
namespace models = app_core::models;
namespace svc = app_core::services;

namespace {

// The length is passed along because a string_view need not end in a null character.
QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Spacing inside the body is a real widget with a fixed name, so that section_names() can tell it
// from a section and leave it out.
QWidget* gap(int height, const ds::Scale& scale, QWidget* parent) {
  auto* spacer = new QWidget(parent);
  spacer->setFixedHeight(scale.px(height));
  spacer->setObjectName(QStringLiteral("gap"));
  return spacer;
}

// The bottom rule of the top bar.
class TopBar final : public QWidget {
 public:
  TopBar(const ds::Scale& scale, QWidget* parent) : QWidget(parent), scale_(scale) {
    setFixedHeight(scale.px(detail_top_bar_height));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // The colour is looked up at each paint, so a repaint is enough to pick up another theme.
    painter.fillRect(QRectF(0, height() - scale_.exact(1), width(), scale_.exact(1)),
                     ds::to_qcolor(ds::zelvi(this).divider));
  }

 private:
  ds::Scale scale_;
};

QWidget* vertical_rule(const ds::Scale& scale, QWidget* parent) {
  auto* rule = new QFrame(parent);
  // Half a unit can round to 0 pixels at a small scale; the lower bound of 1 keeps the rule
  // visible.
  rule->setFixedSize(std::max(1, scale.px(0.5)), scale.px(16));
  rule->setAutoFillBackground(true);
  QPalette palette = rule->palette();
  palette.setColor(QPalette::Window, ds::to_qcolor(ds::zelvi(parent).divider));
  rule->setPalette(palette);
  return rule;
}

ds::ZelviIconButton* icon_button(ds::ZelviIcons icon, std::string_view tooltip, double size, bool active,
                                 std::function<void()> pressed, const ds::Scale& scale, QWidget* parent) {
  return new ds::ZelviIconButton(
      {.icon = icon, .on_pressed = std::move(pressed), .tooltip = q(tooltip), .size = size, .active = active}, scale,
      parent);
}

}  // namespace

// services_ is declared before totp_ and site_icons_, and must stay so: both are initialised from
// the scope inside it, after the argument has been moved away.
ItemDetailPanel::ItemDetailPanel(std::string item_id, ItemDetailPanelServices services, QWidget* parent)
    : QWidget(parent),
      id_(std::move(item_id)),
      services_(std::move(services)),
      totp_(app_core::state::collaborator(*services_.page.scope, svc::totp_service_provider)),
      site_icons_(*services_.page.scope) {
  listen();
  make();
  place_after_frame();
}

ItemDetailPanel::ItemDetailPanel(models::VaultItemPtr item, ItemDetailPanelServices services, QWidget* parent)
    : QWidget(parent),
      fixed_(std::move(item)),
      services_(std::move(services)),
      totp_(app_core::state::collaborator(*services_.page.scope, svc::totp_service_provider)),
      site_icons_(*services_.page.scope) {
  // A null record leaves id_ unset; current() then returns an empty Shown and the panel stays
  // blank.
  if (fixed_) id_ = fixed_->id;
  listen();
  make();
  place_after_frame();
}

ItemDetailPanel::~ItemDetailPanel() = default;

void ItemDetailPanel::listen() {
  auto& scope = *services_.page.scope;
  subscriptions_.push_back(
      scope.listen(svc::vault_items_provider, [this](const auto&, const auto&) { schedule_refresh(); }));
  // A panel made from a record takes its detail from that record, so it does not listen for the
  // selection's fetched detail.
  if (!fixed_)
    subscriptions_.push_back(
        scope.listen(svc::selected_item_detail_provider, [this](const auto&, const auto&) { schedule_refresh(); }));
}

// Goes through the usual comparison, so a record with the same content as the one shown draws
// nothing new.
void ItemDetailPanel::set_item(models::VaultItemPtr item) {
  fixed_ = std::move(item);
  if (fixed_) id_ = fixed_->id;
  schedule_refresh();
}

void ItemDetailPanel::schedule_rebuild() {
  // Set even when a refresh is already waiting, which turns that one into a forced redraw. For
  // example, a list change schedules a refresh and the site icon arrives before the frame: one
  // redraw follows, and it is not skipped.
  rebuild_forced_ = true;
  schedule_refresh();
}

// A change during an action (a trash, a toggle) redraws once the action's
// own steps are over, so the button that started it stays until then. A
// list published again with facts that leave this item as it was (the
// derived facts, another item's scan results) leaves the pane alone: a file
// being chosen for it, a field being copied, its scroll stay.
void ItemDetailPanel::schedule_refresh() {
  // Several changes before the next frame share one redraw, which reads the state as it is by
  // then.
  if (rebuild_pending_) return;
  rebuild_pending_ = true;
  // After the frame: a change that also redraws the list (a typed search
  // moving the selection) shows the list's new frame first, and the panel
  // follows in the next.
  app_core::async::run_after_repaint(*this, [this] {
    // Both flags are reset before make(), so a change that comes up while the content is being
    // built can schedule a redraw of its own.
    rebuild_pending_ = false;
    const bool forced = std::exchange(rebuild_forced_, false);
    // same_as() is false when there is no item now, so a removed item always leads to a new, empty
    // content.
    if (!forced && current().same_as(made_from_)) return;
    make();
    place_after_frame();
  });
}

// Works out what should be shown without changing anything, so schedule_refresh() can compare the
// result with made_from_ before any widget is built.
ItemDetailPanel::Shown ItemDetailPanel::current() const {
  if (!id_) return {};
  auto& scope = *services_.page.scope;
  auto vault = scope.read(svc::vault_service_provider);
  const models::VaultItemPtr listed = vault ? (*vault)->get(*id_) : nullptr;
  const auto made = [&](models::VaultItemPtr source, bool detailed) {
    Shown shown{shown_item(*id_, listed, source), detailed, listed, std::move(source), {}};
    // A failed fetch, or a record handed in from the list, is only the summary.
    if (shown.item && shown.item->summary_only) shown.detailed = false;
    // The ids are kept for the comparison in same_as(): when another item starts or stops sharing
    // this password, this item's own record is unchanged, yet its security assessment has to be
    // drawn again.
    if (shown.item && vault && detailed)
      for (const auto& other : (*vault)->reused_with(*shown.item)) shown.reused.push_back(other->id);
    return shown;
  };
  // A record handed in counts as the full detail unless it is marked summary_only.
  if (fixed_) return made(fixed_, true);
  const auto fetched = scope.read(svc::selected_item_detail_provider);
  // Fetched again after a change: the detail shown so far stays until the
  // new one comes, as the list's copy lacks the fields and attachments.
  if (fetched.is_loading() && item_ && item_->id == *id_ && listed) return made_from_;
  const models::VaultItemPtr detail = fetched.data() != nullptr ? *fetched.data() : nullptr;
  // Only the list's copy while the core's detail of this item is on its way
  // (the detail there is may still be of the item selected before).
  const bool of_another = detail && detail->id != *id_;
  // The selection has moved to this item but its detail has not come. For example, with item a
  // selected while b's detail is still held, this is true and the ids differ, so a is shown as a
  // summary; once a's detail arrives the ids match and the full page is drawn. If this item is not
  // the selected one, no detail is awaited and the page is not held back for it.
  const bool detail_due = (fetched.is_loading() || of_another) && scope.read(svc::selected_item_id_provider) == id_;
  return made(detail, !detail_due || (detail && detail->id == *id_));
}

utils::ActionView ItemDetailPanel::action_view() {
  return {this, services_.page.table, services_.page.toasts, services_.page.scope};
}

// Takes a new snapshot and builds its widgets, without touching those on screen. The parts are
// children of the panel but in no layout, and stay hidden until place() puts them in.
void ItemDetailPanel::make() {
  // Content made before and not placed yet is older news.
  if (unplaced_) {
    if (unplaced_->top_bar != nullptr) unplaced_->top_bar->deleteLater();
    if (unplaced_->body != nullptr) unplaced_->body->deleteLater();
  }
  // Kept as the reference for later refreshes, so it has to be the very state the widgets below
  // are built from.
  made_from_ = current();
  item_ = made_from_.item;
  detailed_ = made_from_.detailed;
  Made made;
  if (item_) {
    // Comes before the build, as badge_row() reads the result known so far; a later answer brings
    // another make().
    check_one_time_secret();
    load_favicon();
    made.top_bar = build_top_bar(made);
    made.body = build_body(made);
  }
  // With no item this holds null parts rather than nothing, so place() still runs and clears the
  // old item away.
  unplaced_ = std::move(made);
}

void ItemDetailPanel::place() {
  // setVisible(), showEvent() and the frame callback all call this; the first to come takes the
  // content and the others find none.
  if (!unplaced_) return;
  Made made = *std::exchange(unplaced_, std::nullopt);
  // Qt does not replace a layout that is still installed, so the old one has to go before the new
  // column is made. Deleting it leaves its widgets alive as children of the panel, and the loop
  // below removes them.
  delete layout();
  for (auto* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    // The new parts are already direct children of the panel, next to the old top bar and scroll
    // area, and must survive the sweep.
    if (child == made.top_bar || child == made.body) continue;
    // Hidden at once but deleted later, since a handler of one of these widgets may still be
    // running.
    child->hide();
    child->deleteLater();
  }
  // From here the accessors and the more menu refer to the new widgets. All are null when there is
  // no item.
  top_bar_ = made.top_bar;
  body_ = made.body;
  more_ = made.more;
  badges_ = std::move(made.badges);
  scroll_ = nullptr;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  if (top_bar_ != nullptr) {
    column->addWidget(top_bar_);
    scroll_ = new ds::PlacedScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget;
    auto* centring = new QHBoxLayout(page);
    const auto& scale = services_.page.scale;
    centring->setContentsMargins(scale.px(item_page_padding_left), scale.px(item_page_padding_top),
                                 scale.px(item_page_padding_right), scale.px(item_page_padding_bottom));
    // Moves the body from the panel into the scrolled page, so the next sweep removes it together
    // with the scroll area.
    body_->setParent(page);
    body_->setMaximumWidth(scale.px(detail_body_max_width));
    // Centred and stretched up to the maximum width.
    centring->addStretch(1);
    // The large factor gives the body nearly the whole width until it reaches its maximum; what is
    // left over then goes evenly to both sides. At scale 1 with 920 pixels between the margins,
    // the body takes 720 and each side 100.
    centring->addWidget(body_, 1000, Qt::AlignTop);
    centring->addStretch(1);
    scroll_->setWidget(page);
    column->addWidget(scroll_, 1);
  }
  // The list is emptied before the callbacks run, so one that registers another callback does not
  // change the list being walked.
  for (auto& placed : std::exchange(on_placed_, {})) placed();
}

void ItemDetailPanel::place_after_frame() {
  app_core::async::run_after_repaint(*this, [this] { place(); });
}

void ItemDetailPanel::when_placed(std::function<void()> placed) {
  // No content is waiting, so what was made last is already in place and the callback runs before
  // this returns.
  if (!unplaced_) return placed();
  on_placed_.push_back(std::move(placed));
}

// Shown before its content's frame came: placed now, so it never shows
// empty or old.
void ItemDetailPanel::setVisible(bool visible) {
  // Placed before the base call, so the first frame already has the content. Hiding places
  // nothing.
  if (visible) place();
  QWidget::setVisible(visible);
}

void ItemDetailPanel::showEvent(QShowEvent* event) {
  // Needed besides setVisible(): when a parent is shown, Qt shows its children without calling
  // setVisible() on them, but they do get this event.
  place();
  QWidget::showEvent(event);
}

QWidget* ItemDetailPanel::build_top_bar(Made& made) {
  const auto& table = *services_.page.table;
  const auto& scale = services_.page.scale;
  const auto& colors = ds::zelvi(this);
  auto* bar = new TopBar(scale, this);
  bar->setObjectName(QStringLiteral("detail_top_bar"));
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(scale.px(18), 0, 0, 0);
  row->setSpacing(scale.px(4));
  // A panel that is a page of its own has Back in this place; a pane beside the list names the
  // item's kind instead.
  if (services_.on_back) {
    row->addWidget(
        icon_button(ds::ZelviIcons::chevron_left, table.detail_back(), 32, false, services_.on_back, scale, bar));
  } else {
    row->addWidget(new ds::ZelviIcon(item_kind_icon(item_->kind), 14, ds::to_qcolor(colors.text_tertiary), scale, bar));
    row->addSpacing(scale.px(4));
    auto* kind =
        ds::plain_label(q(l10n::item_kind_label(table, item_->kind)),
                        ds::ZelviText::row_subtitle(colors).with_color(colors.text_tertiary), scale, bar, false);
    kind->setObjectName(QStringLiteral("detail_kind"));
    row->addWidget(kind);
  }
  row->addStretch(1);
  // Copied for the handlers below, so that the star and Edit act on the item this bar was built
  // for even when item_ has moved on and the new bar is not placed yet.
  const std::string id = item_->id;
  auto* scope = services_.page.scope;
  auto* star = icon_button(
      item_->favorite ? ds::ZelviIcons::star_fill : ds::ZelviIcons::star,
      item_->favorite ? table.detail_favorited() : table.detail_favorite(), 28, item_->favorite,
      [scope, id] {
        // Only the vault is changed here; the star itself is drawn anew when the changed list
        // comes back through schedule_refresh().
        if (auto vault = scope->read(svc::vault_service_provider)) (*vault)->toggle_favorite(id);
      },
      scale, bar);
  // The star is the list's colour of a favourite, not the green of other switches.
  auto star_options = star->options();
  star_options.warning_tone = true;
  star->set_options(std::move(star_options));
  star->setObjectName(QStringLiteral("detail_favorite"));
  row->addWidget(star);
  // The button opens the first address only and is left out when the item has none.
  if (!item_->urls.empty()) {
    const std::string first = item_->urls.front();
    row->addWidget(icon_button(
        ds::ZelviIcons::external, table.detail_open_website(), 28, false,
        [this, first] {
          if (services_.page.launcher != nullptr) open_item_url(action_view(), *services_.page.launcher, first);
        },
        scale, bar));
  }
  // Goes into made and not more_, which must keep pointing at the button on screen until place()
  // swaps the bars.
  made.more = icon_button(
      ds::ZelviIcons::dots, table.detail_more(), 28, false, [this] { open_more_menu(); }, scale, bar);
  made.more->setObjectName(QStringLiteral("detail_more"));
  row->addWidget(made.more);
  // An item in the trash is restored before it is changed (as Ctrl+E knows).
  if (item_->in_trash()) {
    row->addSpacing(scale.px(10));
    return bar;
  }
  row->addSpacing(scale.px(6));
  row->addWidget(vertical_rule(scale, bar));
  row->addSpacing(scale.px(6));
  ds::ZelviButtonOptions edit;
  edit.label = q(table.detail_edit());
  edit.variant = ds::ZelviButtonVariant::secondary;
  edit.size = ds::ZelviButtonSize::sm;
  edit.icon = ds::ZelviIcons::edit;
  edit.on_pressed = [this, id] {
    if (services_.on_edit) services_.on_edit(id);
  };
  auto* edit_button = new ds::ZelviButton(std::move(edit), scale, bar);
  edit_button->setObjectName(QStringLiteral("detail_edit"));
  row->addWidget(edit_button);
  row->addSpacing(scale.px(10));
  return bar;
}

QWidget* ItemDetailPanel::header_icon(QWidget* parent) {
  const auto& scale = services_.page.scale;
  if (item_->kind != models::ItemKind::Login)
    return new ds::CategoryIcon(q(item_kind_category_key(item_->kind)), 48, 12, scale, parent);
  QByteArray bytes;
  // Uses the bytes loaded so far, which may be none; load_favicon() forces a redraw when the icon
  // comes.
  if (const auto key = favicon_key(*item_); key) bytes = site_icons_.bytes(*key);
  std::optional<QString> host;
  if (item_->host) host = q(*item_->host);
  return new ds::BrandFavicon(host, q(item_->title), bytes, 48, 12, scale, parent);
}

QWidget* ItemDetailPanel::badge_row(QWidget* parent, Made& made) {
  const auto& table = *services_.page.table;
  const auto& scale = services_.page.scale;
  const auto& colors = ds::zelvi(parent);
  auto* row = new WrapRow(8, scale, parent);
  row->setObjectName(QStringLiteral("detail_badges"));
  if (item_->subtitle && !item_->subtitle->empty()) {
    made.badges.push_back(q(*item_->subtitle));
    row->add(ds::plain_label(q(*item_->subtitle), ds::ZelviText::row_subtitle(colors).with_color(colors.text_tertiary),
                             scale, row, false));
  }
  const auto badge = [&](const QString& text, ds::ZelviBadgeTone tone, std::optional<ds::ZelviIcons> icon) {
    // The text is recorded along with the widget, so badge_texts() lists the badges in the order
    // they are drawn.
    made.badges.push_back(text);
    row->add(
        new ds::ZelviBadge({.label = text, .tone = tone, .icon = icon, .small = false, .on_close = {}}, scale, row));
  };
  if (item_->ai_readable) badge(QStringLiteral("AI"), ds::ZelviBadgeTone::primary, ds::ZelviIcons::eye);
  const auto tags = logic::detail_tag_badges(*item_);
  // At most three tag badges: an item with five gets the first three, and nothing marks the other
  // two.
  for (std::size_t i = 0; i < tags.size() && i < 3; ++i)
    badge(q(tags[i].text), ds::ZelviBadgeTone::neutral, tags[i].icon);
  // The badge needs a finished check that found the secret valid; while the check runs, or after
  // it failed, there is none.
  if (item_->totp) {
    const auto found = totp_valid_.find(*item_->totp);
    if (found != totp_valid_.end() && found->second)
      badge(q(table.detail_two_factor_enabled()), ds::ZelviBadgeTone::success, std::nullopt);
  }
  return row;
}

QWidget* ItemDetailPanel::build_header(QWidget* parent, Made& made) {
  const auto& scale = services_.page.scale;
  auto* title = ds::plain_label(q(item_->title), ds::ZelviFieldMetrics::title_style(ds::zelvi(parent)), scale, parent);
  title->setObjectName(QStringLiteral("detail_title"));
  auto* header = new ItemPageHeader(header_icon(parent), title, badge_row(parent, made), scale, parent);
  header->setObjectName(QStringLiteral("header"));
  return header;
}

QWidget* ItemDetailPanel::build_body(Made& made) {
  const auto& table = *services_.page.table;
  const auto& scale = services_.page.scale;
  // A child of the panel from the start, so its parts find the theme.
  auto* body = new QWidget(this);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // The object names given here are what section_names() reports, so a part added without one
  // would be missing from that list.
  const auto add = [&](QWidget* part, const char* name) {
    part->setObjectName(QString::fromLatin1(name));
    column->addWidget(part);
  };
  column->addWidget(build_header(body, made));
  column->addWidget(gap(20, scale, body));
  // The list's copy has no notes, attachments, one-time code or history:
  // what it would say of them (a healthy account, no 2FA, no files) waits
  // for the item's detail, and its fields come first.
  if (!detailed_) {
    add(new ItemFieldsView(services_.page, item_, body), "fields");
    return body;
  }
  auto vault = services_.page.scope->read(svc::vault_service_provider);
  const auto reused = vault ? (*vault)->reused_with(*item_) : std::vector<models::VaultItemPtr>{};
  const auto assessment = logic::assess_item_security(table, *item_, reused);
  // At most one of the two cards is built, the compact one here or the full one after the fields.
  // Both read the assessment without testing it again, so assessment_placement() may name these
  // places only when there is an assessment.
  const auto placement = assessment_placement(assessment);
  if (placement == AssessmentPlacement::compact_under_header) {
    add(new ds::HintCard({.icon = assessment->icon,
                          .tone = assessment->tone,
                          .title = q(assessment->headline),
                          .body = q(assessment->detail),
                          .compact = true},
                         scale, body),
        "security_compact");
    // The button needs both services, and is offered only along with the compact card. Whether the
    // password is shared with another item goes into the decision.
    if (services_.prober != nullptr && services_.page.launcher != nullptr &&
        utils::should_offer_change_password(*item_, !reused.empty())) {
      column->addWidget(gap(8, scale, body));
      add(new utils::ChangePasswordButton(item_, table, *services_.prober, *services_.page.launcher, {}, body),
          "change_password");
    }
    column->addWidget(gap(16, scale, body));
  }
  // The section copies values, so without a clipboard it is left out altogether.
  if (item_->kind == models::ItemKind::Project && services_.clipboard != nullptr) {
    add(new ProjectDetailSection(
            {services_.page.scope, &table, services_.page.toasts, services_.page.launcher, services_.clipboard, scale},
            item_, body),
        "project");
    column->addWidget(gap(24, scale, body));
  }
  const auto notes = notes_placement(*item_);
  // A function, so the view is built only at the place that wants it. It reads the notes
  // unchecked: notes_placement() must name one of the two places only for an item that has notes.
  const auto notes_view = [&] { return new ItemNotesView(services_.page, item_->id, *item_->notes, body); };
  if (notes == NotesPlacement::above_fields) {
    add(notes_view(), "notes");
    column->addWidget(gap(24, scale, body));
  }
  add(new ItemFieldsView(services_.page, item_, body), "fields");
  if (notes == NotesPlacement::below_fields) {
    column->addWidget(gap(24, scale, body));
    add(notes_view(), "notes");
  }
  if (placement == AssessmentPlacement::full_after_fields) {
    column->addWidget(gap(24, scale, body));
    add(new ds::ZelviFieldSectionHeader(q(table.detail_security_status()), nullptr, scale, body), "security_header");
    add(new ds::HintCard({.icon = assessment->icon,
                          .tone = assessment->tone,
                          .title = q(assessment->headline),
                          .body = q(assessment->detail)},
                         scale, body),
        "security_full");
  }
  if (item_->reminder || item_->reminder_due_at) {
    column->addWidget(gap(12, scale, body));
    // The vault's own clock is preferred, so the reminder is judged by the same time as the rest
    // of the vault; the system clock serves when there is no vault.
    const base::Clock* clock = vault ? &(*vault)->clock() : &base::system_clock();
    add(new ItemReminderRow(item_, {services_.page.scope, &table, services_.page.toasts, clock, scale, std::nullopt},
                            body),
        "reminder");
  }
  column->addWidget(gap(24, scale, body));
  add(new attachments::AttachmentsSection(action_view(), item_, services_.preview_attachment, scale, body),
      "attachments");
  column->addWidget(gap(24, scale, body));
  add(new ItemMetaFooter(table, *item_, scale, body), "meta");
  return body;
}

// Asks once per secret and panel whether it is valid. On the first make() the entry is false and
// no badge is drawn; a positive answer sets it to true and forces a second make(), which finds the
// entry, asks nothing and draws the badge.
void ItemDetailPanel::check_one_time_secret() {
  if (!item_->totp) return;
  const base::SecretString secret = *item_->totp;
  if (totp_valid_.contains(secret)) return;
  // Entered before the answer is there, so a redraw in the meantime does not ask again.
  totp_valid_[secret] = false;
  svc::totp_secret_valid(*totp_, *item_->totp).then(this, [this, secret](svc::Task<bool>::Result valid) {
    // A failed check is treated like an invalid secret: the entry stays false, nothing is redrawn,
    // and this panel does not try again.
    if (!valid || !*valid) return;
    totp_valid_[secret] = true;
    schedule_rebuild();
  });
}

void ItemDetailPanel::load_favicon() {
  if (item_->kind != models::ItemKind::Login) return;
  // The redraw is forced because icon bytes are not part of what same_as() compares.
  if (const auto key = favicon_key(*item_)) site_icons_.load(*key, *this, [this] { schedule_rebuild(); });
}

std::vector<QString> ItemDetailPanel::section_names() const {
  std::vector<QString> names;
  if (body_ == nullptr) return names;
  // Qt lists children in the order they were added, which is top to bottom because build_body()
  // makes its sections in that order. A section created early and laid out later would appear in
  // the wrong position here.
  for (auto* child : body_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (child->objectName() != QStringLiteral("gap") && !child->objectName().isEmpty())
      names.push_back(child->objectName());
  return names;
}

std::vector<MoreMenuEntry> ItemDetailPanel::more_menu() const {
  if (!item_) return {};
  return item_more_menu_entries(*services_.page.table, *item_, more_menu_facts(*services_.page.scope, *item_));
}

void ItemDetailPanel::open_more_menu() {
  // more_ is null until the first content is placed.
  if (more_ == nullptr || !item_) return;
  std::vector<ds::ZelviMenuItem> entries;
  for (const auto& entry : more_menu())
    entries.push_back({q(entry.value), q(entry.label), std::nullopt, entry.separator_above});
  // The button can be deleted by a redraw while the menu is open; this pointer then turns null
  // instead of dangling.
  QPointer<ds::ZelviIconButton> anchor(more_);
  ds::ZelviMenuOptions options;
  options.min_width = more_menu_min_width;
  ds::show_zelvi_menu(*more_, std::move(entries), options, services_.page.scale)
      .then(this, [this, anchor, opened_for = item_->id](ds::MenuResult::Result picked) {
        // Nothing is run when the menu gave no result or was closed without a pick.
        if (!picked || !*picked) return;
        // A reload or a site icon may have drawn the pane again while the
        // menu was open, taking its button: the pick still counts, but only
        // for the item the menu was opened on.
        if (!item_ || item_->id != opened_for) return;
        // The action's menus need a widget to anchor to: the button that was clicked, else the one
        // that replaced it, else the panel itself.
        QWidget* context = this;
        if (anchor)
          context = anchor.data();
        else if (more_ != nullptr)
          context = more_;
        run_item_action(*context, (**picked).toStdString());
      });
}

svc::Task<void> ItemDetailPanel::run_item_action(QWidget& context, std::string_view action) {
  if (!item_) return svc::done_task();
  logic::ChoiceMenu* menu = services_.menu;
  if (menu == nullptr) {
    // Made on first use and kept by the panel, because the host holds only a plain pointer to it
    // and an action can go on after this call returns.
    if (!own_menu_) own_menu_ = std::make_unique<logic::AdaptiveChoiceMenu>();
    menu = own_menu_.get();
  }
  const ItemActionHost host = default_item_action_host(context, action_view(), *menu, services_.page.scale);
  // The namespace is spelled out because the member function of the same name would otherwise hide
  // the free one.
  return detail::run_item_action(context, host, item_, action);
}

}  // namespace vault_ui::vault::detail
