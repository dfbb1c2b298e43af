// Runs the upkeep an unlock leaves for later (signature repair, manifest
// check, project migration) on a worker of its own, once the first rows are
// on screen (CoreState::first_rows_shown), or a while when no one lists (an
// unlock for an AI grant). Off,
// the unlock keeps its vaults up itself before their sessions exist. A lock
// or the next unlock cancels a run: it stops at the next file it checks and
// is joined; destroying it does the same.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

namespace safecore::session {

class BackgroundUpkeep {
 public:
  // Given the stop token of its run; checks it between its files.
  using Work = std::function<void(const std::stop_token&)>;

  BackgroundUpkeep() = default;
  ~BackgroundUpkeep();
  BackgroundUpkeep(const BackgroundUpkeep&) = delete;
  BackgroundUpkeep& operator=(const BackgroundUpkeep&) = delete;

  // Off until switched on: only the process's own state keeps up later.
  void set_enabled(bool enabled);
  bool enabled() const;
  // How long a run waits for the first listing before it starts anyway.
  void set_longest_wait(std::chrono::milliseconds wait);

  // Cancels the run before, then starts `work` once the rows are served.
  void start(Work work);
  // The first rows after the unlock are shown: a waiting run goes.
  void rows_served();
  // Stops a run (waiting, or at its next file) and joins it.
  void cancel();
  // Blocks until the run last started has ended.
  void wait_until_done();
  // Whether a run waits for the rows or is at work.
  bool running() const;
  // Whether a cancel waits for a run to reach its next file.
  bool cancelling() const noexcept { return cancelling_.load(); }
  // The program is ending: cancels and starts no more.
  void stop();

 private:
  std::mutex start_mutex_;  // one start or cancel at a time
  mutable std::mutex mutex_;
  std::condition_variable_any changed_;
  bool enabled_ = false;
  bool running_ = false;
  bool rows_served_ = false;
  std::chrono::milliseconds longest_wait_{std::chrono::seconds(3)};
  std::atomic<bool> cancelling_{false};
  std::jthread worker_;  // last: stopped and joined before the rest goes
};

}  // namespace safecore::session
