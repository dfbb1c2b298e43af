#include "desktop_host/tests/widget_application.hpp"

#include <gtest/gtest.h>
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

// Suites share a process, and its first application object is its only
// one: made before any suite, it is the full HD one the window suites
// need, whichever suite comes first (a core suite's would have no widgets,
// a default one another screen).
class FullHdApplication : public ::testing::Environment {
 public:
  void SetUp() override { ensure_full_hd_application(); }
};
[[maybe_unused]] ::testing::Environment* const full_hd_application =
    ::testing::AddGlobalTestEnvironment(new FullHdApplication);

}  // namespace desktop_host_testing
