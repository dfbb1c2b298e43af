// The app theme of one brightness: the colour tokens, the type scale, the
// component settings every control reads, and the Qt palette and font a
// window is given. Installing it marks the window, so that every widget
// inside finds the tokens (zelvi()).
#pragma once

#include <QFont>
#include <QPalette>
#include <QString>

#include "design_system/scale.hpp"
#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"
#include "design_system/widgets/scroll_bar_handles.hpp"

class QWidget;

namespace design_system {

struct TypeScale {
  TextStyle display_large;
  TextStyle display_medium;
  TextStyle title_large;
  TextStyle title_medium;
  TextStyle body_large;
  TextStyle body_medium;
  TextStyle body_small;
  TextStyle label_large;
  TextStyle label_medium;
  TextStyle label_small;
};

struct PopupMenuTheme {
  Argb color;
  double radius = 8;
  Argb outline;  // one pixel, inside the edge
  double elevation = 8;
  Argb shadow;
  TextStyle text;
};

struct DialogTheme {
  Argb background;
  double radius = 16;
  Argb outline;
  TextStyle title;
  TextStyle content;
  double min_width = 280;
  double max_width = 480;
};

struct AppBarTheme {
  Argb background;
  Argb foreground;
  TextStyle title;
};

struct ZelviTheme {
  Brightness brightness;
  ZelviColorScheme colors;
  TypeScale text;
  PopupMenuTheme popup_menu;
  DialogTheme dialog;
  AppBarTheme app_bar;
  Argb divider_color;
  double divider_thickness = 0.5;
  double card_radius = 12;
  double bottom_sheet_radius = 24;
  double icon_size = 16;
  Argb icon_color;

  static ZelviTheme light();
  static ZelviTheme dark();
  static ZelviTheme of(Brightness brightness);

  QPalette palette() const;
  QFont font(const Scale& scale) const;
};

// The one scroll bar of every window: a thin rounded thumb on a clear track,
// no arrow buttons, its sizes at the window's zoom.
inline constexpr double scroll_bar_thickness = 8;
ScrollBarLook scroll_bar_look(const ZelviTheme& theme, const Scale& scale);
QString scroll_bar_style_sheet(const ZelviTheme& theme, const Scale& scale);

// Gives `window` the theme: marks its brightness, sets its palette, font
// and scroll bars.
void install_theme(QWidget& window, const ZelviTheme& theme, const Scale& scale = Scale());

}  // namespace design_system
