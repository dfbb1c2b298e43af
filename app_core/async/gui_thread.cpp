#include "app_core/async/gui_thread.hpp"

#include <utility>

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace app_core::async {

bool on_gui_thread() noexcept {
  const auto* application = QCoreApplication::instance();
  return application == nullptr || QThread::currentThread() == application->thread();
}

void run_on_gui_thread(std::function<void()> task, QObject* context) {
  if (on_gui_thread()) {
    task();
    return;
  }
  QObject* target = context != nullptr ? context : QCoreApplication::instance();
  QMetaObject::invokeMethod(target, std::move(task), Qt::QueuedConnection);
}

}  // namespace app_core::async
