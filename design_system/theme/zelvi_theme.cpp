/*
 * Builds a theme from the colour scheme of one brightness and hands it to a window as Qt settings.
 * The builder fills the type scale and component settings from the scheme, and the palette, font
 * and scroll bar functions derive their values from the finished theme at a given scale.
 * Installing runs them all on one window, with the brightness mark set first. The style sheet and
 * the painted scroll bar handles take their colours from one shared look, so the two agree.
 */
#include "design_system/theme/zelvi_theme.hpp"

#include <QColor>
#include <QWidget>

#include "design_system/fonts.hpp"
#include "design_system/tokens/color_math.hpp"
#include "design_system/widgets/scroll_bar_handles.hpp"

namespace design_system {

namespace {

TypeScale type_scale(const ZelviColorScheme& c) {
  return {
      .display_large = {32, 600, -1.0, 1.12, c.text_primary},
      .display_medium = {26, 600, -0.7, 1.18, c.text_primary},
      .title_large = {17, 600, -0.3, 1.28, c.text_primary},
      .title_medium = {13, 600, -0.1, 1.35, c.text_primary},
      .body_large = {13, 400, -0.1, 1.5, c.text_primary},
      .body_medium = {13, 400, -0.1, 1.5, c.text_primary},
      .body_small = {12, 400, 0.0, 1.45, c.text_secondary},
      .label_large = {13, 500, -0.1, 1.5, c.text_primary},
      .label_medium = {11, 400, 0.0, 1.4, c.text_secondary},
      .label_small = {11, 600, 0.0, 1.3, c.text_tertiary},
  };
}

// The scheme is copied into the theme, and single colours are copied again into the text styles
// and component settings. Changing `colors` on a finished theme therefore alters what palette()
// and scroll_bar_look() give, but not the menu, dialog, app bar or text styles.
ZelviTheme build(Brightness brightness) {
  const ZelviColorScheme& c = zelvi_colors(brightness);
  // Fields not named here, such as card_radius and divider_thickness, keep the defaults of the
  // struct and so are the same in both brightnesses.
  ZelviTheme theme{
      .brightness = brightness,
      .colors = c,
      .text = type_scale(c),
      .popup_menu = {c.surface, 8, c.divider, 8, with_opacity(0xFF000000, 0.12), {12, 400, 0.0, 1.45, c.text_primary}},
      .dialog = {c.surface,
                 16,
                 c.border,
                 {15, 600, -0.25, 1.3, c.text_primary},
                 {12.5, 400, -0.1, 1.5, c.text_secondary},
                 280,
                 480},
      .app_bar = {c.background, c.text_primary, {13, 600, -0.1, 1.35, c.text_primary}},
      .divider_color = c.divider,
      .icon_color = c.text_secondary,
  };
  return theme;
}

}  // namespace

ZelviTheme ZelviTheme::light() { return build(Brightness::light); }
ZelviTheme ZelviTheme::dark() { return build(Brightness::dark); }
ZelviTheme ZelviTheme::of(Brightness brightness) { return build(brightness); }

QPalette ZelviTheme::palette() const {
  QPalette p;
  // Without a colour group, setColor fills the active, inactive and disabled groups alike, so
  // disabled text gets no dimmer colour from this palette.
  const auto set = [&p](QPalette::ColorRole role, Argb color) { p.setColor(role, to_qcolor(color)); };
  set(QPalette::Window, colors.background);
  set(QPalette::WindowText, colors.text_primary);
  set(QPalette::Base, colors.surface);
  set(QPalette::AlternateBase, colors.fill);
  set(QPalette::Text, colors.text_primary);
  set(QPalette::PlaceholderText, colors.text_tertiary);
  set(QPalette::Button, colors.surface);
  set(QPalette::ButtonText, colors.text_primary);
  set(QPalette::Highlight, colors.brand);
  set(QPalette::HighlightedText, 0xFFFFFFFF);
  set(QPalette::Link, colors.brand);
  set(QPalette::ToolTipBase, colors.ink);
  set(QPalette::ToolTipText, 0xFFFFFFFF);
  set(QPalette::Mid, colors.border);
  return p;
}

QFont ZelviTheme::font(const Scale& scale) const { return text.body_medium.font(scale); }

// Thumb colours are text tokens made translucent: light text_tertiary 0xFFAEAEB2 at 0.45 becomes
// 0x73AEAEB2, since 0.45 * 255 rounds to 115.
ScrollBarLook scroll_bar_look(const ZelviTheme& theme, const Scale& scale) {
  return {.handle = with_opacity(theme.colors.text_tertiary, 0.45),
          .active_handle = with_opacity(theme.colors.text_secondary, 0.6),
          .radius = static_cast<double>(scale.px(3)),
          .margin = static_cast<double>(scale.px(1))};
}

// The bars' sizes and their handles' places; the handles are painted by
// ScrollBarHandles in the same colours (the rules for them here also have
// the bars follow the pointer).
QString scroll_bar_style_sheet(const ZelviTheme& theme, const Scale& scale) {
  const ScrollBarLook look = scroll_bar_look(theme, scale);
  // The alpha is written as a fraction while the other three channels are written as 0 to 255.
  const auto rgba = [](Argb color) {
    const QColor c = to_qcolor(color);
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
  };
  // Each arg() replaces every copy of the lowest marker left, so the calls must stay in the order
  // %1 to %6; %1 and %5 each serve both the vertical and the horizontal rule. The minimum length
  // keeps a thumb from shrinking to a sliver in a very long list.
  return QStringLiteral(
             "QScrollBar:vertical { background: transparent; width: %1px; margin: 0; border: none; }"
             "QScrollBar:horizontal { background: transparent; height: %1px; margin: 0; border: none; }"
             "QScrollBar::handle { background: %2; border-radius: %3px; margin: %4px; }"
             "QScrollBar::handle:vertical { min-height: %5px; }"
             "QScrollBar::handle:horizontal { min-width: %5px; }"
             "QScrollBar::handle:hover, QScrollBar::handle:pressed { background: %6; }"
             "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }"
             "QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
      .arg(scale.px(scroll_bar_thickness))
      .arg(rgba(look.handle))
      .arg(look.radius)
      .arg(look.margin)
      .arg(scale.px(32))
      .arg(rgba(look.active_handle));
}

// The mark goes first because the palette, font and style sheet calls send change events through
// the window: a widget that looks up its tokens in answer must already find the new brightness.
// setStyleSheet replaces the whole sheet, so other rules set on this same window are lost here.
void install_theme(QWidget& window, const ZelviTheme& theme, const Scale& scale) {
  mark_brightness(window, theme.brightness);
  window.setPalette(theme.palette());
  window.setFont(theme.font(scale));
  window.setStyleSheet(scroll_bar_style_sheet(theme, scale));
  ScrollBarHandles::paint_in(window, scroll_bar_look(theme, scale));
}

}  // namespace design_system
