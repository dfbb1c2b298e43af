// Collects the lines written through base's log while it lives. The log
// sink is a plain function, so the lines live in one place shared by every
// capture; only one may be alive at a time.
#pragma once

#include <algorithm>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/log.hpp"

namespace base::testing {

class LogCapture {
 public:
  LogCapture() {
    clear();
    set_log_sink(&append);
  }
  ~LogCapture() { set_log_sink(nullptr); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> lines() const {
    std::lock_guard lock(store().mutex);
    return store().lines;
  }
  bool contains(std::string_view line) const {
    auto all = lines();
    return std::find(all.begin(), all.end(), line) != all.end();
  }
  void clear() {
    std::lock_guard lock(store().mutex);
    store().lines.clear();
  }

 private:
  struct Store {
    std::mutex mutex;
    std::vector<std::string> lines;
  };
  static Store& store() {
    static Store instance;
    return instance;
  }
  static void append(std::string_view line) {
    std::lock_guard lock(store().mutex);
    store().lines.emplace_back(line);
  }
};

}  // namespace base::testing
