#include "app_core/async/after_repaint.hpp"

#include <utility>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

namespace app_core::async {

namespace {

const QEvent::Type after_repaint_event = static_cast<QEvent::Type>(QEvent::registerEventType());
constexpr int after_repaint_priority = Qt::LowEventPriority - 1;

// Carries one task as a child of its context: the context's end takes the
// carrier, and Qt drops the carrier's pending event with it.
class Carrier final : public QObject {
 public:
  Carrier(QObject& context, std::function<void()> task) : QObject(&context), task_(std::move(task)) {}

  bool event(QEvent* event) override {
    if (event->type() != after_repaint_event) return QObject::event(event);
    // The task is moved out first: one that destroys the context takes
    // the carrier with it while it runs.
    auto task = std::exchange(task_, nullptr);
    deleteLater();
    if (task) task();
    return true;
  }

 private:
  std::function<void()> task_;
};

}  // namespace

void run_after_repaint(QObject& context, std::function<void()> task) {
  auto* carrier = new Carrier(context, std::move(task));
  QCoreApplication::postEvent(carrier, new QEvent(after_repaint_event), after_repaint_priority);
}

}  // namespace app_core::async
