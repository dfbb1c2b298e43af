/*
 * Picks a pair of glows for a brightness and turns each glow's box-relative place into a gradient
 * in the box's own coordinates.
 */
#include "design_system/tokens/zelvi_gradients.hpp"

#include <algorithm>

#include "design_system/tokens/color_math.hpp"

namespace design_system {

std::array<RadialGlow, 2> welcome_mesh(const ZelviColorScheme& colors, Brightness brightness) {
  if (brightness == Brightness::dark) {
    return {RadialGlow{-0.7, -0.8, 0.8, with_opacity(colors.brand, 0.10)},
            RadialGlow{0.8, 0.6, 0.9, with_opacity(0xFF7C3AED, 0.08)}};
  }
  return {RadialGlow{-0.6, -0.7, 0.7, with_opacity(colors.brand, 0.06)},
          RadialGlow{0.7, 0.7, 0.8, with_opacity(0xFFF59E0B, 0.04)}};
}

QRadialGradient to_gradient(const RadialGlow& glow, const QRectF& box) {
  // In a box 1000 by 600 at the origin, center_x -0.6 lands at 500 - 300 = 200, and radius 0.7
  // gives 420.
  const QPointF center(box.center().x() + glow.center_x * box.width() / 2,
                       box.center().y() + glow.center_y * box.height() / 2);
  QRadialGradient gradient(center, glow.radius * std::min(box.width(), box.height()));
  gradient.setColorAt(0, to_qcolor(glow.inner));
  // Keeps the RGB and drops only the alpha; the pad spread carries this clear colour on beyond the
  // radius.
  gradient.setColorAt(1, to_qcolor(glow.inner & 0x00FFFFFFu));
  gradient.setSpread(QGradient::PadSpread);
  return gradient;
}

}  // namespace design_system
