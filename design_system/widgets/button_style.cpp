/*
 * Maps a size, a variant and a pointer state to plain numbers and colours, and keeps nothing
 * between calls. button_look takes the flat colours from button_visual, picks the background for
 * the state, then adds gradient, shadow, ring, opacity and scale. icon_button_look has its own
 * colour rules.
 */
#include "design_system/widgets/button_style.hpp"

#include "design_system/tokens/color_math.hpp"

namespace design_system {

ButtonMetrics button_metrics(ZelviButtonSize size) noexcept {
  switch (size) {
    case ZelviButtonSize::sm: return {28, 10, 12, 6};
    case ZelviButtonSize::md: return {34, 14, 13, 7};
    case ZelviButtonSize::lg: return {42, 18, 14, 8};
  }
  // Reached only by a value outside the enum, which gets the md metrics.
  return {34, 14, 13, 7};
}

ButtonVisual button_visual(const ZelviColorScheme& c, ZelviButtonVariant variant, bool destructive) noexcept {
  switch (variant) {
    case ZelviButtonVariant::primary:
      if (destructive) {
        return {c.danger, 0xFFFFFFFF, std::nullopt, with_opacity(c.danger, 0.88), with_opacity(c.danger, 0.78)};
      }
      return {c.brand, 0xFFFFFFFF, std::nullopt, c.brand_strong, darken(c.brand_strong)};
    case ZelviButtonVariant::secondary:
      return {c.surface, destructive ? c.danger : c.text_primary, c.border, c.hover, c.fill};
    case ZelviButtonVariant::ghost:
      return {0x00000000, destructive ? c.danger : c.text_primary, std::nullopt, c.hover, c.fill};
    case ZelviButtonVariant::soft: {
      const Argb base = destructive ? c.danger_soft : c.brand_soft;
      return {base, destructive ? c.danger : c.brand, std::nullopt, deepen_soft(base, 1.7, 0.3),
              deepen_soft(base, 2.3, 0.4)};
    }
  }
  return {};
}

ButtonLook button_look(const ZelviColorScheme& colors, ZelviButtonVariant variant, bool destructive, bool interactive,
                       PointerState state) noexcept {
  // With the state cleared, a disabled button keeps its resting colours and shows no ring or
  // shrinking, whatever the pointer does.
  if (!interactive) state = {};
  const ButtonVisual visual = button_visual(colors, variant, destructive);
  const bool gradient = variant == ZelviButtonVariant::primary && !destructive;
  ButtonLook look{};
  look.foreground = visual.foreground;
  look.border = visual.border;
  look.background = !interactive    ? visual.background
                    : state.pressed ? visual.pressed_background
                    : state.hovered ? visual.hover_background
                                    : visual.background;
  // The flat background chosen above stays set beside the gradient. There is no pressed pair of
  // colours: a button pressed under the pointer keeps the hovered gradient, loses its shadow and
  // scales to 0.97.
  if (gradient) {
    look.gradient = state.hovered ? GradientFill{0xFF0071E8, 0xFF003D8F} : GradientFill{0xFF0A84FF, 0xFF0055B8};
    if (!state.pressed) {
      look.drop_shadow = state.hovered ? Shadow{with_opacity(0xFF1E3A8A, 0.24), 2.5, 8, 0}
                                       : Shadow{with_opacity(0xFF1E3A8A, 0.16), 1.5, 6, 0};
    }
  }
  if (state.focused) look.focus_ring = Shadow{with_opacity(colors.brand, 0.28), 0, 0, 2};
  look.opacity = interactive ? 1.0 : 0.45;
  look.scale = state.pressed ? 0.97 : 1.0;
  return look;
}

IconButtonLook icon_button_look(const ZelviColorScheme& c, bool active, bool destructive, bool interactive,
                                PointerState state) noexcept {
  if (!interactive) state = {};
  const Argb glyph = active ? c.success : destructive ? c.danger : c.text_secondary;
  // An active button ignores hover and press here: pressed, it stays success_soft and shows the
  // press only by the 0.92 scale.
  const Argb background = active ? c.success_soft : state.pressed ? c.fill : state.hovered ? c.hover : 0x00000000;
  return {glyph, background, interactive ? 1.0 : 0.4, state.pressed ? 0.92 : 1.0};
}

}  // namespace design_system
