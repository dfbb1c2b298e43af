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
  // Closes the layer at once, without its closing motion: the owner hears
  // a dismissal first (a question answers "nothing"), then the layer hides
  // and goes, whether the owner closed it or not.
  void close_now();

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

// Closes every layer over `window` at once (popovers, menus, sheets, the
// design system's dialogs, a feature tour) and every dialog window it
// owns, a file dialog included: what the vault showed in them must not
// outlive its lock. A layer a dismissal opens in turn goes too.
void close_window_layers(QWidget& window);

}  // namespace design_system
