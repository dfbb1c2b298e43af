#include "apps/orbalen/tests/app_test_support.hpp"

#include <dlfcn.h>

#include <QApplication>
#include <QCoreApplication>
#include <QTest>

namespace apps::orbalen::bridge::testing {

void ensure_application() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "app_tests";
  static char* argv[] = {name, nullptr};
  new QCoreApplication(argc, argv);
}

void ensure_widget_application() {
  if (QCoreApplication::instance() != nullptr) return;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "app_tests";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
}

bool load_test_core() { return dlopen(APP_TEST_CORE_PATH, RTLD_NOW | RTLD_LOCAL) != nullptr; }

bool process_events_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  return QTest::qWaitFor(done, static_cast<int>(timeout.count()));
}

}  // namespace apps::orbalen::bridge::testing
