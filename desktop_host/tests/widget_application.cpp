#include "desktop_host/tests/widget_application.hpp"

#include <stdlib.h>

#include <QCoreApplication>

#include "design_system/testing/screenshot.hpp"

namespace desktop_host_testing {

void ensure_full_hd_application() {
  if (QCoreApplication::instance() == nullptr) {
    ::setenv("QT_QPA_PLATFORM", "offscreen:configfile=" ORBALEN_SOURCE_DIR "/desktop_host/tests/offscreen_full_hd.json",
             1);
  }
  design_system::testing::ensure_widget_application();
}

}  // namespace desktop_host_testing
