// The GUI thread: the thread of the process's QCoreApplication. Futures
// complete there and state changes are made there, whichever thread starts
// them.
#pragma once

#include <functional>

class QObject;

namespace app_core::async {

// True on the application's thread, and when no application exists yet
// (then there is no event loop to hand work to, and the caller's thread is
// the only one that runs UI code).
bool on_gui_thread() noexcept;

// Runs `task` now when called on the GUI thread, else queues it to the GUI
// thread's event loop. With a `context` (which lives on the GUI thread) a
// queued task is dropped when the context is destroyed before it runs.
void run_on_gui_thread(std::function<void()> task, QObject* context = nullptr);

}  // namespace app_core::async
