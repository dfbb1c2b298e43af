// Where the quick-access panel opens: the size its content asks for (820 x
// 600 device-independent pixels at zoom 1) cut to the screen's available
// area, centred across, with its centre 40 % down the area but never above
// its top.
#pragma once

#include <QList>
#include <QPoint>
#include <QRect>

namespace desktop_host {

inline constexpr QSize panel_size{820, 600};

QRect place_panel(const QRect& available, QSize size = panel_size);

// The available area of the screen under `cursor`, else of the primary
// (the first of `screens`); empty without screens.
struct ScreenArea {
  QRect geometry;
  QRect available;
};
QRect area_under_cursor(const QList<ScreenArea>& screens, const QPoint& cursor);

}  // namespace desktop_host
