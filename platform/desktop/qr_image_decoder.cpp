/*
 * Turns a picture file into the texts of its QR codes in two steps that also work alone:
 * load_qr_image gives the pixels and decode_qr_symbols scans them. Failures come back as a message
 * in the result, while a picture without codes gives an empty list and no error.
 */
#include "platform/desktop/qr_image_decoder.hpp"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <memory>

#include <QImageReader>

#include <zbar.h>

namespace platform::desktop {

namespace {

std::string lower(std::string text) {
  // std::tolower is undefined for negative values, which a plain char may hold for non-ASCII
  // bytes, hence the unsigned char.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

std::expected<QImage, std::string> load_heif(const std::filesystem::path& path, const HeifReader& heif) {
  if (!heif) return std::unexpected(std::string("heif: no reader"));
  std::error_code error;
  // With an error code passed in, a missing file is reported instead of thrown.
  const auto size = std::filesystem::file_size(path, error);
  if (error) return std::unexpected(error.message());
  if (size > max_qr_image_file_bytes) return std::unexpected(std::string("heif: file too large"));
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  // The read must fill the whole buffer, so a file that shrank after its size was taken fails
  // here.
  if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
    return std::unexpected(std::string("heif: unreadable file"));
  auto image = heif(bytes);
  if (!image) return std::unexpected(std::string("heif: unreadable picture"));
  // HeifReader gives no size ahead of the pixels, so the sides are checked on the finished image.
  if (image->width() > max_qr_image_side || image->height() > max_qr_image_side)
    return std::unexpected(std::string("heif: image too large"));
  return *image;
}

}  // namespace

std::expected<QImage, std::string> load_qr_image(const std::filesystem::path& path, const HeifReader& heif) {
  const std::string ending = lower(path.extension().string());
  if (ending == ".heic" || ending == ".heif") return load_heif(path, heif);
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (error) return std::unexpected(error.message());
  if (size > max_qr_image_file_bytes) return std::unexpected(std::string("file too large"));
  QImageReader reader(QString::fromStdString(path.string()));
  // Applies the orientation stored in the file. A quarter turn swaps the sides that size()
  // reports, which does not matter below, as both have the same limit.
  reader.setAutoTransform(true);
  // Invalid when the format cannot tell its size without decoding; read then goes ahead.
  const QSize dimensions = reader.size();
  if (dimensions.isValid() && (dimensions.width() > max_qr_image_side || dimensions.height() > max_qr_image_side))
    return std::unexpected(std::string("image too large"));
  QImage image = reader.read();
  if (image.isNull()) return std::unexpected(reader.errorString().toStdString());
  return image;
}

std::expected<std::vector<std::string>, std::string> decode_qr_symbols(const QImage& picture) {
  if (picture.isNull()) return std::unexpected(std::string("empty image"));
  // zbar reads 8-bit grey rows without padding.
  const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
  const int width = grey.width();
  const int height = grey.height();
  // Declared before the zbar image, so it outlives the image that points into it.
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  // QImage aligns rows to 4 bytes: a row 5 pixels wide takes 8, of which 5 are copied, so row 2
  // starts at byte 10 here and not at 16.
  for (int row = 0; row < height; ++row)
    std::copy_n(grey.constScanLine(row), width, pixels.begin() + static_cast<std::ptrdiff_t>(row) * width);
  std::unique_ptr<zbar::zbar_image_scanner_t, decltype(&zbar::zbar_image_scanner_destroy)> scanner(
      zbar::zbar_image_scanner_create(), &zbar::zbar_image_scanner_destroy);
  // The order counts: all symbol types go off first, then QR on, so other barcodes do not end up
  // among the texts.
  zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
  zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
  std::unique_ptr<zbar::zbar_image_t, decltype(&zbar::zbar_image_destroy)> image(zbar::zbar_image_create(),
                                                                                 &zbar::zbar_image_destroy);
  zbar::zbar_image_set_format(image.get(), zbar_fourcc('Y', '8', '0', '0'));
  zbar::zbar_image_set_size(image.get(), static_cast<unsigned>(width), static_cast<unsigned>(height));
  // The null cleanup handler leaves the buffer with pixels, so zbar does not try to free it.
  zbar::zbar_image_set_data(image.get(), pixels.data(), pixels.size(), nullptr);
  if (zbar::zbar_scan_image(scanner.get(), image.get()) < 0) return std::unexpected(std::string("zbar scan failed"));
  std::vector<std::string> texts;
  for (const zbar::zbar_symbol_t* symbol = zbar::zbar_image_first_symbol(image.get()); symbol != nullptr;
       symbol = zbar::zbar_symbol_next(symbol)) {
    const char* data = zbar::zbar_symbol_get_data(symbol);
    const unsigned length = zbar::zbar_symbol_get_data_length(symbol);
    // A symbol without text is skipped.
    if (data == nullptr || length == 0) continue;
    // Built with the length, so a zero byte inside the text does not cut it short.
    texts.emplace_back(data, length);
  }
  return texts;
}

std::expected<std::vector<std::string>, std::string> analyze_qr_image(const std::filesystem::path& path,
                                                                      const HeifReader& heif) {
  auto image = load_qr_image(path, heif);
  if (!image) return std::unexpected(image.error());
  return decode_qr_symbols(*image);
}

}  // namespace platform::desktop
