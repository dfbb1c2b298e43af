// Shared set-up of the UI bridge tests: an application object for the
// event loop, and the test core library loaded as the host loads the core.
#pragma once

#include <chrono>
#include <functional>

namespace apps::orbalen::bridge::testing {

// Creates the process's QCoreApplication once (never destroyed).
void ensure_application();

// The same for the widget tests: a QApplication on the offscreen platform.
void ensure_widget_application();

// Loads the test core library by path, as the desktop host loads the core
// (never unloaded); false when it cannot be loaded.
bool load_test_core();

// Runs the event loop until `done` holds or the timeout passes.
bool process_events_until(const std::function<bool()>& done,
                          std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace apps::orbalen::bridge::testing
