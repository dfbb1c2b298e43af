// How a text or icon button looks in each of its states, as plain values
// the widgets paint: metrics per size and colours per variant.
#pragma once

#include <optional>

#include "design_system/tokens/zelvi_colors.hpp"

namespace design_system {

enum class ZelviButtonVariant { primary, secondary, ghost, soft };
enum class ZelviButtonSize { sm, md, lg };

struct ButtonMetrics {
  double height;
  double padding;  // left and right
  double font_size;
  double gap;  // between an icon and the label
  double icon_size() const noexcept { return font_size + 2; }
};
ButtonMetrics button_metrics(ZelviButtonSize size) noexcept;

struct ButtonVisual {
  Argb background;
  Argb foreground;
  std::optional<Argb> border;
  Argb hover_background;
  Argb pressed_background;
};
ButtonVisual button_visual(const ZelviColorScheme& colors, ZelviButtonVariant variant, bool destructive) noexcept;

struct PointerState {
  bool hovered = false;
  bool pressed = false;
  bool focused = false;
};

struct Shadow {
  Argb color;
  double offset_y;
  double blur;
  double spread;
  friend bool operator==(const Shadow&, const Shadow&) = default;
};

struct GradientFill {
  Argb from;  // top-left
  Argb to;    // bottom-right
  friend bool operator==(const GradientFill&, const GradientFill&) = default;
};

// Everything a button paints in one state.
struct ButtonLook {
  std::optional<GradientFill> gradient;  // the primary button's own fill, with a gloss over it
  Argb background;
  Argb foreground;
  std::optional<Argb> border;
  std::optional<Shadow> focus_ring;
  std::optional<Shadow> drop_shadow;
  double opacity;  // 0.45 when not interactive
  double scale;    // 0.97 while pressed
};

ButtonLook button_look(const ZelviColorScheme& colors, ZelviButtonVariant variant, bool destructive, bool interactive,
                       PointerState state) noexcept;

// The gloss laid over the primary gradient, top to bottom.
inline constexpr Argb primary_gloss_top = 0x0AFFFFFF;

struct IconButtonLook {
  Argb glyph;
  Argb background;  // transparent when none
  double glyph_opacity;
  double scale;
};
IconButtonLook icon_button_look(const ZelviColorScheme& colors, bool active, bool destructive, bool interactive,
                                PointerState state) noexcept;

}  // namespace design_system
