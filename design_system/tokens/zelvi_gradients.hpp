// The two radial glows laid over the welcome and unlock backgrounds.
#pragma once

#include <array>

#include <QRadialGradient>
#include <QRectF>

#include "design_system/tokens/zelvi_colors.hpp"

namespace design_system {

struct RadialGlow {
  double center_x;  // -1..1 across the box
  double center_y;
  double radius;  // a fraction of the box's shorter side
  Argb inner;     // fades to fully transparent at the radius

  friend bool operator==(const RadialGlow&, const RadialGlow&) = default;
};

std::array<RadialGlow, 2> welcome_mesh(const ZelviColorScheme& colors, Brightness brightness);

// The glow as a gradient over `box`, for painting.
QRadialGradient to_gradient(const RadialGlow& glow, const QRectF& box);

}  // namespace design_system
