#include "design_system/icons/icon_view.hpp"

#include <QPainter>

namespace design_system {

IconView::IconView(ZelviIcons icon, double side, Argb color, const Scale& scale, QWidget* parent)
    : QWidget(parent), icon_(icon), color_(color) {
  setFixedSize(scale.size(side, side));
}

void IconView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  paint_icon(painter, icon_, QRectF(rect()), to_qcolor(color_));
}

}  // namespace design_system
