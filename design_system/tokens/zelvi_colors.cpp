/*
 * Holds the two constant colour schemes and finds which one applies to a widget. The brightness is
 * stored as a dynamic property on a widget, and a lookup climbs the parents until it meets one.
 * Nothing is cached, so a new mark takes effect at the next lookup.
 */
#include "design_system/tokens/zelvi_colors.hpp"

#include <QVariant>
#include <QWidget>

namespace design_system {

namespace {

// Writer and reader share this name; a lookup that used another would find no mark and fall back
// to light.
constexpr char brightness_property[] = "zelviBrightness";

// The top byte is alpha, so 0x1F is about 12 percent opacity. The soft tokens and `selection`
// repeat the RGB of their solid colour, as `divider` does that of `border`, and have to be changed
// along with it. A field left out would be 0, fully transparent.
constexpr ZelviColorScheme light_scheme{
    .background = 0xFFF2F2F7,
    .background_raised = 0xFFFFFFFF,
    .surface = 0xFFFFFFFF,
    .sheet = 0xFFFFFFFF,
    .fill = 0xFFF2F2F7,
    .hover = 0xFFF5F5F7,
    .field_hover = 0xFFE8E8ED,
    .fill_translucent = 0x1F767680,
    .selection = 0x1F007AFF,
    .border = 0xFFE5E5EA,
    .divider = 0xB3E5E5EA,
    .border_strong = 0xFFD1D1D6,
    .row_divider = 0xFFEBEBF0,
    .glass = 0x66FFFFFF,
    .text_primary = 0xFF1C1C1E,
    .text_secondary = 0xFF6E6E73,
    .text_tertiary = 0xFFAEAEB2,
    .on_brand = 0xFFFFFFFF,
    .brand = 0xFF007AFF,
    .brand_strong = 0xFF0062CC,
    .brand_soft = 0x1F007AFF,
    .ink = 0xFF0F172A,
    .danger = 0xFFFF3B30,
    .warning = 0xFFFF9500,
    .success = 0xFF34C759,
    .danger_soft = 0x1AFF3B30,
    .warning_soft = 0x1FFF9500,
    .success_soft = 0x1A34C759,
    .sidebar = 0xFFF2F2F7,
    .sidebar_text = 0xFF3A3A3C,
    .sidebar_icon = 0xFF6E6E73,
    .sidebar_selected = 0xFFFFFFFF,
    .sidebar_hover = 0xFFE5E5EA,
    .sidebar_edge = 0xFFF2F2F7,
};

// Here brand_strong is lighter than brand, where in the light scheme it is darker.
constexpr ZelviColorScheme dark_scheme{
    .background = 0xFF000000,
    .background_raised = 0xFF1C1C1E,
    .surface = 0xFF1C1C1E,
    .sheet = 0xFF2C2C2E,
    .fill = 0xFF2C2C2E,
    .hover = 0xFF242426,
    .field_hover = 0xFF2C2C2E,
    .fill_translucent = 0x3D767680,
    .selection = 0x3D0A84FF,
    .border = 0xFF38383A,
    .divider = 0xB338383A,
    .border_strong = 0xFF48484A,
    .row_divider = 0xFF2C2C2E,
    .glass = 0x14FFFFFF,
    .text_primary = 0xFFF2F2F7,
    .text_secondary = 0xFF98989F,
    .text_tertiary = 0xFF636366,
    .on_brand = 0xFFFFFFFF,
    .brand = 0xFF0A84FF,
    .brand_strong = 0xFF409CFF,
    .brand_soft = 0x380A84FF,
    .ink = 0xFF020617,
    .danger = 0xFFFF453A,
    .warning = 0xFFFF9F0A,
    .success = 0xFF30D158,
    .danger_soft = 0x29FF453A,
    .warning_soft = 0x29FF9F0A,
    .success_soft = 0x2930D158,
    .sidebar = 0xFF161618,
    .sidebar_text = 0xFFD1D1D6,
    .sidebar_icon = 0xFF8E8E93,
    .sidebar_selected = 0xFF2C2C2E,
    .sidebar_hover = 0xFF232325,
    .sidebar_edge = 0xFF161618,
};

}  // namespace

const ZelviColorScheme& zelvi_light_colors() noexcept { return light_scheme; }
const ZelviColorScheme& zelvi_dark_colors() noexcept { return dark_scheme; }
const ZelviColorScheme& zelvi_colors(Brightness brightness) noexcept {
  return brightness == Brightness::dark ? dark_scheme : light_scheme;
}

// Setting a dynamic property schedules no paint by itself, so update() is needed for the new
// tokens to show.
void mark_brightness(QWidget& widget, Brightness brightness) {
  widget.setProperty(brightness_property,
                     brightness == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light"));
  widget.update();
}

// The nearest mark wins: a panel marked dark inside a light window gives dark to everything below
// it that has no mark of its own. parentWidget() also crosses window borders, so an unmarked
// dialog takes the brightness of its parent. A null widget gets light.
Brightness brightness_of(const QWidget* widget) noexcept {
  for (; widget != nullptr; widget = widget->parentWidget()) {
    const QVariant mark = widget->property(brightness_property);
    if (mark.isValid()) return mark.toString() == QStringLiteral("dark") ? Brightness::dark : Brightness::light;
  }
  return Brightness::light;
}

// The reference is to a constant that lives as long as the program, but one kept by a caller does
// not follow a later change of mark.
const ZelviColorScheme& zelvi(const QWidget* widget) noexcept { return zelvi_colors(brightness_of(widget)); }

}  // namespace design_system
