// Reads, on a worker of its own, what searches and page lookups need into
// the index of each vault an unlock opened: every item's texts and the host
// index. It goes a thousand items at a time, each part under the sessions
// lock, and calls that wait for that lock go before the next part, so they
// never wait longer than one part and never see half a part; a
// call that comes before the end reads whatever it needs that is not read
// yet. Locking ends it (the sessions are gone); destroying it stops the
// worker between two parts and joins it.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace safecore::session {

class CoreState;

class IndexWarmer {
 public:
  IndexWarmer() = default;
  ~IndexWarmer();
  IndexWarmer(const IndexWarmer&) = delete;
  IndexWarmer& operator=(const IndexWarmer&) = delete;

  // Off until switched on: only the process's own state warms its vaults.
  void set_enabled(bool enabled);
  // Starts warming these vaults of `state`, in place of a warming still running.
  void start(CoreState& state, std::vector<std::string> vault_ids);
  // Blocks until the warming last started has ended.
  void wait_until_done();
  // Stops a warming between two parts, joins its worker and starts no other:
  // the program is ending.
  void stop();

 private:
  std::mutex start_mutex_;  // one start at a time
  std::mutex mutex_;
  std::condition_variable done_;
  bool enabled_ = false;
  bool running_ = false;
  std::jthread worker_;  // last: stopped and joined before the rest goes
};

}  // namespace safecore::session
