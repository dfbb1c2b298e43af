#include "design_system/testing/png_file.hpp"

#include <fmt/format.h>
#include <png.h>
#include <QImage>
#include <QPixmap>

namespace design_system::testing {

std::expected<void, std::string> write_png(const QPixmap& picture, const std::filesystem::path& path) {
  // libpng's fast mode: no row filters tried, a quick zlib level. Qt's
  // writer leaves libpng to try all five filters on every row and keep the
  // best, which cost three times what the whole file costs this way (and a
  // tenth of a widget suite's CPU), for files no smaller.
  const QImage image = picture.toImage().convertToFormat(QImage::Format_RGBA8888);
  png_image out{};
  out.version = PNG_IMAGE_VERSION;
  out.width = static_cast<png_uint_32>(image.width());
  out.height = static_cast<png_uint_32>(image.height());
  out.format = PNG_FORMAT_RGBA;
  out.flags = PNG_IMAGE_FLAG_FAST;
  if (png_image_write_to_file(&out, path.c_str(), 0, image.constBits(), static_cast<png_int_32>(image.bytesPerLine()),
                              nullptr) == 0)
    return std::unexpected(fmt::format("could not write {}: {}", path.string(), out.message));
  return {};
}

}  // namespace design_system::testing
