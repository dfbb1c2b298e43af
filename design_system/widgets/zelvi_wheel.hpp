// One spinning wheel of choices (a column of a date picker): the chosen
// row sits in a band in the middle, rows above and below fade. It turns by
// the mouse wheel, by dragging, by Up and Down, and to a row clicked; rows can be disabled
// (a wheel that refuses them settles on the nearest enabled row).
#pragma once

#include <functional>
#include <optional>

#include <QStringList>
#include <QWidget>

#include "design_system/scale.hpp"

namespace design_system {

inline constexpr double wheel_row_height = 36;
inline constexpr int wheel_visible_rows = 6;

class ZelviWheel : public QWidget {
  Q_OBJECT

 public:
  explicit ZelviWheel(const Scale& scale = Scale(), QWidget* parent = nullptr);

  void set_rows(QStringList rows);
  const QStringList& rows() const noexcept { return rows_; }
  // Rows before `first` cannot be chosen.
  void set_first_enabled(int first);
  int first_enabled() const noexcept { return first_enabled_; }
  int current() const noexcept { return current_; }
  // Held to the enabled rows; tells on_changed only when it moved.
  void set_current(int index);
  void on_changed(std::function<void(int)> changed) { changed_ = std::move(changed); }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  int held(int index) const;
  void step(int rows);

  Scale scale_;
  QStringList rows_;
  int first_enabled_ = 0;
  int current_ = 0;
  std::function<void(int)> changed_;
  int wheel_rest_ = 0;  // eighths of a degree not yet turned into a row
  std::optional<double> drag_y_;
  bool dragged_ = false;  // the press has turned the wheel: its release picks nothing
};

}  // namespace design_system
