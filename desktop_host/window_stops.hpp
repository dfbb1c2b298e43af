// The longest waits of the window's thread, for a run from outside to read
// (the desktop benchmark): with ORBALEN_LOG_WINDOW_STOPS set, a thread of its
// own posts a probe to the window's thread every two milliseconds, one at a
// time, and each probe that waited at least `logged_from` is said in the log
// with its wait. A probe waits as long as a click, a key or a frame would.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include <QObject>

#include "base/time.hpp"

namespace desktop_host {

class WindowStopLog {
 public:
  // One when the variable is set and not empty, else none.
  static std::unique_ptr<WindowStopLog> from_environment(const base::Clock& clock);

  WindowStopLog(const base::Clock& clock, std::chrono::milliseconds logged_from);
  ~WindowStopLog();
  WindowStopLog(const WindowStopLog&) = delete;
  WindowStopLog& operator=(const WindowStopLog&) = delete;

 private:
  void probe(const std::stop_token& stop);
  void answer(std::chrono::nanoseconds sent);

  const base::Clock& clock_;
  const std::chrono::milliseconds logged_from_;
  QObject receiver_;  // of the window's thread; its posted probes go with it
  std::mutex mutex_;
  std::condition_variable_any answered_changed_;
  bool answered_ = true;
  std::jthread thread_;  // last: it ends before the rest goes
};

}  // namespace desktop_host
