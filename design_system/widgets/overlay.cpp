#include "design_system/widgets/overlay.hpp"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace design_system {

Overlay::Overlay(QWidget& host, QColor barrier) : QWidget(host.window()), barrier_(barrier) {
  setAttribute(Qt::WA_DeleteOnClose);
  setFocusPolicy(Qt::StrongFocus);
  parentWidget()->installEventFilter(this);
  setGeometry(parentWidget()->rect());
}

void Overlay::open() {
  setGeometry(parentWidget()->rect());
  show();
  raise();
  setFocus(Qt::PopupFocusReason);
}

bool Overlay::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
  return QWidget::eventFilter(watched, event);
}

void Overlay::paintEvent(QPaintEvent*) {
  if (barrier_.alpha() == 0) return;
  QPainter(this).fillRect(rect(), barrier_);
}

void Overlay::mousePressEvent(QMouseEvent* event) {
  // Presses on the content reach the content; this one fell outside it.
  event->accept();
  dismiss();
}

void Overlay::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    dismiss();
    return;
  }
  QWidget::keyPressEvent(event);
}

void Overlay::dismiss() {
  if (on_dismiss_) on_dismiss_();
}

}  // namespace design_system
