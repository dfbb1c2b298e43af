/*
 * Works on colours packed as 0xAARRGGBB by unpacking channels, computing in fractions or integers,
 * and packing the result again. Only darkening goes through HSL and back; the other operations act
 * on the channels directly.
 */
#include "design_system/tokens/color_math.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace design_system {

namespace {

// Clamps before rounding, so a fraction slightly outside 0..1 from the HSL arithmetic cannot spill
// into a neighbouring channel.
int channel(double fraction) noexcept { return static_cast<int>(std::lround(std::clamp(fraction, 0.0, 1.0) * 255.0)); }

struct Hsl {
  double hue;  // 0..1
  double saturation;
  double lightness;
};

Hsl to_hsl(double r, double g, double b) noexcept {
  const double high = std::max({r, g, b});
  const double low = std::min({r, g, b});
  const double lightness = (high + low) / 2.0;
  // Greys leave here, as the divisions by `span` below would divide by zero; their hue of 0 has no
  // effect because to_rgb ignores hue at zero saturation.
  if (high == low) return {0.0, 0.0, lightness};
  const double span = high - low;
  const double saturation = lightness <= 0.5 ? span / (high + low) : span / (2.0 - high - low);
  const double rc = (high - r) / span;
  const double gc = (high - g) / span;
  const double bc = (high - b) / span;
  double hue = r == high ? bc - gc : g == high ? 2.0 + rc - bc : 4.0 + gc - rc;
  // Adding a full turn keeps the hue positive: for r = 1, g = 0, b = 0.5 the line above gives
  // -0.5, which becomes about 0.917.
  hue = std::fmod(hue / 6.0 + 1.0, 1.0);
  return {hue, saturation, lightness};
}

// One channel's value at its place on the hue circle: it rises from m1 to m2, holds, falls back
// and rests at m1. The callers' shifts of a third may leave 0..1, hence the wrap first.
double hue_channel(double m1, double m2, double hue) noexcept {
  hue = std::fmod(hue + 1.0, 1.0);
  if (hue < 1.0 / 6.0) return m1 + (m2 - m1) * hue * 6.0;
  if (hue < 0.5) return m2;
  if (hue < 2.0 / 3.0) return m1 + (m2 - m1) * (2.0 / 3.0 - hue) * 6.0;
  return m1;
}

std::array<double, 3> to_rgb(const Hsl& hsl) noexcept {
  if (hsl.saturation == 0.0) return {hsl.lightness, hsl.lightness, hsl.lightness};
  const double m2 = hsl.lightness <= 0.5 ? hsl.lightness * (1.0 + hsl.saturation)
                                         : hsl.lightness + hsl.saturation - hsl.lightness * hsl.saturation;
  const double m1 = 2.0 * hsl.lightness - m2;
  return {hue_channel(m1, m2, hsl.hue + 1.0 / 3.0), hue_channel(m1, m2, hsl.hue),
          hue_channel(m1, m2, hsl.hue - 1.0 / 3.0)};
}

}  // namespace

Argb argb(int alpha, int red, int green, int blue) noexcept {
  const auto byte = [](int v) { return static_cast<Argb>(std::clamp(v, 0, 255)); };
  return byte(alpha) << 24 | byte(red) << 16 | byte(green) << 8 | byte(blue);
}

Argb with_opacity(Argb color, double opacity) noexcept {
  return (color & 0x00FFFFFFu) | static_cast<Argb>(channel(opacity)) << 24;
}

double opacity_of(Argb color) noexcept { return alpha_of(color) / 255.0; }

// For example 0xFF007AFF at 0.06 goes from lightness 0.5 to 0.44 and comes back as 0xFF006BE0.
Argb darken(Argb color, double amount) noexcept {
  Hsl hsl = to_hsl(red_of(color) / 255.0, green_of(color) / 255.0, blue_of(color) / 255.0);
  hsl.lightness = std::clamp(hsl.lightness - amount, 0.0, 1.0);
  const auto [r, g, b] = to_rgb(hsl);
  return argb(alpha_of(color), channel(r), channel(g), channel(b));
}

// `cap` must not be negative, as std::clamp needs ordered bounds. With factor 2 and cap 0.2,
// 0x1F007AFF would reach about 0.24 and is held to 0x33007AFF.
Argb deepen_soft(Argb color, double factor, double cap) noexcept {
  return with_opacity(color, std::clamp(opacity_of(color) * factor, 0.0, cap));
}

Argb mix_towards_white(Argb color, double amount) noexcept {
  const auto mix = [amount](int c) {
    const double fraction = c / 255.0;
    return channel(fraction + (1.0 - fraction) * amount);
  };
  return argb(alpha_of(color), mix(red_of(color)), mix(green_of(color)), mix(blue_of(color)));
}

Argb lerp_color(Argb from, Argb to, double t) noexcept {
  t = std::clamp(t, 0.0, 1.0);
  // The channels are signed ints, so a falling channel works too: 200 to 100 at 0.25 gives 175.
  const auto mix = [t](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * t)); };
  return argb(mix(alpha_of(from), alpha_of(to)), mix(red_of(from), red_of(to)), mix(green_of(from), green_of(to)),
              mix(blue_of(from), blue_of(to)));
}

}  // namespace design_system
