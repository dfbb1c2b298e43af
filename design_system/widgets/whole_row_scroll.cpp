/*
 * Keeps a vertical scroll area resting on whole rows, with no row cut off at the bottom where that
 * is possible. Scrolling and resizing call fit_rows at once, while content changes go through
 * fit_later and wait for the event loop. fit_rows picks a resting value, derives the bottom trim
 * from it and applies the trim before the value.
 */
#include "design_system/widgets/whole_row_scroll.hpp"

#include <algorithm>

#include <QEvent>
#include <QLayout>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>

namespace design_system {

WholeRowScrollArea::WholeRowScrollArea(QWidget* parent) : PlacedScrollArea(parent) {
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) { fit_rows(value); });
}

std::vector<WholeRowScrollArea::Row> WholeRowScrollArea::rows() const {
  std::vector<Row> found;
  const QWidget* content = widget();
  if (content == nullptr || content->layout() == nullptr) return found;
  const QLayout& layout = *content->layout();
  for (int i = 0; i < layout.count(); ++i) {
    QLayoutItem* item = layout.itemAt(i);
    // Hidden widgets count as empty items and so give no row.
    if (item->widget() == nullptr || item->isEmpty()) continue;
    const QRect box = item->widget()->geometry();
    found.push_back({box.top(), box.top() + box.height()});
  }
  return found;
}

void WholeRowScrollArea::resizeEvent(QResizeEvent* event) {
  PlacedScrollArea::resizeEvent(event);
  fit_rows(verticalScrollBar()->value());
}

bool WholeRowScrollArea::eventFilter(QObject* watched, QEvent* event) {
  const bool handled = QScrollArea::eventFilter(watched, event);
  // Rows come and go with the content's layout; their places are known
  // once it has run.
  if (watched == widget() && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) fit_later();
  return handled;
}

void WholeRowScrollArea::fit_later() {
  if (fit_pending_) return;
  fit_pending_ = true;
  // Several events in one pass lead to a single fit. The flag is cleared before fitting so that
  // later changes can queue another.
  QTimer::singleShot(0, this, [this] {
    fit_pending_ = false;
    fit_rows(verticalScrollBar()->value());
  });
}

// Rests on a row's top in the direction of the move, then trims the
// viewport to the last row that fits; the range follows the trimmed
// viewport before the value is set, so a rest past the old end holds.
void WholeRowScrollArea::fit_rows(int wanted) {
  // Setting margins and the scroll value can call back into this method; the flag stops that
  // recursion.
  if (fitting_ || widget() == nullptr) return;
  fitting_ = true;
  const std::vector<Row> shown = rows();
  const int rest = rest_for(wanted, shown);
  const int trim = trim_for(rest, shown);
  if (trim != trim_) {
    trim_ = trim;
    setViewportMargins(0, 0, 0, trim_);
    QResizeEvent same(size(), size());
    QScrollArea::resizeEvent(&same);
  }
  verticalScrollBar()->setValue(rest);
  // Read back because the scroll bar may have held the value to its range; rest_for compares with
  // it to tell the direction.
  last_value_ = verticalScrollBar()->value();
  fitting_ = false;
}

// With tops 0, 40 and 80, moving from 0 to 10 rests at 40, and moving from 80 to 70 also rests at
// 40. Past the last top a downward move stays as wanted. The added 0 gives each non-negative value
// a top at or before it.
int WholeRowScrollArea::rest_for(int wanted, const std::vector<Row>& shown) const {
  std::vector<int> tops{0};
  for (const Row& row : shown) tops.push_back(row.top);
  std::ranges::sort(tops);
  if (std::ranges::binary_search(tops, wanted)) return wanted;
  if (wanted > last_value_) {
    const auto next = std::ranges::lower_bound(tops, wanted);
    return next == tops.end() ? wanted : *next;
  }
  const auto after = std::ranges::upper_bound(tops, wanted);
  return *std::prev(after);
}

int WholeRowScrollArea::trim_for(int value, const std::vector<Row>& shown) const {
  // Measured without the viewport margin, so the current trim does not feed into the next one.
  const int height = contentsRect().height();
  const QWidget& content = *widget();
  const int end = std::max(content.minimumSizeHint().height(), content.minimumHeight());
  if (end <= height) return 0;  // everything fits, nothing scrolls
  const int visible_end = value + height;
  // With 40 high rows ending at 160 and a height of 100, value 80 sees to 180 and trims 20. The
  // scroll range then reaches 80, so that row can rest at the top.
  if (end <= visible_end) return visible_end - end;
  int bottom = value;
  for (const Row& row : shown)
    if (row.bottom <= visible_end) bottom = std::max(bottom, row.bottom);
  // When no row ends within view, as with one taller than the area, nothing is trimmed.
  return bottom > value ? visible_end - bottom : 0;
}

}  // namespace design_system
