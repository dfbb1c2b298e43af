// The screenshot harness of the widget tests: an offscreen application and
// a grab of any widget to a PNG in the test output folder, where a person
// looks at it after the run.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

class QWidget;

namespace design_system::testing {

// Creates the process's QApplication once, on the offscreen platform
// (QT_QPA_PLATFORM=offscreen unless the environment chose one).
void ensure_widget_application();

// The folder the PNGs go to: $ORBALEN_SCREENSHOT_DIR, else the build
// tree's test-output/screenshots; created when missing.
std::filesystem::path screenshot_dir();

// Lays `widget` out, grabs it and writes "<name>.png"; the file's path, or
// why it could not be written.
std::expected<std::filesystem::path, std::string> grab_to_png(QWidget& widget, std::string_view name);

}  // namespace design_system::testing
