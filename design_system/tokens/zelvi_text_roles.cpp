/*
 * Makes a style's QFont at the window's zoom; colour and line height are not part of it, so
 * callers apply those themselves.
 */
#include "design_system/tokens/zelvi_text_roles.hpp"

#include "design_system/fonts.hpp"

namespace design_system {

QFont TextStyle::font(const Scale& scale) const {
  QFont result = scale.font(monospace ? mono_font() : text_font(), size, letter_spacing.value_or(0.0));
  result.setWeight(static_cast<QFont::Weight>(weight));
  return result;
}

}  // namespace design_system
