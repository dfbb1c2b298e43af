#include "app_core/tests/gui_test_support.hpp"

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace app_core::testing {

void ensure_application() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "app_core_tests";
  static char* argv[] = {name, nullptr};
  new QCoreApplication(argc, argv);
}

bool process_events_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  QDeadlineTimer deadline(timeout);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

}  // namespace app_core::testing
