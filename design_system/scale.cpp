/*
 * Turns logical sizes into pixels by a factor clamped at construction, and announces a zoom only
 * when the clamped factor differs: 3.0 followed by 5.0 emits nothing.
 */
#include "design_system/scale.hpp"

#include <algorithm>
#include <cmath>

namespace design_system {

Scale::Scale(double factor) noexcept : factor_(std::isnan(factor) ? 1.0 : std::clamp(factor, minimum, maximum)) {}

// At factor 0.5, a size of 0.8 becomes 0.4, rounds to 0 and is raised to 1.
int Scale::px(double logical) const noexcept {
  const auto scaled = static_cast<int>(std::lround(logical * factor_));
  return logical > 0 && scaled == 0 ? 1 : scaled;
}

QFont Scale::font(QFont base, double logical_size, double letter_spacing) const {
  base.setPixelSize(px(logical_size));
  if (letter_spacing != 0.0) base.setLetterSpacing(QFont::AbsoluteSpacing, exact(letter_spacing));
  return base;
}

void Zoom::set_factor(double factor) {
  const Scale next(factor);
  if (next == scale_) return;
  scale_ = next;
  emit changed(scale_.factor());
}

}  // namespace design_system
