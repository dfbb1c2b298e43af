// The recommend poster's content: the eight styles with their labels,
// swatches and palettes, three texts per style, and the link the QR code
// carries. Product copy only: a poster never holds any of the user's data.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "design_system/icons/zelvi_icons.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"

namespace vault_ui::settings {

enum class PosterStyle : std::uint8_t { navy, blue, light, warm, dev, vibe, devices, otp };
inline constexpr std::size_t poster_style_count = 8;
inline constexpr std::size_t poster_variant_count = 3;

// In display order (the preview pages follow it).
std::span<const PosterStyle> poster_styles() noexcept;
std::size_t poster_style_index(PosterStyle style) noexcept;
std::string poster_style_label(const app_core::l10n::AppLocalizations& texts, PosterStyle style);
std::uint32_t poster_swatch(PosterStyle style) noexcept;  // AARRGGBB

struct PosterPalette {
  std::array<std::uint32_t, 3> gradient{};
  int gradient_stops = 2;
  std::uint32_t glow = 0;
  std::uint32_t text = 0;
  std::uint32_t body = 0;
  std::uint32_t footer = 0;
  std::uint32_t accent = 0;
  std::uint32_t tile = 0;
  std::uint32_t chip = 0;
  std::uint32_t chip_text = 0;
  std::uint32_t shadow = 0;
  std::uint32_t divider = 0;
  bool has_glows() const noexcept { return (glow >> 24) != 0; }
};
const PosterPalette& poster_palette(PosterStyle style) noexcept;

using PosterTextRow = std::string_view (app_core::l10n::AppLocalizations::*)() const noexcept;
// A poster text: its row in the message table, and its English form for
// checks that hold no table.
struct PosterText {
  PosterTextRow row = nullptr;
  std::string_view en;
  std::string_view in(const app_core::l10n::AppLocalizations& texts) const noexcept { return (texts.*row)(); }
};

struct PosterBullet {
  design_system::ZelviIcons icon;
  PosterText text;
};
struct PosterCopyText {
  PosterText headline;  // lines joined by line breaks
  PosterText body;
  std::array<PosterBullet, 3> bullets;
};
// The variant shown for a chosen number: its remainder, taken non-negative.
const PosterCopyText& poster_copy(PosterStyle style, long variant) noexcept;

// The site's address, "/app" and "?utm_source=app_poster".
std::string poster_link();

}  // namespace vault_ui::settings
