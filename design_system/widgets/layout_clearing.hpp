#pragma once

class QAbstractScrollArea;
class QLayout;
class QScrollArea;
class QWidget;

namespace design_system {

// Empties `layout` for a rebuild: every widget in it, and in the layouts
// nested in it, is hidden at once and deleted once control is back in the
// event loop (the pressed button may be among them). Hidden at once, so
// that a repaint before the deletion never draws the old rows beside the
// new ones; nested layouts too, so that their widgets do not stay behind
// on the parent.
void clear_layout(QLayout& layout);

// Shows the widgets that a rebuild put into `layout` (and its nested
// layouts) at once, laid out, where the layout would show them only on a
// later turn of the event loop: a frame painted in between would show the
// rebuilt view empty. Nothing is shown while the layout's widget is hidden.
void show_rebuilt(QLayout& layout);

// Puts `fresh` in the area in place of its content, at the same scroll
// position. Filled while no shown widget held it, its widgets show with it
// in one show: each widget shown on its own under a shown parent has the
// toolkit ask the window system where the pointer is, a round trip that an
// X server under load makes last milliseconds. The old content is hidden at
// once and deleted once control is back in the event loop (the pressed row
// may be in it).
void replace_scrolled(QScrollArea& area, QWidget& fresh);

// Shows or hides the area's scroll bars for their ranges now, where the
// area would on a later turn of the event loop: set while the area is
// hidden, a bar then shows with the area rather than in a show of its own.
void place_scroll_bars(QAbstractScrollArea& area);

}  // namespace design_system
