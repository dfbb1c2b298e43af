#include "design_system/widgets/painting.hpp"

#include <algorithm>
#include <cmath>

#include "design_system/tokens/color_math.hpp"

namespace design_system {

void fill_rounded(QPainter& painter, const QRectF& box, double radius, Argb color) {
  if (alpha_of(color) == 0) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(to_qcolor(color));
  const double r = std::min({radius, box.width() / 2, box.height() / 2});
  painter.drawRoundedRect(box, r, r);
  painter.restore();
}

void outline_rounded(QPainter& painter, const QRectF& box, double radius, Argb color, double width) {
  if (alpha_of(color) == 0) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(to_qcolor(color), width));
  painter.setBrush(Qt::NoBrush);
  const QRectF inside = box.adjusted(width / 2, width / 2, -width / 2, -width / 2);
  const double r = std::max(0.0, std::min({radius - width / 2, inside.width() / 2, inside.height() / 2}));
  painter.drawRoundedRect(inside, r, r);
  painter.restore();
}

void paint_shadow(QPainter& painter, const QRectF& box, double radius, const Shadow& shadow, double scale) {
  const QRectF base =
      box.translated(0, shadow.offset_y * scale)
          .adjusted(-shadow.spread * scale, -shadow.spread * scale, shadow.spread * scale, shadow.spread * scale);
  const int layers = shadow.blur > 0 ? 4 : 1;
  const double alpha = opacity_of(shadow.color) / layers;
  for (int i = 0; i < layers; ++i) {
    const double grow = layers == 1 ? 0.0 : shadow.blur * scale * (i + 1) / (2.0 * layers);
    fill_rounded(painter, base.adjusted(-grow, -grow, grow, grow), radius + grow, with_opacity(shadow.color, alpha));
  }
}

}  // namespace design_system
