#include "design_system/widgets/scroll_bar_handles.hpp"

#include <algorithm>

#include <QApplication>
#include <QEvent>
#include <QHoverEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWidget>

#include "design_system/widgets/painting.hpp"

namespace design_system {
namespace {

// Where the pointer was last seen over the bar (none once it left): asking
// the window system where it is now would be a round trip in every paint.
constexpr const char* hover_point = "zelvi_scroll_bar_hover";
// On a window whose bars are painted here.
constexpr const char* painted_here = "zelvi_scroll_bar_handles";

// The window (or dialog) nearest above `bar` that has its bars painted
// here: a dialog of the window takes the window's style sheet with it.
const QWidget* painting_window_of(const QScrollBar& bar) {
  for (const QWidget* widget = bar.parentWidget(); widget != nullptr; widget = widget->parentWidget())
    if (widget->property(painted_here).isValid()) return widget;
  return nullptr;
}

// The bar's own style option, as its paint would make it.
struct SliderOption : QScrollBar {
  using QScrollBar::initStyleOption;
};

QStyleOptionSlider option_of(const QScrollBar& bar) {
  QStyleOptionSlider option;
  (bar.*&SliderOption::initStyleOption)(&option);
  return option;
}

}  // namespace

ScrollBarHandles::ScrollBarHandles(QWidget& window, const ScrollBarLook& look)
    : QObject(&window), window_(window), look_(look) {
  window.setProperty(painted_here, true);
  // Bars are made and remade under the window all the time (every list,
  // dialog and page has its own), so their events are watched from the
  // application; the watch ends with the window.
  qApp->installEventFilter(this);
}

void ScrollBarHandles::paint_in(QWidget& window, const ScrollBarLook& look) {
  if (auto* painting = window.findChild<ScrollBarHandles*>(QString(), Qt::FindDirectChildrenOnly)) {
    painting->look_ = look;
    return;
  }
  new ScrollBarHandles(window, look);
}

bool ScrollBarHandles::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::Paint && type != QEvent::HoverEnter && type != QEvent::HoverMove && type != QEvent::HoverLeave)
    return false;
  auto* bar = qobject_cast<QScrollBar*>(watched);
  if (bar == nullptr || painting_window_of(*bar) != &window_) return false;
  if (type == QEvent::HoverLeave) {
    bar->setProperty(hover_point, QVariant());
    return false;
  }
  if (type != QEvent::Paint) {
    bar->setProperty(hover_point, static_cast<QHoverEvent*>(event)->position().toPoint());
    return false;
  }
  paint(*bar);
  return true;
}

// The track is clear and the bar has no arrows: the handle is all it shows.
void ScrollBarHandles::paint(QScrollBar& bar) const {
  const QStyleOptionSlider option = option_of(bar);
  const QRect handle = bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, &bar);
  if (!handle.isValid()) return;
  const QVariant hovered = bar.property(hover_point);
  const bool active = bar.isSliderDown() || (hovered.isValid() && handle.contains(hovered.toPoint()));
  const double m = look_.margin;
  const QRectF box = QRectF(handle).adjusted(m, m, -m, -m);
  // As a style sheet rounds a box: corners that do not fit are left square.
  const double radius = 2 * look_.radius <= std::min(box.width(), box.height()) ? look_.radius : 0.0;
  QPainter painter(&bar);
  fill_rounded(painter, box, radius, active ? look_.active_handle : look_.handle);
}

}  // namespace design_system
