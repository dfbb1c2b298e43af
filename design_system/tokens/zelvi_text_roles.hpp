// Text styles: a size, weight, letter spacing, line height and colour in
// logical pixels, turned into a QFont through the window's Scale; and the
// named roles the screens use.
#pragma once

#include <optional>

#include <QFont>

#include "design_system/scale.hpp"
#include "design_system/tokens/zelvi_colors.hpp"

namespace design_system {

struct TextStyle {
  double size = 13;
  int weight = 400;  // 400 regular, 500 medium, 600 semibold
  std::optional<double> letter_spacing;
  std::optional<double> line_height;  // a multiple of the size
  Argb color = 0xFF000000;
  bool monospace = false;

  // The height of one line in logical pixels.
  double line_pixels() const noexcept { return size * line_height.value_or(1.2); }
  // The font at this zoom (the theme's text or monospace families).
  QFont font(const Scale& scale) const;

  TextStyle with_color(Argb c) const {
    TextStyle copy = *this;
    copy.color = c;
    return copy;
  }
  TextStyle with_weight(int w) const {
    TextStyle copy = *this;
    copy.weight = w;
    return copy;
  }

  friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

struct ZelviText {
  static TextStyle large_title(const ZelviColorScheme& c) { return {22, 600, -0.55, 1.22, c.text_primary}; }
  static TextStyle card_title(const ZelviColorScheme& c) { return {15, 600, -0.2, 1.3, c.text_primary}; }
  static TextStyle nav_title(const ZelviColorScheme& c) { return {13, 600, -0.1, 1.3, c.text_primary}; }
  static TextStyle row_title(const ZelviColorScheme& c) { return {13, 400, -0.1, 1.35, c.text_primary}; }
  static TextStyle row_subtitle(const ZelviColorScheme& c) { return {12, 400, std::nullopt, 1.35, c.text_secondary}; }
  static TextStyle section(const ZelviColorScheme& c) { return {11, 500, std::nullopt, 1.3, c.text_tertiary}; }
  static TextStyle caption(const ZelviColorScheme& c) { return {11, 400, std::nullopt, 1.4, c.text_tertiary}; }
};

}  // namespace design_system
