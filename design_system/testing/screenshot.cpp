#include "design_system/testing/screenshot.hpp"

#include "design_system/testing/png_file.hpp"

#include <cstdlib>
#include <system_error>

#include <fmt/format.h>
#include <QApplication>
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
  if (auto written = write_png(picture, path); !written) return std::unexpected(std::move(written.error()));
  return path;
}

}  // namespace design_system::testing
