#include "design_system/widgets/overlay.hpp"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <vector>

#include "design_system/widgets/painting.hpp"
#include "design_system/widgets/tour_overlay.hpp"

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
  // A field of the layer that took the cursor as it showed keeps it.
  const QWidget* focused = QApplication::focusWidget();
  if (focused == nullptr || !isAncestorOf(focused)) setFocus(Qt::PopupFocusReason);
}

bool Overlay::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
  return QWidget::eventFilter(watched, event);
}

void Overlay::paintEvent(QPaintEvent*) {
  if (barrier_.alpha() == 0) return;
  QPainter painter(this);
  fill_rect(painter, rect(), barrier_);
}

bool Overlay::over_content(QPoint point) const {
  for (QObject* object : children()) {
    auto* child = qobject_cast<QWidget*>(object);
    if (child == nullptr || child->isWindow() || child->isHidden()) continue;
    if (child->testAttribute(Qt::WA_TransparentForMouseEvents)) continue;
    if (child->geometry().contains(point)) return true;
  }
  return false;
}

void Overlay::mousePressEvent(QMouseEvent* event) {
  event->accept();
  // A press that a control or a label inside the content left unaccepted
  // arrives here too: only one outside every card dismisses.
  if (over_content(event->position().toPoint())) return;
  dismiss();
}

bool Overlay::focusNextPrevChild(bool next) {
  // Tab and Backtab go round the layer's own controls: the page below is
  // covered, so the focus never moves onto it.
  QWidget* from = QApplication::focusWidget();
  if (from == nullptr || (from != this && !isAncestorOf(from))) from = this;
  QWidget* at = from;
  for (;;) {
    at = next ? at->nextInFocusChain() : at->previousInFocusChain();
    if (at == nullptr || at == from) break;
    if (at == this || !isAncestorOf(at)) continue;
    if (!at->isVisible() || !at->isEnabled() || at->focusProxy() != nullptr) continue;
    if ((at->focusPolicy() & Qt::TabFocus) == 0) continue;
    at->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
  }
  return true;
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

void Overlay::close_now() {
  QPointer<Overlay> self(this);
  dismiss();
  if (!self) return;
  hide();
  close();
}

namespace {

// The layers and dialog windows still shown over `window`.
std::vector<QPointer<QWidget>> layers_shown_over(QWidget& window) {
  std::vector<QPointer<QWidget>> shown;
  // The layers have no meta-object of their own, so findChildren would
  // take every widget for one: their type is tested here.
  for (auto* widget : window.findChildren<QWidget*>()) {
    if (widget->isHidden()) continue;
    if (dynamic_cast<Overlay*>(widget) != nullptr || dynamic_cast<TourOverlay*>(widget) != nullptr ||
        (qobject_cast<QDialog*>(widget) != nullptr && widget->isVisible()))
      shown.emplace_back(widget);
  }
  // A file dialog opened without a parent is a window of its own.
  for (auto* top : QApplication::topLevelWidgets())
    if (auto* files = qobject_cast<QFileDialog*>(top); files != nullptr && files->isVisible())
      shown.emplace_back(files);
  return shown;
}

void close_one_layer(QWidget& layer) {
  if (auto* overlay = dynamic_cast<Overlay*>(&layer)) return overlay->close_now();
  if (auto* dialog = qobject_cast<QDialog*>(&layer)) {
    // done(), not reject(): a dialog that must be answered refuses a
    // dismissal, and the lock ends its question unanswered.
    dialog->done(QDialog::Rejected);
    if (!dialog->isHidden()) dialog->hide();
    return;
  }
  layer.hide();
  layer.deleteLater();
}

}  // namespace

void close_window_layers(QWidget& window) {
  // A few rounds: a dismissal can open another layer (a follow-up question).
  for (int round = 0; round < 4; ++round) {
    const auto shown = layers_shown_over(window);
    if (shown.empty()) return;
    for (const auto& layer : shown)
      if (layer) close_one_layer(*layer);
  }
}

}  // namespace design_system
