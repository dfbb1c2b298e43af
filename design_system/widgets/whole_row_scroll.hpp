// A vertical scroll area over a column of rows that never shows a row cut
// by its edges: it rests only where a row begins at the top, and gives up
// the part of its height below the last row that fits whole. A list of
// short rows reads as complete this way, and what follows is plainly
// below.
#pragma once

#include <vector>

#include "design_system/widgets/placed_scroll_area.hpp"

namespace design_system {

class WholeRowScrollArea final : public PlacedScrollArea {
 public:
  explicit WholeRowScrollArea(QWidget* parent = nullptr);

  // The rows' tops and bottoms in the content, top to bottom: the shown
  // widgets of the content's layout.
  struct Row {
    int top;
    int bottom;  // one past the last line
  };
  std::vector<Row> rows() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void fit_rows(int wanted);
  void fit_later();
  int rest_for(int wanted, const std::vector<Row>& rows) const;
  int trim_for(int value, const std::vector<Row>& rows) const;

  int last_value_ = 0;
  int trim_ = 0;
  bool fitting_ = false;
  bool fit_pending_ = false;
};

}  // namespace design_system
