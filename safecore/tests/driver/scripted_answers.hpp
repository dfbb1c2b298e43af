// The desktop user's answers, scripted: a thread that takes the requests
// the socket operations park for the user (desktop confirmations and AI
// access requests) through the same registries and decision call the
// desktop program uses, and answers each from the script. Without an answer
// scripted, a request is left waiting, as with nobody at the desktop.
// An approved AI open request gets each need's best candidate, values shown,
// for this unlock when the core vouches for the client and for good when it
// cannot (the only approval the desktop offers such a client); a denied one
// "deny". A look-alike save is approved as "save_new", denied as "cancel".
#pragma once

#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace safecore::test::driver {

class ScriptedAnswers {
 public:
  ScriptedAnswers();
  ~ScriptedAnswers();
  ScriptedAnswers(const ScriptedAnswers&) = delete;
  ScriptedAnswers& operator=(const ScriptedAnswers&) = delete;

  // The answer to the next request; queued answers go before a standing one.
  void answer_next(bool approved);
  // The answer to every request once the queued ones are used up.
  void answer_all(bool approved);
  // No standing answer: requests past the queued answers wait.
  void leave_waiting();
  // One line per request answered so far, oldest first:
  //   "confirm <action> approved|denied: <detail>" or
  //   "ai_request <kind> approved|denied: <what was asked for>"
  // with line breaks of the detail shown as " / ".
  std::vector<std::string> answered();

 private:
  std::optional<bool> take_answer();
  bool answer_confirmation();
  bool answer_ai_request();
  void record(std::string line);

  std::mutex mutex_;
  std::deque<bool> queued_;            // guarded by mutex_
  std::optional<bool> standing_;       // guarded by mutex_
  std::vector<std::string> answered_;  // guarded by mutex_
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace safecore::test::driver
