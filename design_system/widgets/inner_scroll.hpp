// A box the design lets scroll inside a page that scrolls (a capped text
// box the user reads a long text in). The layout check accepts its bar;
// every other scroll area inside a scrolling page is a fault.
#pragma once

class QAbstractScrollArea;

namespace design_system {

void mark_scrolls_inside_by_design(QAbstractScrollArea& area);
bool scrolls_inside_by_design(const QAbstractScrollArea& area);

}  // namespace design_system
