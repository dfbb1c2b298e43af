/*
 * Keeps one current row index and draws the list around it, so turning the wheel means changing
 * that index and repainting. Wheel, keys, drag and click become a number of rows passed to step(),
 * which goes through set_current() and held(); these limits therefore apply to all input alike.
 * The change callback runs after the state is updated and only when the index differs.
 */
#include "design_system/widgets/zelvi_wheel.hpp"

#include <algorithm>
#include <cmath>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"

namespace design_system {

namespace {
// QWheelEvent reports eighths of a degree, and a usual notch is 15 degrees: 15 * 8 = 120.
constexpr int wheel_notch = 120;
}  // namespace

ZelviWheel::ZelviWheel(const Scale& scale, QWidget* parent) : QWidget(parent), scale_(scale) {
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(scale_.px(wheel_row_height * wheel_visible_rows));
}

QSize ZelviWheel::sizeHint() const { return {scale_.px(90), scale_.px(wheel_row_height * wheel_visible_rows)}; }

void ZelviWheel::set_rows(QStringList rows) {
  rows_ = std::move(rows);
  const int before = current_;
  // Does not go through set_current(), because the texts need a repaint even when the index stays
  // the same.
  current_ = held(current_);
  update();
  if (current_ != before && changed_) changed_(current_);
}

void ZelviWheel::set_first_enabled(int first) {
  first_enabled_ = std::max(0, first);
  set_current(current_);
  update();
}

// Lowers the first enabled row to the last row when it lies beyond the list, as std::clamp
// requires its low bound not to exceed the high one. With 5 rows and first_enabled_ 7, both bounds
// become 4 and the last row is chosen. An empty list gives 0, which is then no valid row.
int ZelviWheel::held(int index) const {
  if (rows_.isEmpty()) return 0;
  return std::clamp(index, std::min(first_enabled_, static_cast<int>(rows_.size()) - 1),
                    static_cast<int>(rows_.size()) - 1);
}

void ZelviWheel::set_current(int index) {
  const int next = held(index);
  if (next == current_) return;
  current_ = next;
  update();
  if (changed_) changed_(current_);
}

void ZelviWheel::step(int rows) { set_current(current_ + rows); }

void ZelviWheel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto& colors = zelvi(this);
  const double row = scale_.exact(wheel_row_height);
  const double middle = height() / 2.0;
  const QRectF band(scale_.exact(4), middle - row / 2, width() - scale_.exact(8), row);
  painter.setPen(Qt::NoPen);
  painter.setBrush(to_qcolor(colors.fill));
  painter.drawRoundedRect(band, scale_.exact(8), scale_.exact(8));
  const TextStyle style{14, 400, -0.1, 1.5, colors.text_primary};
  painter.setFont(style.font(scale_));
  const int reach = wheel_visible_rows / 2 + 1;
  for (int offset = -reach; offset <= reach; ++offset) {
    const int index = current_ + offset;
    if (index < 0 || index >= rows_.size()) continue;
    QColor ink = to_qcolor(index < first_enabled_ ? colors.text_tertiary : colors.text_primary);
    // Fades by distance: 0.78 one row away, 0.56 at two, 0.34 at three, and never below 0.25.
    ink.setAlphaF(ink.alphaF() * std::max(0.25, 1.0 - 0.22 * std::abs(offset)));
    painter.setPen(ink);
    const QRectF box(0, middle - row / 2 + offset * row, width(), row);
    painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, rows_[index]);
  }
}

void ZelviWheel::wheelEvent(QWheelEvent* event) {
  // Collects small deltas from fine-grained devices. Three of 50 make 150, which turns one row and
  // keeps 30; division truncates towards zero, so the other direction behaves the same.
  wheel_rest_ += event->angleDelta().y();
  const int rows = wheel_rest_ / wheel_notch;
  wheel_rest_ -= rows * wheel_notch;
  // Turning the wheel away from the user brings earlier rows.
  if (rows != 0) step(-rows);
  event->accept();
}

void ZelviWheel::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Up) {
    step(-1);
  } else if (event->key() == Qt::Key_Down) {
    step(1);
  } else {
    QWidget::keyPressEvent(event);
    return;
  }
  event->accept();
}

void ZelviWheel::mousePressEvent(QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);
  drag_y_ = event->position().y();
  dragged_ = false;
  event->accept();
}

void ZelviWheel::mouseMoveEvent(QMouseEvent* event) {
  if (!drag_y_) return;
  const double row = scale_.exact(wheel_row_height);
  const double moved = event->position().y() - *drag_y_;
  // Whole rows only, and the anchor then moves by just those: at 36 a row, 80 pixels turn two
  // rows, shift it by 72 and leave 8 for the next move.
  const int rows = static_cast<int>(moved / row);
  if (rows == 0) return;
  // Dragging down pulls earlier rows into the band.
  step(-rows);
  *drag_y_ += rows * row;
  // Set even if the wheel was already at its end and could not turn, so the release is still not
  // taken as a click.
  dragged_ = true;
}

// A click that did not turn the wheel picks the row under it.
void ZelviWheel::mouseReleaseEvent(QMouseEvent* event) {
  if (drag_y_ && !dragged_ && event->button() == Qt::LeftButton) {
    const double row = scale_.exact(wheel_row_height);
    // Distance from the middle in rows, rounded: in a height of 216, a click at 150 is 42 below
    // the middle, 42 / 36 = 1.17, so one row down.
    const auto offset = static_cast<int>(std::lround((event->position().y() - height() / 2.0) / row));
    if (offset != 0) step(offset);
  }
  drag_y_.reset();
}

}  // namespace design_system
