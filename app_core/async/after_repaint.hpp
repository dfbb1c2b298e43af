// Work that waits for the window's next frame: a change that also redraws
// the window shows its frame first, and the work follows.
#pragma once

#include <functional>

class QObject;

namespace app_core::async {

// Queues `task` on the GUI thread below the priority of a window's repaint
// request, so the repaints already asked for are drawn before it runs (Qt
// posts them at Qt::LowEventPriority; a plain queued call runs before
// them). Dropped when `context`, which lives on the GUI thread, is
// destroyed first.
void run_after_repaint(QObject& context, std::function<void()> task);

}  // namespace app_core::async
