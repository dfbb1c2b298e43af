// The layout check of the screenshot tests: finds what a person could not
// read on a shown window, a label or button narrower or lower than its text
// needs, text a painted widget cut short, a widget that reaches past the
// parent that shows it, a scroll bar with arrow buttons and one scroll area
// showing a bar inside another that scrolls the same way (unless the design
// lets that box scroll inside, see inner_scroll.hpp), and a row that a
// whole-row list (whole_row_scroll.hpp) shows in part. A label
// that elides on purpose shows the cut text and carries the whole one in
// its tooltip; it fits, so it is not reported.
#pragma once

#include <string>
#include <vector>

class QWidget;

namespace design_system::testing {

struct LayoutFault {
  std::string where;  // the widget's class and object names, up to the window
  std::string what;   // the text it shows and the sizes it needs and has
};

// Every visible widget under `root`; a scroll area's content may extend past
// its viewport, and nothing under a hidden or zero-sized parent is looked at.
std::vector<LayoutFault> find_layout_faults(const QWidget& root);

std::string describe(const std::vector<LayoutFault>& faults);

}  // namespace design_system::testing
