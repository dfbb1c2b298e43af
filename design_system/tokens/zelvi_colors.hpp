// The colour tokens: 34 ARGB colours in a light and a dark variant, and the
// lookup every widget makes at each paint to get the tokens of its window.
#pragma once

#include <cstdint>

#include <QColor>

class QWidget;

namespace design_system {

using Argb = std::uint32_t;

enum class Brightness { light, dark };

struct ZelviColorScheme {
  Argb background;
  Argb background_raised;
  Argb surface;
  Argb sheet;
  Argb fill;
  Argb hover;
  Argb field_hover;
  Argb fill_translucent;
  Argb selection;
  Argb border;
  Argb divider;
  Argb border_strong;
  Argb row_divider;
  Argb glass;
  Argb text_primary;
  Argb text_secondary;
  Argb text_tertiary;
  Argb on_brand;
  Argb brand;
  Argb brand_strong;
  Argb brand_soft;
  Argb ink;
  Argb danger;
  Argb warning;
  Argb success;
  Argb danger_soft;
  Argb warning_soft;
  Argb success_soft;
  Argb sidebar;
  Argb sidebar_text;
  Argb sidebar_icon;
  Argb sidebar_selected;
  Argb sidebar_hover;
  Argb sidebar_edge;

  friend bool operator==(const ZelviColorScheme&, const ZelviColorScheme&) = default;
};

const ZelviColorScheme& zelvi_light_colors() noexcept;
const ZelviColorScheme& zelvi_dark_colors() noexcept;
const ZelviColorScheme& zelvi_colors(Brightness brightness) noexcept;

inline QColor to_qcolor(Argb argb) { return QColor::fromRgba(argb); }

// The tokens travel with the widget tree: a window (or any widget) is
// marked with its brightness, and a widget reads the mark of its nearest
// marked ancestor. An unmarked tree gets the light tokens, whatever the
// desktop's own mode.
void mark_brightness(QWidget& widget, Brightness brightness);
Brightness brightness_of(const QWidget* widget) noexcept;
const ZelviColorScheme& zelvi(const QWidget* widget) noexcept;

}  // namespace design_system
