/*
 * Encodes text as a QR code and returns it at one pixel per module without a quiet zone, so
 * scaling and the margin are left to the caller.
 */
#include "vault_ui/utils/qr_symbol.hpp"

#include <memory>
#include <string>

#include <qrencode.h>

namespace vault_ui::utils {

QImage qr_symbol(std::string_view text, QrLevel level) {
  // The library reads up to a NUL, which a string_view need not have.
  const std::string nul_terminated(text);
  const auto ec = level == QrLevel::Low ? QR_ECLEVEL_L : QR_ECLEVEL_M;
  std::unique_ptr<QRcode, decltype(&QRcode_free)> code(QRcode_encodeString(nul_terminated.c_str(), 0, ec, QR_MODE_8, 1),
                                                       &QRcode_free);
  // Text too long for a symbol gives a null image.
  if (!code) return {};
  QImage image(code->width, code->width, QImage::Format_RGB32);
  for (int row = 0; row < code->width; ++row)
    for (int column = 0; column < code->width; ++column) {
      // Only the lowest bit holds the colour; the others describe the module's role.
      const bool dark = (code->data[row * code->width + column] & 1) != 0;
      image.setPixel(column, row, dark ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    }
  return image;
}

}  // namespace vault_ui::utils
