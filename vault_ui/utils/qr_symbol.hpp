// A QR code's modules as a one-pixel-per-module image (black on white, no
// quiet zone), from libqrencode in byte mode with the version chosen
// automatically; the poster and the pairing code draw it scaled.
#pragma once

#include <string_view>

#include <QImage>

namespace vault_ui::utils {

enum class QrLevel { Low, Medium };

// A null image when the text does not fit a QR code.
QImage qr_symbol(std::string_view text, QrLevel level);

}  // namespace vault_ui::utils
