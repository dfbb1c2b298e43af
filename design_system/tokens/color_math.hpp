// Colour arithmetic of the controls: opacity, darkening in HSL, deepening a
// soft tint and mixing towards white (channels as fractions of 255).
#pragma once

#include "design_system/tokens/zelvi_colors.hpp"

namespace design_system {

inline constexpr int alpha_of(Argb c) noexcept { return static_cast<int>(c >> 24); }
inline constexpr int red_of(Argb c) noexcept { return static_cast<int>((c >> 16) & 0xFF); }
inline constexpr int green_of(Argb c) noexcept { return static_cast<int>((c >> 8) & 0xFF); }
inline constexpr int blue_of(Argb c) noexcept { return static_cast<int>(c & 0xFF); }
Argb argb(int alpha, int red, int green, int blue) noexcept;

// The colour with its alpha replaced by `opacity` (0..1) of full opacity.
Argb with_opacity(Argb color, double opacity) noexcept;
double opacity_of(Argb color) noexcept;

// Lightness lowered by `amount` (held to 0..1) in hue/saturation/lightness.
Argb darken(Argb color, double amount = 0.06) noexcept;

// Opacity multiplied by `factor`, held to 0..cap.
Argb deepen_soft(Argb color, double factor, double cap) noexcept;

// Each channel c becomes c + (1 - c) * amount; alpha unchanged.
Argb mix_towards_white(Argb color, double amount) noexcept;

// Each channel (alpha too) from `from` to `to` by t in [0, 1], as the
// toolkit blends colours in an animation.
Argb lerp_color(Argb from, Argb to, double t) noexcept;

}  // namespace design_system
