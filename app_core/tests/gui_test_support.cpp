#include "app_core/tests/gui_test_support.hpp"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>
#if __has_include(<QApplication>)
#include <QApplication>
#endif

namespace app_core::testing {

void ensure_application() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "app_core_tests";
  static char* argv[] = {name, nullptr};
  // Suites share a process, and the first one's application object is the
  // process's only one: in a program that has widgets it must be one that
  // the window suites after it can use too.
#if __has_include(<QApplication>)
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  new QApplication(argc, argv);
#else
  new QCoreApplication(argc, argv);
#endif
}

bool process_events_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  QDeadlineTimer deadline(timeout);
  // The loop sleeps until an event comes; the tick wakes it to look again
  // at what another thread may change without posting one. Without the
  // wait each look found nothing to do and looked again at once: a core
  // spun for the length of every wait.
  QTimer tick;
  tick.start(std::chrono::milliseconds(2));
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  return true;
}

bool process_pending_events(std::chrono::milliseconds timeout) {
  QDeadlineTimer deadline(timeout);
  QAbstractEventDispatcher* dispatcher = QThread::currentThread()->eventDispatcher();
  for (;;) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (dispatcher == nullptr || !dispatcher->processEvents(QEventLoop::AllEvents)) return true;
    if (deadline.hasExpired()) return false;
  }
}

}  // namespace app_core::testing
