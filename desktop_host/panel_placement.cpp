#include "desktop_host/panel_placement.hpp"

#include <algorithm>

namespace desktop_host {

QRect place_panel(const QRect& available, QSize size) {
  const int width = std::min(size.width(), available.width());
  const int height = std::min(size.height(), available.height());
  const int left = available.left() + (available.width() - width) / 2;
  const int top = std::max(available.top(), available.top() - height / 2 + int(0.4 * available.height()));
  return {left, top, width, height};
}

QRect area_under_cursor(const QList<ScreenArea>& screens, const QPoint& cursor) {
  for (const auto& screen : screens) {
    if (screen.geometry.contains(cursor)) return screen.available;
  }
  return screens.isEmpty() ? QRect() : screens.front().available;
}

}  // namespace desktop_host
