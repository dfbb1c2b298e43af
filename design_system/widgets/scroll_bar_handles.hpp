// The handles of a window's scroll bars, painted through the rounded fill
// that keeps to the window's thread. The window's style sheet still sizes
// the bars and places their handles (and asks for their hover events);
// painted by the style sheet, a translucent handle 96 rows tall or more
// went to Qt's paint pool, and the window's thread waited for the pool's
// threads behind whatever kept the cores busy.
#pragma once

#include <QObject>

#include "design_system/tokens/zelvi_colors.hpp"

class QScrollBar;
class QWidget;

namespace design_system {

struct ScrollBarLook {
  Argb handle = 0;
  // Hovered or dragged.
  Argb active_handle = 0;
  // In logical pixels: the handle's corners, and its inset from the bar.
  double radius = 0;
  double margin = 0;
};

// Found again among the window's children by its type, hence Q_OBJECT.
class ScrollBarHandles final : public QObject {
  Q_OBJECT

 public:
  // Paints the handles of every scroll bar in `window` in `look` from now
  // on; called again (a new theme or zoom), it changes the look.
  static void paint_in(QWidget& window, const ScrollBarLook& look);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  ScrollBarHandles(QWidget& window, const ScrollBarLook& look);
  void paint(QScrollBar& bar) const;

  QWidget& window_;
  ScrollBarLook look_;
};

}  // namespace design_system
