#pragma once

class QLayout;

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

}  // namespace design_system
