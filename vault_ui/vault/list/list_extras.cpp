/*
 * Supplies what surrounds the item list: the content shown when a list is empty, the create
 * button, a dismissible hint, and a row counting recent accesses by AI. The empty state is chosen
 * by plain functions from the search text, the items and the sidebar selection. The button is
 * painted by hand from its hover and press flags, and runs its callback on release. The hint and
 * the row listen to providers in a shared scope and read them again in refresh(), which their
 * constructors also call once, so the first state needs no change to arrive.
 */
#include "vault_ui/vault/list/list_extras.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/process_services.hpp"
#include "app_core/services/vault_providers.hpp"
#include "design_system/icons/tile_icons.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"
#include "design_system/widgets/accessibility.hpp"
#include "design_system/widgets/cards.hpp"
#include "design_system/widgets/painting.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "vault_ui/l10n/labels.hpp"

namespace vault_ui::vault::list {

namespace models = app_core::models;
namespace svc = app_core::services;
namespace ds = design_system;
using ds::ZelviIcons;
using shell::SidebarSection;

namespace {

// The length is passed along because a string_view need not end in a null byte; the bytes are read
// as UTF-8.
QString extras_text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Picks by section alone. empty_state_for() calls it last, once a search and an empty vault are
// ruled out, so these texts speak of a section without matches in a vault that has items.
EmptyStateContent empty_section_state(const app_core::l10n::AppLocalizations& t,
                                      const shell::SidebarSelection& selection) {
  switch (selection.section) {
    case SidebarSection::all: return {ZelviIcons::search, std::string(t.empty_all_title()), std::nullopt};
    case SidebarSection::favorites:
      return {ZelviIcons::star, std::string(t.empty_favorites_title()), std::string(t.empty_favorites_body())};
    case SidebarSection::recent:
      return {ZelviIcons::clock, std::string(t.empty_recent_title()), std::string(t.empty_recent_body())};
    case SidebarSection::pwned:
      return {ZelviIcons::shield, std::string(t.empty_pwned_title()), std::string(t.empty_pwned_body())};
    case SidebarSection::weak:
      return {ZelviIcons::shield, std::string(t.empty_weak_title()), std::string(t.empty_weak_body())};
    case SidebarSection::reused:
      return {ZelviIcons::shield, std::string(t.empty_reused_title()), std::string(t.empty_reused_body())};
    case SidebarSection::no_two_factor:
      return {ZelviIcons::shield, std::string(t.empty_no2fa_title()), std::string(t.empty_no2fa_body())};
    case SidebarSection::expiring:
      return {ZelviIcons::expire, std::string(t.empty_expiring_title()), std::string(t.empty_expiring_body())};
    case SidebarSection::passkey:
      return {ZelviIcons::fingerprint, std::string(t.empty_passkey_title()), std::string(t.empty_passkey_body())};
    case SidebarSection::ai_readable:
      return {ZelviIcons::shield, std::string(t.empty_ai_title()), std::string(t.empty_ai_body())};
    case SidebarSection::archived:
      return {ZelviIcons::folder, std::string(t.empty_archived_title()), std::string(t.empty_archived_body())};
    case SidebarSection::trash:
      return {ZelviIcons::trash, std::string(t.empty_trash_title()), std::string(t.empty_trash_body())};
    // Leaves the switch for the code below, since a category's title depends on the item kind.
    // There is no default label, so a compiler that checks enum switches can point out a section
    // added later.
    case SidebarSection::category: break;
  }
  // A category selection may carry no kind; the title is then built around the general "this
  // category" wording instead of a kind's label.
  const std::string label =
      selection.kind ? std::string(l10n::item_kind_label(t, *selection.kind)) : std::string(t.empty_this_category());
  return {ZelviIcons::folder, t.empty_category_title(label), std::string(t.empty_category_body())};
}

}  // namespace

// The order of the checks decides which state wins: text in the search field comes before an empty
// vault, and that before the section. Searching in a vault with no items therefore shows the
// search state, not the one for a new vault. `all_items` is dereferenced once the field is empty,
// so it must point to a list.
EmptyStateContent empty_state_for(const app_core::l10n::AppLocalizations& table,
                                  const shell::SidebarSelection& selection, const models::ItemList& all_items,
                                  const QString& field_text) {
  if (!field_text.isEmpty())
    return {ZelviIcons::search, std::string(table.empty_search_title()), std::string(table.empty_search_body())};
  // Looks at the whole vault's items, not the filtered ones. This is the one state that also sets
  // the fourth field.
  if (all_items->empty())
    return {ZelviIcons::plus, std::string(table.empty_vault_title()), std::string(table.empty_vault_body()), true};
  return empty_section_state(table, selection);
}

// The window's far edge is excluded: an entry exactly `ai_access_window_ms` old is not counted,
// one a millisecond younger is. There is no upper bound, so entries later than `now_ms` count too.
// The whole list is scanned, so its order doesn't matter.
int recent_ai_accesses(const std::vector<models::AiAccessEntry>& entries, std::int64_t now_ms) {
  int count = 0;
  for (const auto& entry : entries)
    if (entry.at > now_ms - ai_access_window_ms) ++count;
  return count;
}

CreateButton::CreateButton(QString accessible_label, std::function<void()> on_tap, const ds::Scale& scale,
                           QWidget* parent)
    : QWidget(parent), on_tap_(std::move(on_tap)), scale_(scale) {
  setFixedSize(scale_.size(30, 30));
  setCursor(Qt::PointingHandCursor);
  setAccessibleName(accessible_label);
  setToolTip(accessible_label);
  setAttribute(Qt::WA_Hover);
}

// Pressed is tested first because a pressed button is normally hovered as well; the other way
// round the stronger tint would never show. 0 tells paintEvent() to skip the tint.
double CreateButton::accent_opacity() const noexcept {
  if (pressed_) return 0.28;
  if (hovered_) return 0.20;
  return 0;
}

void CreateButton::paintEvent(QPaintEvent*) {
  const auto& colors = ds::zelvi(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box(rect());
  const double radius = scale_.exact(8);
  ds::fill_rounded(painter, box, radius, colors.fill);
  // The accent is translucent and lies over the base fill, so the fill must be painted first.
  // rgba() carries the alpha set here; rgb() would drop it and paint the accent solid.
  if (accent_opacity() > 0) {
    QColor accent = ds::to_qcolor(colors.brand);
    accent.setAlphaF(static_cast<float>(accent_opacity()));
    ds::fill_rounded(painter, box, radius, accent.rgba());
  }
  const double icon = scale_.exact(15);
  ds::paint_icon(painter, ZelviIcons::plus, QRectF((width() - icon) / 2, (height() - icon) / 2, icon, icon),
                 ds::to_qcolor(colors.text_primary));
}

void CreateButton::enterEvent(QEnterEvent*) {
  hovered_ = true;
  update();
}

// Leaving drops the press as well, so the pressed tint doesn't linger and a later release taps
// nothing without a new press.
void CreateButton::leaveEvent(QEvent*) {
  hovered_ = false;
  pressed_ = false;
  update();
}

// The base class is not called, so the event stays accepted and a press on the button doesn't pass
// on to the parent widget.
void CreateButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  pressed_ = true;
  update();
}

void CreateButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // Remembered before the flag is cleared, because the tap is decided after the button has
  // returned to its unpressed look.
  const bool was_pressed = pressed_;
  pressed_ = false;
  update();
  // Qt sends the release to the widget that took the press even when the pointer has moved off it,
  // hence the test of the position: dragging away cancels the tap. The callback may be empty, and
  // it runs last, after all changes to the button's own state.
  if (was_pressed && rect().contains(event->position().toPoint()) && on_tap_) on_tap_();
}

AiReadableHint::AiReadableHint(app_core::state::Scope& scope, const app_core::l10n::AppLocalizations& table,
                               std::function<void()> learn_more, const ds::Scale& scale, QWidget* parent)
    : QWidget(parent), scope_(scope), learn_more_(std::move(learn_more)), scale_(scale) {
  setCursor(Qt::PointingHandCursor);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(scale_.margins(12, 10, 8, 10));
  row->setSpacing(scale_.px(8));
  auto* icon = new ds::ZelviIcon(ZelviIcons::info, 15, ds::to_qcolor(ds::zelvi(this).brand), scale_, this);
  // The icon and both labels let the mouse through, so a click on them reaches the hint's own
  // mouseReleaseEvent(). The close button doesn't, and so keeps its clicks to itself.
  icon->setAttribute(Qt::WA_TransparentForMouseEvents);
  row->addWidget(icon, 0, Qt::AlignTop);
  auto* column = new QVBoxLayout();
  column->setSpacing(scale_.px(4));
  auto* text = new QLabel(extras_text(table.ai_hint_text()), this);
  // Without this QLabel guesses the format and could render a translated text that looks like
  // markup as rich text.
  text->setTextFormat(Qt::PlainText);
  text->setWordWrap(true);
  text->setFont(ds::ZelviText::caption(ds::zelvi(this)).font(scale_));
  text->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* link = new QLabel(extras_text(table.ai_hint_learn_more()), this);
  link->setTextFormat(Qt::PlainText);
  link->setFont(ds::ZelviText::caption(ds::zelvi(this)).with_weight(500).font(scale_));
  QPalette palette = link->palette();
  palette.setColor(QPalette::WindowText, ds::to_qcolor(ds::zelvi(this).brand));
  link->setPalette(palette);
  link->setAttribute(Qt::WA_TransparentForMouseEvents);
  column->addWidget(text);
  column->addWidget(link);
  row->addLayout(column, 1);
  auto* close = new ds::ZelviIconButton(
      {ZelviIcons::close, [this] { dismiss(); }, extras_text(table.ai_hint_dismiss()), 22}, scale_, this);
  close->setAccessibleName(extras_text(table.ai_hint_dismiss()));
  dismiss_ = close;
  row->addWidget(close, 0, Qt::AlignTop);
  // The callback ignores the values it is given and reads the provider again through refresh(). It
  // captures `this`, so the subscription is kept in a member beside the state it uses.
  listening_ = scope_.listen(app_core::services::ai_hint_dismissed_provider, [this](bool, bool) { refresh(); });
  refresh();
}

void AiReadableHint::refresh() { setVisible(!scope_.read(app_core::services::ai_hint_dismissed_provider)); }

// Setting the provider is what hides the hint, through the listener, so it disappears without
// waiting for the preferences. When no preferences service is available, the dismissal lives in
// the provider alone.
void AiReadableHint::dismiss() {
  scope_.set(app_core::services::ai_hint_dismissed_provider, true);
  if (auto preferences = scope_.read(app_core::services::preferences_service_provider))
    (*preferences)->set_ai_hint_dismissed();
}

void AiReadableHint::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const ds::ToneColors tone = ds::hint_colors(ds::HintTone::info, ds::zelvi(this));
  ds::fill_rounded(painter, QRectF(rect()), scale_.exact(10), tone.background);
  // The border is optional. Moving it in by half a pixel centres the line on whole pixels: in a
  // widget 100 wide it runs from 0.5 to 99.5, where a line on the edge itself would be half cut
  // off.
  if (tone.border)
    ds::outline_rounded(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), scale_.exact(10), *tone.border);
}

void AiReadableHint::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && learn_more_) learn_more_();
}

AiAccessSummaryRow::AiAccessSummaryRow(app_core::state::Scope& scope, const app_core::l10n::AppLocalizations& table,
                                       std::function<void()> open_log, const ds::Scale& scale, QWidget* parent)
    : QWidget(parent), scope_(scope), table_(table), open_log_(std::move(open_log)), scale_(scale) {
  setCursor(Qt::PointingHandCursor);
  setFixedHeight(scale_.px(32));
  using Log = app_core::state::AsyncValue<std::vector<models::AiAccessEntry>, svc::ServiceError>;
  // As in the hint, the old and new values are ignored and refresh() reads the provider, so the
  // first fill and later changes take the same path.
  listening_ = scope_.listen(svc::ai_access_log_provider, [this](const Log&, const Log&) { refresh(); });
  refresh();
}

QString AiAccessSummaryRow::count_text() const { return QString::fromStdString(table_.ai_log_count(count_)); }

void AiAccessSummaryRow::refresh() {
  const auto log = scope_.read(svc::ai_access_log_provider);
  auto vault = scope_.read(svc::vault_service_provider);
  const std::int64_t now = vault ? (*vault)->clock().unix_ms() : 0;
  // A log without data, for instance one not loaded yet, counts as 0. The result is kept in
  // `count_`, so painting doesn't scan the log again.
  count_ = log.data() ? recent_ai_accesses(*log.data(), now) : 0;
  // The row paints its texts itself, with no labels for a screen reader to find, so the count goes
  // into the accessible name and must be renewed whenever it changes.
  setAccessibleName(extras_text(table_.ai_log_row()) + "," + count_text());
  update();
}

QSize AiAccessSummaryRow::sizeHint() const { return scale_.size(240, 32); }

void AiAccessSummaryRow::paintEvent(QPaintEvent*) {
  const auto& colors = ds::zelvi(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Laid out from both ends. At scale 1 and a width of 240 the icon spans 10 to 24, the label
  // starts at 32, the chevron spans 218 to 230, and the count ends at 214, 4 short of the chevron.
  const double inset = scale_.exact(10);
  const double icon = scale_.exact(14);
  const double mid = height() / 2.0;
  ds::paint_icon(painter, ZelviIcons::clock, QRectF(inset, mid - icon / 2, icon, icon),
                 ds::to_qcolor(colors.text_secondary));
  const ds::TextStyle label = ds::ZelviText::row_subtitle(colors);
  painter.setFont(label.font(scale_));
  painter.setPen(ds::to_qcolor(colors.text_primary));
  const double text_left = inset + icon + scale_.exact(8);
  painter.drawText(QRectF(text_left, 0, width() / 2.0, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   extras_text(table_.ai_log_row()));
  const double chevron = scale_.exact(12);
  const double right = width() - inset;
  ds::paint_icon(painter, ZelviIcons::chevron_right, QRectF(right - chevron, mid - chevron / 2, chevron, chevron),
                 ds::to_qcolor(colors.text_tertiary));
  // Only the pen changes here; the count keeps the label's font set above.
  painter.setPen(ds::to_qcolor(colors.text_secondary));
  painter.drawText(QRectF(text_left, 0, right - chevron - scale_.exact(4) - text_left, height()),
                   Qt::AlignVCenter | Qt::AlignRight, count_text());
}

void AiAccessSummaryRow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
  // Invalidated before the callback, so the log is already marked for a new read when its view
  // opens. This happens even when no callback was given.
  scope_.invalidate(svc::ai_access_log_provider);
  if (open_log_) open_log_();
}

}  // namespace vault_ui::vault::list
