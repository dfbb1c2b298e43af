/*
 * Pins the design tokens to literal values: the colours of both schemes, the text roles, the
 * insets and the welcome glows. One table of colour rows serves two tests: the first compares both
 * schemes with it, and the darkening test uses its fields to gather every scheme colour as input.
 * That test takes its expected values from a python3 child process, so it fails where python3
 * cannot run. The tests that build widgets or fonts call ensure_widget_application first.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <QWidget>

#include "design_system/testing/screenshot.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "design_system/tokens/color_math.hpp"
#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/tokens/zelvi_gradients.hpp"
#include "design_system/tokens/zelvi_layout_tokens.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"

namespace design_system {
namespace zelvi_tokens_test {

// One colour of the scheme with its expected value in each theme. The pointer to member lets a
// single loop read the same field from either scheme; the name serves only to label a failure.
struct TokenRow {
  const char* name;
  Argb ZelviColorScheme::*field;
  Argb light;
  Argb dark;
};

// Label and member pointer come from the same word, so they cannot drift apart, and a row for a
// renamed or removed field does not compile.
#define ZELVI_TOKEN(name, light, dark) \
  TokenRow { #name, &ZelviColorScheme::name, light, dark }
const std::array token_table{
    ZELVI_TOKEN(background, 0xFFF2F2F7, 0xFF000000),    ZELVI_TOKEN(background_raised, 0xFFFFFFFF, 0xFF1C1C1E),
    ZELVI_TOKEN(surface, 0xFFFFFFFF, 0xFF1C1C1E),       ZELVI_TOKEN(sheet, 0xFFFFFFFF, 0xFF2C2C2E),
    ZELVI_TOKEN(fill, 0xFFF2F2F7, 0xFF2C2C2E),          ZELVI_TOKEN(hover, 0xFFF5F5F7, 0xFF242426),
    ZELVI_TOKEN(field_hover, 0xFFE8E8ED, 0xFF2C2C2E),   ZELVI_TOKEN(fill_translucent, 0x1F767680, 0x3D767680),
    ZELVI_TOKEN(selection, 0x1F007AFF, 0x3D0A84FF),     ZELVI_TOKEN(border, 0xFFE5E5EA, 0xFF38383A),
    ZELVI_TOKEN(divider, 0xB3E5E5EA, 0xB338383A),       ZELVI_TOKEN(border_strong, 0xFFD1D1D6, 0xFF48484A),
    ZELVI_TOKEN(row_divider, 0xFFEBEBF0, 0xFF2C2C2E),   ZELVI_TOKEN(glass, 0x66FFFFFF, 0x14FFFFFF),
    ZELVI_TOKEN(text_primary, 0xFF1C1C1E, 0xFFF2F2F7),  ZELVI_TOKEN(text_secondary, 0xFF6E6E73, 0xFF98989F),
    ZELVI_TOKEN(text_tertiary, 0xFFAEAEB2, 0xFF636366), ZELVI_TOKEN(on_brand, 0xFFFFFFFF, 0xFFFFFFFF),
    ZELVI_TOKEN(brand, 0xFF007AFF, 0xFF0A84FF),         ZELVI_TOKEN(brand_strong, 0xFF0062CC, 0xFF409CFF),
    ZELVI_TOKEN(brand_soft, 0x1F007AFF, 0x380A84FF),    ZELVI_TOKEN(ink, 0xFF0F172A, 0xFF020617),
    ZELVI_TOKEN(danger, 0xFFFF3B30, 0xFFFF453A),        ZELVI_TOKEN(warning, 0xFFFF9500, 0xFFFF9F0A),
    ZELVI_TOKEN(success, 0xFF34C759, 0xFF30D158),       ZELVI_TOKEN(danger_soft, 0x1AFF3B30, 0x29FF453A),
    ZELVI_TOKEN(warning_soft, 0x1FFF9500, 0x29FF9F0A),  ZELVI_TOKEN(success_soft, 0x1A34C759, 0x2930D158),
    ZELVI_TOKEN(sidebar, 0xFFF2F2F7, 0xFF161618),       ZELVI_TOKEN(sidebar_text, 0xFF3A3A3C, 0xFFD1D1D6),
    ZELVI_TOKEN(sidebar_icon, 0xFF6E6E73, 0xFF8E8E93),  ZELVI_TOKEN(sidebar_selected, 0xFFFFFFFF, 0xFF2C2C2E),
    ZELVI_TOKEN(sidebar_hover, 0xFFE5E5EA, 0xFF232325), ZELVI_TOKEN(sidebar_edge, 0xFFF2F2F7, 0xFF161618),
};
#undef ZELVI_TOKEN

TEST(ZelviTokens, BothSchemesCarryEveryTokenOfTheTable) {
  // Ties the table to the struct by size: with 34 rows the scheme must be exactly 34 Argb values
  // large, so a colour added without a row stops the build instead of going untested.
  static_assert(sizeof(ZelviColorScheme) == token_table.size() * sizeof(Argb));
  for (const TokenRow& row : token_table) {
    EXPECT_EQ(zelvi_light_colors().*row.field, row.light) << row.name;
    EXPECT_EQ(zelvi_dark_colors().*row.field, row.dark) << row.name;
  }
}

TEST(ZelviTokens, AnUnmarkedTreeGetsTheLightTokensAndAMarkReachesEveryDescendant) {
  testing::ensure_widget_application();
  QWidget window;
  auto* inner = new QWidget(new QWidget(&window));
  // Addresses are compared, not colours: zelvi() has to hand out the shared scheme object itself,
  // and a null widget gets the light one.
  EXPECT_EQ(&zelvi(inner), &zelvi_light_colors());
  EXPECT_EQ(&zelvi(nullptr), &zelvi_light_colors());
  install_theme(window, ZelviTheme::dark());
  EXPECT_EQ(&zelvi(inner), &zelvi_dark_colors());
  EXPECT_EQ(window.palette().color(QPalette::Window), to_qcolor(0xFF000000));
  // The nearest mark decides: inner turns light under a dark window, and the mark does not travel
  // up to the window.
  mark_brightness(*inner, Brightness::light);
  EXPECT_EQ(brightness_of(inner), Brightness::light);
  EXPECT_EQ(brightness_of(&window), Brightness::dark);
}

// The text roles and the type scale are the same in both themes; only the
// colours differ.
TEST(ZelviTokens, BothThemesAnswerTheSameTextRolesInTheirOwnColours) {
  using Role = TextStyle (*)(const ZelviColorScheme&);
  // Each role is paired with the scheme field that must colour it, so the loop can check both
  // themes without naming a colour value.
  const std::array<std::pair<Role, Argb ZelviColorScheme::*>, 7> roles{{
      {&ZelviText::large_title, &ZelviColorScheme::text_primary},
      {&ZelviText::card_title, &ZelviColorScheme::text_primary},
      {&ZelviText::nav_title, &ZelviColorScheme::text_primary},
      {&ZelviText::row_title, &ZelviColorScheme::text_primary},
      {&ZelviText::row_subtitle, &ZelviColorScheme::text_secondary},
      {&ZelviText::section, &ZelviColorScheme::text_tertiary},
      {&ZelviText::caption, &ZelviColorScheme::text_tertiary},
  }};
  for (const auto& [role, colour] : roles) {
    const TextStyle light = role(zelvi_light_colors());
    const TextStyle dark = role(zelvi_dark_colors());
    EXPECT_EQ(light.color, zelvi_light_colors().*colour);
    EXPECT_EQ(dark.color, zelvi_dark_colors().*colour);
    // Giving both styles the same colour leaves size, weight, spacing and the rest to compare,
    // which must not depend on the theme.
    EXPECT_EQ(light.with_color(0), dark.with_color(0));
  }
  EXPECT_EQ(ZelviText::large_title(zelvi_light_colors()), (TextStyle{22, 600, -0.55, 1.22, 0xFF1C1C1E}));
  EXPECT_EQ(ZelviText::section(zelvi_dark_colors()), (TextStyle{11, 500, std::nullopt, 1.3, 0xFF636366}));
  const ZelviTheme light = ZelviTheme::light();
  const ZelviTheme dark = ZelviTheme::dark();
  EXPECT_EQ(light.text.display_large.with_color(0), dark.text.display_large.with_color(0));
  // This is text_secondary of the light scheme; the dialog content below carries its dark
  // counterpart, 0xFF98989F.
  EXPECT_EQ(light.text.body_small.color, 0xFF6E6E73u);
  EXPECT_EQ(dark.dialog.content, (TextStyle{12.5, 400, -0.1, 1.5, 0xFF98989F}));
  EXPECT_EQ(dark.popup_menu.shadow, 0x1F000000u);
}

TEST(ZelviTokens, TextStylesBecomeFontsAtTheWindowsZoom) {
  testing::ensure_widget_application();
  const QFont font = ZelviText::card_title(zelvi_light_colors()).font(Scale(1.5));
  EXPECT_EQ(font.pixelSize(), 23);  // 15 x 1.5 rounded
  EXPECT_EQ(font.weight(), QFont::DemiBold);
  EXPECT_NEAR(font.letterSpacing(), -0.3, 0.01);  // Qt keeps 1/64 px steps
}

TEST(ZelviTokens, SectionInsetsAndTheWelcomeGlows) {
  // The order is left, top, right, bottom: the sides are fixed at 20, the first argument is the
  // top, and the bottom is 0 unless a second argument is given.
  EXPECT_EQ(mobile_section_insets(14), QMarginsF(20, 14, 20, 0));
  EXPECT_EQ(mobile_section_insets(14, 8), QMarginsF(20, 14, 20, 8));
  EXPECT_EQ(zelvi_field_radius(), 8);
  EXPECT_FALSE(is_mobile_target_platform());
  const auto dark = welcome_mesh(zelvi_dark_colors(), Brightness::dark);
  // The first glow is the scheme's own brand colour at a low alpha (0x1A of 0xFF is about 10 %);
  // the second has a hue that no token of the table holds.
  EXPECT_EQ(dark[0], (RadialGlow{-0.7, -0.8, 0.8, 0x1A0A84FF}));
  EXPECT_EQ(dark[1], (RadialGlow{0.8, 0.6, 0.9, 0x147C3AED}));
  const auto light = welcome_mesh(zelvi_light_colors(), Brightness::light);
  EXPECT_EQ(light[0], (RadialGlow{-0.6, -0.7, 0.7, 0x0F007AFF}));
  EXPECT_EQ(light[1], (RadialGlow{0.7, 0.7, 0.8, 0x0AF59E0B}));
}

// Python's colorsys is the yardstick of the HSL round trip; the channels
// are rounded half up on both sides.
std::vector<Argb> python_darkened(const std::vector<Argb>& colours) {
  // The colours travel as decimal numbers, each followed by a comma; Python accepts the trailing
  // one in a list.
  std::string list;
  for (Argb c : colours) list += fmt::format("{},", c);
  // All colours go through one interpreter run. The script stands between single quotes for the
  // shell, so it must not contain a single quote itself. colorsys orders its values hue,
  // lightness, saturation; 0.06 is taken off the lightness, held to 0..1, and the alpha passes
  // through unchanged.
  const std::string command = fmt::format(
      "python3 -c 'import colorsys\n"
      "for c in [{}]:\n"
      "  a,r,g,b=c>>24,(c>>16)&255,(c>>8)&255,c&255\n"
      "  h,l,s=colorsys.rgb_to_hls(r/255,g/255,b/255)\n"
      "  r,g,b=colorsys.hls_to_rgb(h,min(1,max(0,l-0.06)),s)\n"
      "  print((a<<24)|(int(r*255+0.5)<<16)|(int(g*255+0.5)<<8)|int(b*255+0.5))'",
      list);
  std::vector<Argb> out;
  FILE* pipe = popen(command.c_str(), "r");
  // An empty result also follows when the shell starts but python3 does not, since nothing is
  // printed; the caller recognises both cases by the count.
  if (pipe == nullptr) return out;
  unsigned long value = 0;
  while (std::fscanf(pipe, "%lu", &value) == 1) out.push_back(static_cast<Argb>(value));
  pclose(pipe);
  return out;
}

TEST(ZelviColorMath, DarkeningMatchesPythonsColorsys) {
  // Beyond the brand hues these cover the edges: black stays black because its lightness is held
  // at 0, translucent white must keep its alpha, and a grey has no saturation. 0xFF777777, for
  // instance, goes from 119 to 119 - 15.3 = 103.7, rounded to 104, so 0xFF686868.
  std::vector<Argb> colours{0xFF0062CC, 0xFF409CFF, 0xFF007AFF, 0xFFFF3B30, 0x80FFFFFF,
                            0xFF000000, 0xFF777777, 0xFF34C759, 0xFFFF9F0A, 0xFF7C3AED};
  for (const TokenRow& row : token_table) {
    colours.push_back(zelvi_light_colors().*row.field);
    colours.push_back(zelvi_dark_colors().*row.field);
  }
  const std::vector<Argb> expected = python_darkened(colours);
  // Has to be an ASSERT: the loop below indexes expected by the positions of colours and would
  // read past its end if Python had printed fewer values.
  ASSERT_EQ(expected.size(), colours.size()) << "python3 with colorsys is needed";
  for (std::size_t i = 0; i < colours.size(); ++i) {
    EXPECT_EQ(darken(colours[i]), expected[i]) << fmt::format("{:08X}", colours[i]);
  }
}

TEST(ZelviColorMath, DeepeningATintScalesItsOpacityUpToTheCap) {
  // The light brandSoft: 0x1F / 255 = 0.1216; x 1.7 = 0.2067, x 2.3 = 0.2796.
  EXPECT_EQ(deepen_soft(0x1F007AFF, 1.7, 0.3), 0x35007AFFu);
  EXPECT_EQ(deepen_soft(0x1F007AFF, 2.3, 0.4), 0x47007AFFu);
  // The tolerance is just over half an alpha step (1/510 = 0.00196), the most that rounding to 8
  // bits can shift an opacity: 53/255 = 0.2078 against 0.2067.
  EXPECT_NEAR(opacity_of(deepen_soft(0x1F007AFF, 1.7, 0.3)), 0.207, 0.002);
  EXPECT_NEAR(opacity_of(deepen_soft(0x1F007AFF, 2.3, 0.4)), 0.280, 0.002);
  EXPECT_EQ(deepen_soft(0x380A84FF, 2.3, 0.4), 0x660A84FFu);  // 0.504 held to 0.4
  EXPECT_EQ(with_opacity(0xFFFF3B30, 0.88), 0xE0FF3B30u);
  // Each channel moves 45 % of its way to 255: red 0 + 114.75 gives 0x73, green 122 + 59.85 gives
  // 0xB6, and blue is already there.
  EXPECT_EQ(mix_towards_white(0xFF007AFF, 0.45), 0xFF73B6FFu);
}

}  // namespace zelvi_tokens_test
}  // namespace design_system
