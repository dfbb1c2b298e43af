// An application object for the tests that need the GUI thread's event
// loop, and a way to run that loop until something happened.
#pragma once

#include <chrono>
#include <functional>

namespace app_core::testing {

// Creates the process's QCoreApplication once (never destroyed).
void ensure_application();

// Runs the event loop until `done` holds or the timeout passes.
bool process_events_until(const std::function<bool()>& done,
                          std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace app_core::testing
