// Draws a recommend poster. One painter function draws a style at any
// scale, in the poster's own 375 × 667 units and without the window's zoom
// or text scale, so the on-screen preview and the saved PNG come from the
// same drawing and the file never depends on the widget.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QImage>

#include "generated/app_core/l10n/app_localizations.hpp"
#include "vault_ui/settings/poster_data.hpp"

class QPainter;

namespace vault_ui::settings {

inline constexpr double poster_width = 375;
inline constexpr double poster_height = 667;
inline constexpr double poster_png_ratio = 3.0;
inline constexpr double poster_qr_side = 74;

struct PosterScene {
  PosterStyle style = PosterStyle::navy;
  long variant = 0;
  const app_core::l10n::AppLocalizations* texts = nullptr;
};

// The QR symbol of `text` at level M, version chosen by the encoder, one
// pixel per module and no quiet zone (black on white); a null image when
// the encoder refuses.
QImage poster_qr_symbol(const std::string& text);

// Draws the poster into the painter's current coordinates, 0..375 × 0..667.
void paint_poster(QPainter& painter, const PosterScene& scene);

// The poster at `ratio` pixels per unit (1125 × 2001 at 3).
QImage render_poster(const PosterScene& scene, double ratio = poster_png_ratio);
// The PNG file of render_poster; none when encoding gives nothing.
std::optional<std::vector<std::uint8_t>> poster_png(const PosterScene& scene);

}  // namespace vault_ui::settings
