#include "apps/orbalen/tests/app_test_support.hpp"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QTest>

namespace apps::orbalen::bridge::testing {

// Suites share a process, and the first one's application object is the
// process's only one: the one the window suites after it can use too.
void ensure_application() { ensure_widget_application(); }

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

namespace app_test_support {

// The core libraries a test program may have loaded.
constexpr const char* loadable_cores[] = {
    APP_TEST_CORE_PATH,
#ifdef VAULT_TEST_CORE_PATH
    VAULT_TEST_CORE_PATH,
#endif
#ifdef SAFECORE_LIBRARY_PATH
    SAFECORE_LIBRARY_PATH,
#endif
};

// The program ends as the desktop program does: each loaded core joins its
// threads before exit() runs.
class CoresShutDownAtExit final : public ::testing::Environment {
 public:
  void TearDown() override {
    for (const char* path : loadable_cores) {
      void* handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
      if (handle == nullptr) continue;
      if (void* entry = dlsym(handle, "safecore_shutdown")) reinterpret_cast<void (*)()>(entry)();
      dlclose(handle);
    }
  }
};

[[maybe_unused]] ::testing::Environment* const cores_shut_down_at_exit =
    ::testing::AddGlobalTestEnvironment(new CoresShutDownAtExit);

}  // namespace app_test_support
