// The rules of the leading tiles of vault items, apart from drawing them:
// the category tints, the letter tile's colours and letter, and the probe
// of site-icon bytes that decides how an image is framed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include <QString>

#include "design_system/icons/zelvi_icons.hpp"
#include "design_system/text/graphemes.hpp"
#include "design_system/tokens/zelvi_colors.hpp"

namespace design_system {

struct CategoryTint {
  std::string_view key;
  ZelviIcons icon;
  Argb tile;
  Argb glyph;
};

// The tint of an item kind (its serialized tag or a short alias); an
// unknown kind gets the "login" tint.
const CategoryTint& resolve_category(std::string_view kind) noexcept;
std::span<const CategoryTint> category_tints() noexcept;

struct TileColors {
  Argb tile;
  Argb glyph;
  friend bool operator==(const TileColors&, const TileColors&) = default;
};
TileColors category_colors(const CategoryTint& tint, const ZelviColorScheme& colors, Brightness brightness) noexcept;

struct LetterGradient {
  Argb from;
  Argb to;
  friend bool operator==(const LetterGradient&, const LetterGradient&) = default;
};
// Which of the eight gradients a seed text gets (h = h * 31 + code unit).
int letter_palette_index(const QString& seed) noexcept;
LetterGradient letter_palette(int index) noexcept;

// The seed of the colour: the host when present, else the title; lower-cased.
QString letter_seed(const std::optional<QString>& host, const QString& title);
// The letter: the first user-perceived character of the title (else the
// host) without a leading scheme and "www.", upper-cased; "?" when none.
QString tile_letter(const std::optional<QString>& host, const QString& title);

struct IconProbe {
  bool transparent;
  std::uint32_t largest_side;
  bool square;
  friend bool operator==(const IconProbe&, const IconProbe&) = default;
};
// Reads only the PNG and GIF headers, never past the end of `bytes`.
std::optional<IconProbe> probe_icon(std::span<const std::uint8_t> bytes) noexcept;

enum class IconFraming { letter_tile, full_bleed, framed };
struct IconLayout {
  IconFraming framing;
  double inner_side;  // the side the image fits inside when framed
};
// How icon bytes are shown in a tile of `size` at `device_ratio`.
IconLayout icon_layout(std::span<const std::uint8_t> bytes, double size, double device_ratio) noexcept;

}  // namespace design_system
