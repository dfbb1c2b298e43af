// A layer over a whole window, as a child widget: it follows the window's
// size, takes the keyboard focus while it is open, and reports Escape and
// clicks outside its content.
#pragma once

#include <functional>

#include <QWidget>

namespace design_system {

class Overlay : public QWidget {
 public:
  // Covers `host`'s window; `barrier` is painted under the content.
  Overlay(QWidget& host, QColor barrier);

  // Escape or a press outside every child (a card, a menu): the owner closes
  // the overlay. A press inside a child never does, accepted there or not.
  void on_dismiss(std::function<void()> callback) { on_dismiss_ = std::move(callback); }
  void open();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  bool over_content(QPoint point) const;
  void dismiss();

  QColor barrier_;
  std::function<void()> on_dismiss_;
};

}  // namespace design_system
