// The confirmations that pipe requests wait for: an operation that needs the
// desktop user's approval registers its request and blocks its own thread;
// the UI polls the requests, watches whether each still waits and answers.
// One mutex and one condition variable; waits are bounded to half a second,
// so a missed wake-up costs at most that and the 120 s deadline (read on the
// injected clock) is kept within it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/time.hpp"
#include "safecore/lock/mutex.hpp"

namespace safecore::cli_confirm {

// A registered request as the UI sees it.
struct PendingConfirm {
  std::uint64_t id = 0;
  std::string action;   // "create", "edit", "delete", "update", "fill", "read"
  std::string detail;   // format_summary's text
  bool notice = false;  // shown once for the user to read; nobody waits for an answer
};

struct ConfirmAnswer {
  bool approved = false;
  bool remember = false;  // never set without approved

  friend bool operator==(const ConfirmAnswer&, const ConfirmAnswer&) = default;
};

inline constexpr std::chrono::seconds confirm_timeout{120};
inline constexpr std::chrono::milliseconds longest_wait{500};
inline constexpr std::string_view registry_poisoned_error = "confirm registry poisoned";

class ConfirmRegistry {
 public:
  explicit ConfirmRegistry(const base::Clock& clock) noexcept : clock_(clock) {}
  ConfirmRegistry(const ConfirmRegistry&) = delete;
  ConfirmRegistry& operator=(const ConfirmRegistry&) = delete;

  // Registers the request and blocks until it is answered or times out;
  // the error is the time-out text, in the language of the running request
  // when it named one, or the poisoned registry's.
  std::expected<ConfirmAnswer, std::string> request_confirmation(std::string_view action, std::string_view detail);

  // A notice for the window, handed to the UI by poll like a request but
  // waited for by nobody; resolving it does nothing. It raises the user's
  // attention, so the window shows it at once.
  void post_notice(std::string_view action, std::string_view detail);

  // The oldest request not yet handed to the UI, removed; none behind a poisoned lock.
  std::optional<PendingConfirm> poll();
  // Whether the request's thread still waits; false behind a poisoned lock.
  bool waiting(std::uint64_t id);
  // The registered text of a request that still waits, shown or not: what
  // the UI names the requester by, whatever a link or a browser claims.
  std::optional<PendingConfirm> waiting_request(std::uint64_t id);
  // Stores the answer when the id waits, ignores it otherwise; wakes every waiter.
  void resolve(std::uint64_t id, bool approved, bool remember);

  std::size_t pending_count();
  // How many times a waiting request has read the clock against its
  // deadline: a test that moved the clock waits for two more reads, the
  // second of which saw the move, instead of sleeping.
  std::uint64_t deadline_checks();
  // Marks the registry as left broken by a failed holder (tests).
  void poison_for_testing() {
    lock::MutexLock lock(mutex_);
    poisoned_ = true;
  }

 private:
  struct Answer {
    std::uint64_t id = 0;
    ConfirmAnswer answer;
  };

  std::optional<ConfirmAnswer> take_answer(std::uint64_t id) REQUIRES(mutex_);
  void forget(std::uint64_t id) REQUIRES(mutex_);

  const base::Clock& clock_;
  lock::Mutex mutex_;
  std::condition_variable changed_;
  bool poisoned_ GUARDED_BY(mutex_) = false;
  std::deque<PendingConfirm> pending_ GUARDED_BY(mutex_);
  std::vector<PendingConfirm> shown_ GUARDED_BY(mutex_);  // polled, still waiting
  std::vector<Answer> answers_ GUARDED_BY(mutex_);
  std::vector<std::uint64_t> waiting_ GUARDED_BY(mutex_);
  std::uint64_t next_id_ GUARDED_BY(mutex_) = 1;
  std::uint64_t deadline_checks_ GUARDED_BY(mutex_) = 0;
};

// The socket connection the request running on this thread came over, for
// its lifetime: a wait for the user ends once its client has closed it (an
// answer given after the client died must not act). None in process.
class WaitingConnection {
 public:
  explicit WaitingConnection(int fd) noexcept;
  ~WaitingConnection();
  WaitingConnection(const WaitingConnection&) = delete;
  WaitingConnection& operator=(const WaitingConnection&) = delete;

 private:
  int previous_;
};

// Whether the running request's client has closed its connection (both
// ways: a client that only stopped sending still reads the answer).
bool waiting_connection_closed() noexcept;

// The registry of this process, on the core state's clock.
ConfirmRegistry& confirm_registry() noexcept;

// request_confirmation on the registry of this process.
std::expected<ConfirmAnswer, std::string> request_confirmation(std::string_view action, std::string_view detail);

}  // namespace safecore::cli_confirm
