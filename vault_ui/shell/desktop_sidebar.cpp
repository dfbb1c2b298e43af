/*
 * Paints the column at the window's side: the vault switcher on top, the scrolling groups of
 * entries below it, and the settings and lock buttons at the foot. Changes in the watched
 * providers are gathered into one deferred rebuild(), while a new location rebuilds at once.
 * rebuild() computes the groups from the current state and compares them with the groups last
 * shown to choose between doing nothing, updating rows in place and making a new list. Taps run
 * the other way: an entry changes the selection or navigates, and the highlight comes back through
 * the next rebuild. Row widths measured on the way set the width of the whole column.
 */
#include "vault_ui/shell/desktop_sidebar.hpp"

#include <algorithm>
#include <cmath>

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include "app_core/services/auth_service.hpp"
#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/vault_info_service.hpp"
#include "app_core/services/vault_providers.hpp"
#include "design_system/text/cut_text.hpp"
#include "design_system/text/tabular_figures.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/widgets/accessibility.hpp"
#include "design_system/widgets/layout_clearing.hpp"
#include "design_system/widgets/painting.hpp"
#include "design_system/widgets/whole_row_scroll.hpp"
#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/router/navigator.hpp"
#include "vault_ui/shell/section_label.hpp"
#include "vault_ui/shell/vault_switcher.hpp"
#include "vault_ui/utils/friendly_error.hpp"

namespace vault_ui::shell {

namespace core = app_core::services;
namespace ds = design_system;

namespace {

// Measuring and painting both take their font from here, so needed_width() and paintEvent() agree
// on how wide a text is.
QFont entry_font(const ds::Scale& scale, bool medium) {
  QFont font = scale.font(QFont(), sidebar_label_size);
  font.setWeight(medium ? QFont::Medium : QFont::Normal);
  return font;
}

}  // namespace

// One row of the list. It holds its own copy of the entry and knows nothing of the sidebar beyond
// the callback. The object name comes from the key and is set just once, which holds because
// update_entries() finds a row by key and so hands it an entry with the same key.
SidebarNavEntry::SidebarNavEntry(SidebarEntry entry, std::function<void()> on_tap, const ds::Scale& scale,
                                 QWidget* parent)
    : QWidget(parent), entry_(std::move(entry)), on_tap_(std::move(on_tap)), scale_(scale) {
  setObjectName(QString::fromStdString("nav_" + entry_.key));
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
  setFixedHeight(scale_.px(sidebar_entry_height));
  ds::describe_accessible(*this, ds::AccessibleSpec(ds::AccessibleRole::button, QString::fromStdString(entry_.label))
                                     .with_selected(entry_.selected)
                                     .leaf());
}

// Renews the row in place and keeps the widget, so hover state and scroll position survive. The
// callback is replaced along with the entry, because it carries its own copy of the entry's
// target. The row does not resize the sidebar: the caller measures needed_width() again
// afterwards.
void SidebarNavEntry::set_entry(SidebarEntry entry, std::function<void()> on_tap) {
  entry_ = std::move(entry);
  on_tap_ = std::move(on_tap);
  ds::describe_accessible(*this, ds::AccessibleSpec(ds::AccessibleRole::button, QString::fromStdString(entry_.label))
                                     .with_selected(entry_.selected)
                                     .leaf());
  update();
}

// The 16 units taken off are the 8 unit margins that rebuild() puts on the left and right of the
// list.
QSize SidebarNavEntry::sizeHint() const { return {scale_.px(sidebar_width - 16), scale_.px(sidebar_entry_height)}; }

// Adds up the same gaps that paintEvent() uses, so a change to one must be made in the other or
// labels get cut or leave a hole.
int SidebarNavEntry::needed_width() const {
  double width = scale_.exact(10) + scale_.exact(sidebar_icon_size) + scale_.exact(8);
  // Measured in the medium weight even when the entry is not selected: paintEvent() uses that
  // weight for the selected row, and the column would otherwise change its width as the selection
  // moves.
  width += QFontMetricsF(entry_font(scale_, true)).horizontalAdvance(QString::fromStdString(entry_.label));
  if (entry_.shows_count())
    width += ds::tabular_text_width(QFontMetricsF(entry_font(scale_, false)), QString::number(entry_.count)) +
             scale_.exact(6);
  if (entry_.dot) width += scale_.exact(sidebar_dot_size) + scale_.exact(6);
  // Rounded up, since text widths are fractional: a need of 151.2 becomes 152, where 151 would
  // leave the label too little room and elide it.
  return static_cast<int>(std::ceil(width + scale_.exact(10)));
}

void SidebarNavEntry::paintEvent(QPaintEvent*) {
  const auto& colors = ds::zelvi(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The selected fill wins over the hover fill, so pointing at the selected row does not change
  // its look.
  if (entry_.selected) {
    ds::fill_rounded(painter, rect(), scale_.exact(6), colors.sidebar_selected);
  } else if (hovered_) {
    ds::fill_rounded(painter, rect(), scale_.exact(6), colors.sidebar_hover);
  }
  // Selection also wins over alert: a selected alert entry is drawn in the brand and primary text
  // colours, and turns to the danger colour once it loses the selection.
  const bool alert = entry_.alert && !entry_.selected;
  const QColor icon_colour = ds::to_qcolor(entry_.selected ? colors.brand
                                           : alert         ? colors.danger
                                                           : colors.sidebar_icon);
  const QColor label_colour = ds::to_qcolor(entry_.selected ? colors.text_primary
                                            : alert         ? colors.danger
                                                            : colors.sidebar_text);
  const QColor count_colour = ds::to_qcolor(entry_.selected ? colors.brand
                                            : alert         ? colors.danger
                                                            : colors.text_tertiary);
  const double pad = scale_.exact(10);
  const double icon = scale_.exact(sidebar_icon_size);
  const double middle = height() / 2.0;
  ds::paint_icon(painter, entry_.icon, QRectF(pad, middle - icon / 2, icon, icon), icon_colour);
  // The right edge still free for content; the count and then the dot each take their part and
  // move it left. At scale 1 in a row 200 wide it starts at 190; a count 14 wide is drawn from 176
  // to 190 and leaves 170 for the dot or the label.
  double right = width() - pad;
  if (entry_.shows_count()) {
    painter.setFont(entry_font(scale_, false));
    painter.setPen(count_colour);
    const QString count = QString::number(entry_.count);
    const double count_width = ds::tabular_text_width(QFontMetricsF(painter.font()), count);
    ds::draw_tabular_text(painter, QRectF(right - count_width, 0, count_width, height()), Qt::AlignRight, count);
    right -= count_width + scale_.exact(6);
  }
  if (entry_.dot) {
    const double dot = scale_.exact(sidebar_dot_size);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ds::to_qcolor(colors.brand));
    painter.drawEllipse(QRectF(right - dot, middle - dot / 2, dot, dot));
    right -= dot + scale_.exact(6);
  }
  const double label_left = pad + icon + scale_.exact(8);
  painter.setFont(entry_font(scale_, entry_.selected));
  painter.setPen(label_colour);
  const QFontMetricsF metrics(painter.font());
  const QString label =
      ds::elide_text(*this, "label", metrics, QString::fromStdString(entry_.label), right - label_left);
  // The width is held at zero or more, because in a very narrow row the count and dot can push the
  // free edge left of where the label starts.
  painter.drawText(QRectF(label_left, 0, std::max(0.0, right - label_left), height()), Qt::AlignVCenter | Qt::AlignLeft,
                   label);
}

void SidebarNavEntry::enterEvent(QEnterEvent*) {
  hovered_ = true;
  update();
}

void SidebarNavEntry::leaveEvent(QEvent*) {
  hovered_ = false;
  update();
}

// A tap may update this entry in place (its count, its highlight), which
// replaces the callback: the one called is a copy that outlives it.
void SidebarNavEntry::mouseReleaseEvent(QMouseEvent* event) {
  // A release outside the row cancels the tap, as is usual for buttons, and an entry without a
  // callback ignores the click.
  if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()) || !on_tap_) return;
  const auto tap = on_tap_;
  tap();
}

// A footer button in one of two shapes. The square one shows just its icon, so its text serves as
// tooltip and accessible name; the other has a fixed height, takes its width from the layout and
// paints the text beside the icon.
SidebarFooterButton::SidebarFooterButton(ds::ZelviIcons icon, QString text, bool square, std::function<void()> on_tap,
                                         const ds::Scale& scale, QWidget* parent)
    : QWidget(parent), icon_(icon), text_(std::move(text)), square_(square), on_tap_(std::move(on_tap)), scale_(scale) {
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
  if (square_) {
    setFixedSize(scale_.size(sidebar_lock_button_size, sidebar_lock_button_size));
    setToolTip(text_);
  } else {
    setFixedHeight(scale_.px(sidebar_lock_button_size));
  }
  ds::describe_accessible(*this, ds::AccessibleSpec(ds::AccessibleRole::button, text_).leaf());
}

// rebuild() calls this on every run, so an unchanged text returns early and causes no repaint or
// accessibility update. The tooltip has to be renewed by hand for the square shape, where it is
// the visible form of the text.
void SidebarFooterButton::set_text(QString text) {
  if (text == text_) return;
  text_ = std::move(text);
  if (square_) setToolTip(text_);
  ds::describe_accessible(*this, ds::AccessibleSpec(ds::AccessibleRole::button, text_).leaf());
  update();
}

QSize SidebarFooterButton::sizeHint() const {
  return square_ ? scale_.size(sidebar_lock_button_size, sidebar_lock_button_size)
                 : scale_.size(120, sidebar_lock_button_size);
}

void SidebarFooterButton::paintEvent(QPaintEvent*) {
  const auto& colors = ds::zelvi(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (hovered_) ds::fill_rounded(painter, rect(), scale_.exact(6), colors.sidebar_hover);
  const double icon = scale_.exact(sidebar_icon_size);
  const double middle = height() / 2.0;
  // The 10 units match the padding of the entries, and the footer row has the same 8 unit left
  // margin as the list, so the settings icon stands in line with the entry icons above it.
  const double left = square_ ? (width() - icon) / 2 : scale_.exact(10);
  ds::paint_icon(painter, icon_, QRectF(left, middle - icon / 2, icon, icon), ds::to_qcolor(colors.sidebar_icon));
  if (square_) return;
  painter.setFont(entry_font(scale_, false));
  painter.setPen(ds::to_qcolor(colors.sidebar_text));
  const double text_left = left + icon + scale_.exact(8);
  painter.drawText(QRectF(text_left, 0, width() - text_left, height()), Qt::AlignVCenter | Qt::AlignLeft, text_);
}

void SidebarFooterButton::enterEvent(QEnterEvent*) {
  hovered_ = true;
  update();
}

void SidebarFooterButton::leaveEvent(QEvent*) {
  hovered_ = false;
  update();
}

void SidebarFooterButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && on_tap_) on_tap_();
}

// Works from its parameters alone, so it does not depend on the sidebar after the first state
// change. The scope, and the toast presenter if one is given, must outlive the lock task, because
// its continuation reports through them.
void lock_from_sidebar(app_core::state::Scope& scope, QPointer<QWidget> view, utils::ToastPresenter* toasts) {
  // The window stops showing the vault whatever the core answers.
  scope.set(core::is_unlocked_provider, false);
  // Checked after the state change above: the QPointer is null if the widget has been destroyed by
  // then, and the navigation is skipped while the lock itself still goes ahead.
  if (!view.isNull()) {
    if (auto navigator = scope.read(router::navigator_provider)) (*navigator)->go("/unlock");
  }
  auto auth = scope.read(core::auth_service_provider);
  // Copied into the continuation below, so it may run long after this function has returned. It
  // looks the texts up when it reports, which gives the language in use at that moment. Without a
  // presenter a failure is dropped silently.
  auto report = [&scope, toasts](const utils::Failure& failure) {
    if (toasts == nullptr) return;
    const auto& table = l10n::localizations_in(scope);
    toasts->show_error(utils::friendly_error(failure, {"lock", &table}));
  };
  // With no auth service there is nothing to call, so the read error is shown instead. The window
  // has already left the vault at this point.
  if (!auth) {
    report(utils::text_failure(auth.error().message));
    return;
  }
  (*auth)->lock().then(nullptr, [report](core::AuthTask<void>::Result locked) {
    if (locked) return;
    const auto& failure = locked.error();
    // The specific auth error is preferred when there is one; otherwise the plain message is
    // wrapped as a service error so that both go through the same wording.
    report(failure.auth_error ? utils::failure_of(failure.auth_error->error)
                              : utils::failure_of(core::ServiceError{failure.message}));
  });
}

// Builds the fixed frame of switcher, scroll area and footer once; the entries are left to
// rebuild(). Both footer buttons must exist before the first rebuild(), which sets their texts,
// and so must the scroll area, which receives the list.
DesktopSidebar::DesktopSidebar(app_core::state::Scope& scope, utils::ToastPresenter* toasts, std::string location,
                               const ds::Scale& scale, QWidget* parent)
    : QWidget(parent), scope_(scope), toasts_(toasts), location_(std::move(location)), scale_(scale) {
  setObjectName(QStringLiteral("desktop_sidebar"));
  setFixedWidth(scale_.px(sidebar_width));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  switcher_ = new VaultSwitcher(scope_, toasts_, scale_, this);
  // The switcher can change its width without any change to the entries, so the last measured
  // entry width is used again and no row is measured.
  switcher_->on_needed_width_changed([this] { fit_width(widest_entry_); });
  column->addWidget(switcher_);

  // Whole rows only: a short window scrolls the entries, never cuts one.
  auto* scroll = new ds::WholeRowScrollArea(this);
  scroll->setObjectName(QStringLiteral("sidebar_scroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->viewport()->setAutoFillBackground(false);
  scroll_ = scroll;
  // The stretch gives the entries all the height left over, which keeps the footer at the bottom.
  column->addWidget(scroll, 1);

  auto* footer = new QWidget(this);
  auto* row = new QHBoxLayout(footer);
  row->setContentsMargins(scale_.margins(8, 6, 8, 8));
  row->setSpacing(scale_.px(4));
  const auto& table = l10n::localizations_in(scope_);
  settings_ = new SidebarFooterButton(
      ds::ZelviIcons::settings, QString::fromUtf8(table.sidebar_settings()), false,
      [this] {
        if (auto navigator = scope_.read(router::navigator_provider)) (*navigator)->go("/settings");
      },
      scale_, footer);
  settings_->setObjectName(QStringLiteral("sidebar_settings"));
  lock_ = new SidebarFooterButton(
      ds::ZelviIcons::lock, QString::fromUtf8(table.sidebar_lock_vault()), true,
      [this] { lock_from_sidebar(scope_, this, toasts_); }, scale_, footer);
  lock_->setObjectName(QStringLiteral("sidebar_lock"));
  row->addWidget(settings_, 1);
  row->addWidget(lock_);
  column->addWidget(footer);

  // Folds a burst of changes into one rebuild: three providers changing in the same turn queue a
  // single timer, since the flag stays set until rebuild() runs. The zero delay also lets the
  // current event finish before rows may be replaced. With this object as the timer's context, Qt
  // drops the call if the sidebar is destroyed first.
  const auto later = [this](auto&&...) {
    if (rebuild_pending_) return;
    rebuild_pending_ = true;
    QTimer::singleShot(0, this, [this] { rebuild(); });
  };
  subscriptions_.push_back(scope_.listen(core::vault_items_provider, later));
  subscriptions_.push_back(scope_.listen(core::deleted_vaults_provider, later));
  subscriptions_.push_back(scope_.listen(sidebar_selection_provider, later));
  subscriptions_.push_back(scope_.listen(core::ai_entry_seen_provider, later));
  subscriptions_.push_back(scope_.listen(core::due_reminders_provider, later));
  subscriptions_.push_back(scope_.listen(core::locale_provider, later));
  rebuild();
}

// Rebuilds at once, not through the timer. If a deferred rebuild was already queued it still fires
// later, finds equal groups and leaves the entries alone.
void DesktopSidebar::set_location(std::string location) {
  if (location == location_) return;
  location_ = std::move(location);
  rebuild();
}

void DesktopSidebar::paintEvent(QPaintEvent*) {
  const auto& colors = ds::zelvi(this);
  QPainter painter(this);
  ds::fill_rect(painter, rect(), ds::to_qcolor(colors.sidebar));
  // A half-unit edge the whole height: blended, never inline.
  ds::fill_rect(painter, QRectF(width() - scale_.exact(0.5), 0, scale_.exact(0.5), height()),
                ds::to_qcolor(colors.sidebar_edge));
}

// The states it watches settle one by one after an unlock: a change that
// keeps the entries as they are leaves them alone, one that moves only
// counts or highlights repaints them in place, and only a change of which
// entries show makes them anew (shown at once, so the sidebar never blanks).
// A tap only changes states; the rebuild it causes comes after its event.
void DesktopSidebar::rebuild() {
  // Cleared first, so that a change arriving while the rebuild runs queues another one and is not
  // lost.
  rebuild_pending_ = false;
  const auto& table = l10n::localizations_in(scope_);
  // The footer follows a change of language as the entries do.
  settings_->set_text(QString::fromUtf8(table.sidebar_settings()));
  lock_->set_text(QString::fromUtf8(table.sidebar_lock_vault()));
  auto groups = sidebar_groups(read_sidebar_facts(scope_, location_), table);
  // The built_ test matters on the first run: groups_ starts out empty, and an empty result would
  // otherwise count as unchanged and leave list_layout_ without a list.
  if (built_ && groups == groups_) return;
  // Must be worked out before groups_ is overwritten below, as it compares the new groups with
  // those on show.
  const bool same_entries = built_ && same_layout(groups, groups_);
  built_ = true;
  groups_ = std::move(groups);
  if (same_entries) return update_entries();
  // Made outside the shown sidebar and put in at once: the entries show
  // with their list in one show, never one by one.
  auto* list = new QWidget;
  list->setObjectName(QStringLiteral("sidebar_entries"));
  auto* rows = new QVBoxLayout(list);
  rows->setContentsMargins(scale_.margins(8, 0, 8, 8));
  rows->setSpacing(scale_.px(1));
  int widest = 0;
  for (const SidebarGroup& group : groups_) {
    rows->addWidget(new SectionLabel(QString::fromStdString(group.heading), scale_, list));
    for (const SidebarEntry& entry : group.entries) {
      // The callback captures a copy of the entry, because groups_ is replaced by later rebuilds
      // and a reference into it would dangle.
      auto* shown = new SidebarNavEntry(
          entry, [this, entry] { tap(entry); }, scale_, list);
      widest = std::max(widest, shown->needed_width());
      rows->addWidget(shown);
    }
  }
  rows->addStretch(1);
  list_layout_ = rows;
  // Qt's QScrollArea::setWidget turns auto fill on for the widget it is given, so the call that
  // turns it off has to stay after this hand-over.
  ds::replace_scrolled(*scroll_, *list);
  // The sidebar's own colour shows behind the entries and below the last whole one.
  list->setAutoFillBackground(false);
  fit_width(widest);
}

// Compares headings and entry keys in order, and leaves out labels, counts, highlights and
// targets, which set_entry() can renew. A count going from 3 to 4 gives true; a new, removed or
// moved entry gives false. The size checks come first and keep the indexes into b within range.
bool DesktopSidebar::same_layout(const std::vector<SidebarGroup>& a, const std::vector<SidebarGroup>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t g = 0; g < a.size(); ++g) {
    if (a[g].heading != b[g].heading || a[g].entries.size() != b[g].entries.size()) return false;
    for (std::size_t e = 0; e < a[g].entries.size(); ++e)
      if (a[g].entries[e].key != b[g].entries[e].key) return false;
  }
  return true;
}

// Needs a list made from the same layout. Rows are matched by key, and the width is measured again
// because an update can change it: a count going from 9 to 10 needs room for another digit.
void DesktopSidebar::update_entries() {
  int widest = 0;
  for (const SidebarGroup& group : groups_)
    for (const SidebarEntry& entry : group.entries) {
      SidebarNavEntry* view = entry_view(entry.key);
      if (view == nullptr) continue;
      view->set_entry(entry, [this, entry] { tap(entry); });
      widest = std::max(widest, view->needed_width());
    }
  fit_width(widest);
}

// Wide enough for the longest entry (and a scroll bar beside the entries,
// once many categories need one) and for the sync status under the vault's
// name, up to a limit: a label is never cut at the sizes and zooms the
// window offers.
void DesktopSidebar::fit_width(int widest_entry) {
  widest_entry_ = widest_entry;
  // The 16 units are the list's left and right margins of 8 each. Room for the scroll bar is
  // counted whether or not it shows, so the column does not jump when the bar appears.
  int needed = widest_entry + scale_.px(16) + scale_.px(design_system::scroll_bar_thickness);
  if (switcher_ != nullptr) needed = std::max(needed, switcher_->needed_width());
  // Never narrower than the standard width; past the maximum, a longer label is elided by its row.
  setFixedWidth(std::clamp(needed, scale_.px(sidebar_width), scale_.px(sidebar_width_max)));
}

// A selection takes precedence over a route, and an entry with neither does nothing. The entry
// belongs to the callback's own copy, which the row keeps alive for the length of the call.
void DesktopSidebar::tap(const SidebarEntry& entry) {
  if (entry.choose) {
    choose_sidebar_selection(scope_, *entry.choose);
  } else if (entry.route) {
    if (auto navigator = scope_.read(router::navigator_provider)) (*navigator)->go(*entry.route);
  }
}

// Reads the rows back from the layout, in display order. The cast passes over the section labels,
// and the closing stretch has no widget, so it yields null and is skipped too. Needs list_layout_,
// which the first rebuild() sets.
std::vector<SidebarNavEntry*> DesktopSidebar::entry_views() const {
  std::vector<SidebarNavEntry*> views;
  for (int i = 0; i < list_layout_->count(); ++i) {
    if (auto* view = qobject_cast<SidebarNavEntry*>(list_layout_->itemAt(i)->widget())) views.push_back(view);
  }
  return views;
}

// Returns the first row with this key, or null if there is none, so keys have to be unique across
// all groups for an update to reach the right row.
SidebarNavEntry* DesktopSidebar::entry_view(const std::string& key) const {
  for (SidebarNavEntry* view : entry_views())
    if (view->entry().key == key) return view;
  return nullptr;
}

}  // namespace vault_ui::shell
