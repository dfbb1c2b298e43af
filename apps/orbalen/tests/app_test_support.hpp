// Shared set-up of the UI bridge tests: an application object for the
// event loop, and the test core library loaded as the host loads the core.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace apps::orbalen::bridge::testing {

// Creates the process's application object once (never destroyed): the
// QApplication below, which the core suites and the window suites after
// them in one process can all use.
void ensure_application();

// A QApplication on the offscreen platform, once.
void ensure_widget_application();

// Loads the test core library by path, as the desktop host loads the core
// (never unloaded); false when it cannot be loaded.
bool load_test_core();

// Runs the event loop until `done` holds or the timeout passes.
bool process_events_until(const std::function<bool()>& done,
                          std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Runs the event loop until a core call has answered, whatever the answer,
// for at most a minute.
template <class Future>
void wait_core(Future future) {
  auto done = std::make_shared<bool>(false);
  future.then(nullptr, [done](typename Future::Result) { *done = true; });
  process_events_until([&] { return *done; }, std::chrono::seconds(60));
}

}  // namespace apps::orbalen::bridge::testing
