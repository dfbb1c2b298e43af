/*
 * Shows a list of entries either as a bottom sheet of custom-painted rows or as the design
 * system's popup, and reports the choice as an index. The layout mode and the presence of an
 * anchor decide the form. Both forms finish through a future that holds the entry's position, or
 * nothing when no entry was chosen. The typed template in the header turns that index back into a
 * value, so entries must keep the order in which they were given.
 */
#include "vault_ui/mobile/adaptive_menu.hpp"

#include <memory>

#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"
#include "design_system/widgets/accessibility.hpp"
#include "design_system/widgets/zelvi_menu.hpp"

namespace vault_ui::mobile {

namespace ds = design_system;

namespace {
// Sizes in design units; each use passes them through the scale, by px() for whole-pixel widget
// sizes and exact() for painting.
constexpr double row_height = 52;
constexpr double row_inset = 16;
constexpr double row_icon = 18;
constexpr double row_icon_gap = 14;
constexpr double row_check_gap = 12;
constexpr double row_label_size = 13;
}  // namespace

// Popup is returned only with an anchor present, and show_adaptive_menu_entries relies on this
// when it dereferences options.anchor.
AdaptiveMenuForm adaptive_menu_form(shell::LayoutMode layout, bool has_anchor) noexcept {
  if (layout == shell::LayoutMode::mobile || !has_anchor) return AdaptiveMenuForm::Sheet;
  return AdaptiveMenuForm::Popup;
}

AdaptiveMenuRow::AdaptiveMenuRow(QString label, std::optional<ds::ZelviIcons> icon, bool destructive, bool selected,
                                 std::function<void()> on_tap, const ds::Scale& scale, QWidget* parent)
    : QWidget(parent),
      label_(std::move(label)),
      icon_(icon),
      destructive_(destructive),
      selected_(selected),
      on_tap_(std::move(on_tap)),
      scale_(scale) {
  // Hover tracking makes Qt repaint the row when the pointer enters or leaves it.
  setAttribute(Qt::WA_Hover);
  setCursor(Qt::PointingHandCursor);
  setFixedHeight(scale_.px(row_height));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Uses the member label_, since the parameter was moved from in the initialiser list. The
  // selected state is exposed as checked, because the check mark itself is only painted.
  ds::describe_accessible(*this, ds::AccessibleSpec(ds::AccessibleRole::button, label_).with_checked(selected_).leaf());
}

QSize AdaptiveMenuRow::sizeHint() const { return {scale_.px(240), scale_.px(row_height)}; }

QColor AdaptiveMenuRow::ink() const {
  const auto& colors = ds::zelvi(this);
  return ds::to_qcolor(destructive_ ? colors.danger : colors.text_primary);
}

// Lays the row out from both ends: `x` moves right past the icon, `right` moves left past the
// check, and the label gets what remains. At scale 1 and width 320, with icon and check, x is 16 +
// 18 + 14 = 48 and right is 304 - 18 - 12 = 274, leaving 226 for the label.
void AdaptiveMenuRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto& colors = ds::zelvi(this);
  if (hovered_) painter.fillRect(rect(), ds::to_qcolor(colors.hover));
  double x = scale_.exact(row_inset);
  const double middle = height() / 2.0;
  if (icon_) {
    const double size = scale_.exact(row_icon);
    ds::paint_icon(painter, *icon_, QRectF(x, middle - size / 2, size, size), ink());
    x += size + scale_.exact(row_icon_gap);
  }
  double right = width() - scale_.exact(row_inset);
  if (selected_) {
    const double size = scale_.exact(row_icon);
    ds::paint_icon(painter, ds::ZelviIcons::check, QRectF(right - size, middle - size / 2, size, size),
                   ds::to_qcolor(colors.brand));
    right -= size + scale_.exact(row_check_gap);
  }
  ds::TextStyle style{row_label_size, 400, std::nullopt, 1.3, colors.text_primary};
  painter.setFont(style.font(scale_));
  // The pen decides the label's colour, so a destructive row is drawn in danger although the style
  // names the primary text colour.
  painter.setPen(ink());
  // The width is held at 0 or more for rows too narrow for their icons; the label is then elided
  // away.
  const QRectF box(x, 0, std::max(0.0, right - x), height());
  painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   painter.fontMetrics().elidedText(label_, Qt::ElideRight, static_cast<int>(box.width())));
}

// Acts on release inside the row, so dragging off before letting go cancels the tap. The callback
// comes last because it may close the sheet that holds this row.
void AdaptiveMenuRow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && on_tap_) on_tap_();
}

void AdaptiveMenuRow::enterEvent(QEnterEvent*) {
  hovered_ = true;
  update();
}

void AdaptiveMenuRow::leaveEvent(QEvent*) {
  hovered_ = false;
  update();
}

namespace {

// The promise is shared between this function and the route's finish callback, which completes it
// after the function has returned.
MenuChoice adaptive_menu_sheet(QWidget& context, std::vector<AdaptiveMenuEntry> entries,
                               const AdaptiveMenuOptions& options) {
  app_core::async::Promise<std::optional<int>, std::monostate> promise;
  SheetOptions sheet;
  sheet.title = options.sheet_title;
  sheet.scope = options.scope;
  sheet.scale = options.scale;
  // The builder captures `entries` and `options` by reference, so it must run before this function
  // returns. Row callbacks outlive it and therefore capture their index and guard by value.
  auto& route = open_sheet(context, sheet, [&](SheetRoute& opened) -> QWidget* {
    auto* area = new QScrollArea;
    area->setObjectName("adaptive_menu_rows");
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* column = new QWidget;
    column->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, options.scale.px(8));
    layout->setSpacing(0);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const auto& entry = entries[i];
      // QPointer turns null when the route is destroyed, so a late tap does nothing.
      QPointer<SheetRoute> guard(&opened);
      layout->addWidget(new AdaptiveMenuRow(
          entry.label, entry.icon, entry.destructive, entry.selected,
          [guard, i] {
            if (guard) guard->pop(static_cast<int>(i));
          },
          options.scale));
    }
    area->setWidget(column);
    area->viewport()->setAutoFillBackground(false);
    return area;
  });
  route.on_finished([promise](std::any value) mutable {
    // any_cast matches the exact type, which is why the row pops a static_cast<int>; a size_t
    // would read as no choice. An empty value, with no row chosen, completes with nothing.
    const int* index = std::any_cast<int>(&value);
    promise.complete(index ? std::optional<int>(*index) : std::optional<int>());
  });
  return promise.future();
}

MenuChoice adaptive_menu_popup(QWidget& anchor, const std::vector<AdaptiveMenuEntry>& entries,
                               const AdaptiveMenuOptions& options, bool selection_given) {
  std::vector<ds::ZelviMenuItem> items;
  ds::ZelviMenuOptions menu;
  menu.min_width = options.min_width;
  // Row values are decimal indices, so "-" matches none of them: the menu has a selection set, but
  // no row is checked unless the loop below replaces it. If several entries are selected, the last
  // one wins.
  if (selection_given) menu.selected = QStringLiteral("-");
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // The anchored form draws every entry alike: no destructive colour.
    const QString value = QString::number(i);
    items.push_back({value, entries[i].label, entries[i].icon, false});
    if (entries[i].selected) menu.selected = value;
  }
  // The popup counts as a modal route until it closes.
  auto hold = std::make_shared<router::ModalRouteHold>(options.scope);
  return ds::show_zelvi_menu(anchor, std::move(items), std::move(menu), options.scale)
      .then(nullptr, [hold](std::expected<std::optional<QString>, std::monostate> chosen) {
        // Released before the result is examined, so the hold ends on a choice, a dismissal and an
        // error alike.
        hold->release();
        if (!chosen || !*chosen) return std::optional<int>();
        bool ok = false;
        // Turns the row's value back into its index, so "2" gives 2. Text that is not a number
        // counts as no choice.
        const int index = (*chosen)->toInt(&ok);
        return ok ? std::optional<int>(index) : std::optional<int>();
      });
}

}  // namespace

// The layout is measured on `context` at the time of the call; an open menu does not change form
// afterwards.
MenuChoice show_adaptive_menu_entries(QWidget& context, std::vector<AdaptiveMenuEntry> entries,
                                      const AdaptiveMenuOptions& options, bool selection_given) {
  const auto layout = shell::layout_mode_of(context, options.scale);
  if (adaptive_menu_form(layout, options.anchor != nullptr) == AdaptiveMenuForm::Sheet)
    return adaptive_menu_sheet(context, std::move(entries), options);
  return adaptive_menu_popup(*options.anchor, entries, options, selection_given);
}

}  // namespace vault_ui::mobile
