#include "apps/orbalen/main/caret_rest.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QStyleHints>

namespace apps::orbalen {

namespace {

bool is_input(QEvent::Type type) {
  switch (type) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::InputMethod:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::FocusIn: return true;
    default: return false;
  }
}

}  // namespace

CaretRest::CaretRest(app_core::time::TimerScheduler& timers, std::chrono::milliseconds rest_after, QObject* parent)
    : QObject(parent), timers_(timers), rest_after_(rest_after) {
  flash_time_ = QGuiApplication::styleHints()->cursorFlashTime();
  last_input_ = now();
  arm(rest_after_);
  QCoreApplication::instance()->installEventFilter(this);
}

CaretRest::~CaretRest() {
  if (resting_) QGuiApplication::styleHints()->setCursorFlashTime(flash_time_);
}

std::chrono::milliseconds CaretRest::now() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(timers_.clock().boot_now().since_boot);
}

bool CaretRest::eventFilter(QObject* watched, QEvent* event) {
  if (is_input(event->type())) on_input();
  return QObject::eventFilter(watched, event);
}

void CaretRest::on_input() {
  last_input_ = now();
  if (resting_) {
    resting_ = false;
    QGuiApplication::styleHints()->setCursorFlashTime(flash_time_);
  }
  // One timer a rest period, however much is typed: it looks at the last input when it fires.
  if (!timer_.is_active()) arm(rest_after_);
}

void CaretRest::arm(std::chrono::milliseconds delay) {
  timer_.start_once(delay, [this] { check(); });
}

void CaretRest::check() {
  const auto quiet_for = now() - last_input_;
  if (quiet_for < rest_after_) return arm(rest_after_ - quiet_for);
  resting_ = true;
  // 0: a steady caret, no blink timer.
  QGuiApplication::styleHints()->setCursorFlashTime(0);
}

}  // namespace apps::orbalen
