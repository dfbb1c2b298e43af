/*
 * Lets QScrollArea handle the new size first, then has place_scroll_bars settle the bars within
 * the same event.
 */
#include "design_system/widgets/placed_scroll_area.hpp"

#include "design_system/widgets/layout_clearing.hpp"

namespace design_system {

void PlacedScrollArea::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  place_scroll_bars(*this);
}

}  // namespace design_system
