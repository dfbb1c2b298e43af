// An application object for the tests that need the GUI thread's event
// loop, and a way to run that loop until something happened.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

#include "app_core/async/future.hpp"

namespace app_core::testing {

// Creates the process's application object once (never destroyed): a
// QApplication (offscreen unless the environment picks a platform) in a
// test program built with widgets, else a QCoreApplication.
void ensure_application();

// Runs the event loop until `done` holds or the timeout passes.
bool process_events_until(const std::function<bool()>& done,
                          std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Handles every event already posted or due (deferred deletions included),
// and those that handling them posts, until none is left; false when the
// loop kept finding new ones for the whole timeout.
bool process_pending_events(std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Runs the event loop until the future completes; none when it did not in time.
template <class T, class E>
std::optional<std::expected<T, E>> wait_for(async::Future<T, E> future,
                                            std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  auto slot = std::make_shared<std::optional<std::expected<T, E>>>();
  future.then(nullptr, [slot](std::expected<T, E> result) { slot->emplace(std::move(result)); });
  process_events_until([&] { return slot->has_value(); }, timeout);
  return std::move(*slot);
}

}  // namespace app_core::testing
