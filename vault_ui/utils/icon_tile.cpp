/*
 * Paints a rounded square with one centred icon, passing radius and glyph size through the stored
 * scale when painting; washed() supplies a translucent version of a colour.
 */
#include "vault_ui/utils/icon_tile.hpp"

#include <QPainter>
#include <QPainterPath>

namespace vault_ui::utils {

IconTile::IconTile(design_system::ZelviIcons icon, double side, double icon_size, double radius, QColor foreground,
                   QColor background, const design_system::Scale& scale, QWidget* parent)
    : QWidget(parent),
      icon_(icon),
      icon_size_(icon_size),
      radius_(radius),
      foreground_(foreground),
      background_(background),
      scale_(scale) {
  setFixedSize(scale.size(side, side));
}

void IconTile::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath box;
  box.addRoundedRect(QRectF(rect()), scale_.exact(radius_), scale_.exact(radius_));
  painter.fillPath(box, background_);
  // The glyph is centred from the widget's actual size: in a 40 wide tile a 20 wide glyph starts
  // at 10.
  const double size = scale_.exact(icon_size_);
  const QRectF glyph((width() - size) / 2, (height() - size) / 2, size, size);
  design_system::paint_icon(painter, icon_, glyph, foreground_);
}

QColor washed(QColor color, double alpha) {
  // Replaces the alpha the colour had instead of multiplying it.
  color.setAlphaF(static_cast<float>(alpha));
  return color;
}

}  // namespace vault_ui::utils
