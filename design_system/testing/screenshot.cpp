#include "design_system/testing/screenshot.hpp"

#include <cstdlib>
#include <system_error>

#include <fmt/format.h>
#include <png.h>
#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QWidget>

// fontconfig keeps its loaded configuration, and Qt's gesture manager the
// recognizers QScroller registers, for the life of the process (the test
// application is never destroyed); the leak checker of the sanitized
// builds is told not to count them. Qt Pdf 6.4 itself never frees the
// render thread of a PDF view, nor the loader of a document that failed
// to open.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:QScroller::grabGesture\nleak:QPdfPageRenderer::setRenderMode\n"
         "leak:QPdfDocumentPrivate::initiateAsyncLoadWithTotalSizeKnown\n";
}

namespace design_system::testing {

void ensure_widget_application() {
  if (QCoreApplication::instance()) return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "widget_tests";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
}

std::filesystem::path screenshot_dir() {
  const char* chosen = std::getenv("ORBALEN_SCREENSHOT_DIR");
  std::filesystem::path dir = chosen != nullptr && *chosen != '\0' ? chosen : ORBALEN_SCREENSHOT_DEFAULT_DIR;
  std::error_code ignored;
  std::filesystem::create_directories(dir, ignored);
  return dir;
}

std::expected<std::filesystem::path, std::string> grab_to_png(QWidget& widget, std::string_view name) {
  widget.ensurePolished();
  if (!widget.testAttribute(Qt::WA_Resized)) widget.adjustSize();
  const QPixmap picture = widget.grab();
  if (picture.isNull()) return std::unexpected(fmt::format("nothing to grab for {}", name));
  const auto path = screenshot_dir() / fmt::format("{}.png", name);
  // Written by libpng's fast mode: no row filters tried, a quick zlib level.
  // Qt's writer leaves libpng to try all five filters on every row and keep
  // the best, which cost three times what the whole file costs this way
  // (and a tenth of a widget suite's CPU), for files no smaller.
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
  return path;
}

}  // namespace design_system::testing
