// A scroll area whose bars follow its size at once. Qt's area shows or
// hides a bar for a new range on a later turn of the event loop: an area
// laid out before it shows (a page made ahead, a pane filled while hidden)
// then shows with the bar its old size needed and hides it a moment later,
// a layout and a paint more, and under the pointer a round trip to the
// window system to tell it.
#pragma once

#include <QScrollArea>

namespace design_system {

class PlacedScrollArea : public QScrollArea {
 public:
  using QScrollArea::QScrollArea;

 protected:
  void resizeEvent(QResizeEvent* event) override;
};

}  // namespace design_system
