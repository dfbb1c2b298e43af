/*
 * Blocks a requesting thread until its confirmation is answered, its client hangs up or the
 * deadline passes. A request enters pending_ and waiting_ together; poll moves it from pending_ to
 * shown_, resolve stores an answer for an id still in waiting_, and the requesting thread takes
 * that answer and clears the id everywhere. All of this state is guarded by one mutex, which the
 * waiting thread gives up only while it sleeps. Once poisoned_ is set, requests fail and lookups
 * find nothing.
 */
#include "safecore/cli_confirm/registry.hpp"

#include <poll.h>

#include <algorithm>
#include <exception>
#include <utility>

#include "safecore/attention/user_attention.hpp"
#include "safecore/l10n/desktop_texts.hpp"
#include "safecore/l10n/request_language.hpp"
#include "safecore/session/state.hpp"

namespace safecore::cli_confirm {

namespace {

thread_local int waiting_connection = -1;

}  // namespace

// Keeps the value it replaces, so a nested scope on the same thread gives the outer connection
// back when it ends.
WaitingConnection::WaitingConnection(int fd) noexcept : previous_(std::exchange(waiting_connection, fd)) {}

WaitingConnection::~WaitingConnection() { waiting_connection = previous_; }

bool waiting_connection_closed() noexcept {
  if (waiting_connection < 0) return false;
  pollfd watched{waiting_connection, 0, 0};  // a hang-up is reported whatever is asked for
  // The zero timeout keeps this from blocking, which matters because the caller holds the
  // registry's mutex. A descriptor that is no longer open (POLLNVAL) counts as closed; a failed
  // poll counts as still connected.
  return ::poll(&watched, 1, 0) == 1 && (watched.revents & (POLLHUP | POLLNVAL)) != 0;
}

std::expected<ConfirmAnswer, std::string> ConfirmRegistry::request_confirmation(std::string_view action,
                                                                                std::string_view detail) {
  lock::MutexLock lock(mutex_);
  if (poisoned_) return std::unexpected(std::string(registry_poisoned_error));
  const std::uint64_t id = next_id_++;
  // If the second push throws, pending_ holds a request that no thread waits for, so the registry
  // is marked broken before the exception leaves.
  try {
    pending_.push_back(PendingConfirm{id, std::string(action), std::string(detail), false});
    waiting_.push_back(id);
  } catch (const std::exception&) {
    poisoned_ = true;
    throw;
  }
  changed_.notify_all();
  attention::user_attention().raise();
  const base::BootTime deadline = clock_.boot_now() + confirm_timeout;
  for (;;) {
    if (poisoned_) return std::unexpected(std::string(registry_poisoned_error));
    // Checked before an answer is taken: the card of a client that has gone
    // closes, and an answer that came too late does nothing.
    if (waiting_connection_closed()) {
      std::erase_if(answers_, [id](const Answer& a) { return a.id == id; });
      forget(id);
      return std::unexpected(std::string(l10n::requester_texts().confirm_timed_out()));
    }
    // Looked for before the deadline, so an answer already stored when time runs out still counts.
    if (auto answer = take_answer(id)) return *answer;
    const base::BootTime now = clock_.boot_now();
    ++deadline_checks_;
    if (now >= deadline) {
      forget(id);
      return std::unexpected(std::string(l10n::requester_texts().confirm_timed_out()));
    }
    // The cast drops fractions of a millisecond, and the added one keeps the last wait from being
    // zero and spinning: 0.4 ms left waits 1 ms, 200 ms left waits 201, 120 s left waits the 500
    // ms cap.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline.since_boot - now.since_boot);
    changed_.wait_for(lock.native(),
                      std::min<std::chrono::milliseconds>(left + std::chrono::milliseconds(1), longest_wait));
  }
}

std::optional<ConfirmAnswer> ConfirmRegistry::take_answer(std::uint64_t id) {
  auto found = std::find_if(answers_.begin(), answers_.end(), [id](const Answer& a) { return a.id == id; });
  if (found == answers_.end()) return std::nullopt;
  const ConfirmAnswer answer = found->answer;
  answers_.erase(found);
  forget(id);
  return answer;
}

// Leaves answers_ alone; an id missing from a list is simply skipped there.
void ConfirmRegistry::forget(std::uint64_t id) {
  std::erase_if(pending_, [id](const PendingConfirm& p) { return p.id == id; });
  std::erase_if(shown_, [id](const PendingConfirm& p) { return p.id == id; });
  std::erase(waiting_, id);
}

void ConfirmRegistry::post_notice(std::string_view action, std::string_view detail) {
  lock::MutexLock lock(mutex_);
  if (poisoned_) return;
  // The id comes from the same counter but never enters waiting_, which is why resolve ignores it.
  pending_.push_back(PendingConfirm{next_id_++, std::string(action), std::string(detail), true});
  // Shown when posted, not when the next request happens to wake the window.
  attention::user_attention().raise();
}

std::optional<PendingConfirm> ConfirmRegistry::poll() {
  lock::MutexLock lock(mutex_);
  if (poisoned_ || pending_.empty()) return std::nullopt;
  PendingConfirm oldest = std::move(pending_.front());
  pending_.pop_front();
  if (oldest.notice) return oldest;
  try {
    // Copied, since the caller gets the request too. It has already left pending_, so a failed
    // copy would leave it waiting but in neither list.
    shown_.push_back(oldest);
  } catch (const std::exception&) {
    poisoned_ = true;
    throw;
  }
  return oldest;
}

std::uint64_t ConfirmRegistry::deadline_checks() {
  lock::MutexLock lock(mutex_);
  return deadline_checks_;
}

bool ConfirmRegistry::waiting(std::uint64_t id) {
  lock::MutexLock lock(mutex_);
  return !poisoned_ && std::find(waiting_.begin(), waiting_.end(), id) != waiting_.end();
}

std::optional<PendingConfirm> ConfirmRegistry::waiting_request(std::uint64_t id) {
  lock::MutexLock lock(mutex_);
  if (poisoned_) return std::nullopt;
  for (const PendingConfirm& request : shown_)
    if (request.id == id) return request;
  for (const PendingConfirm& request : pending_)
    if (request.id == id) return request;
  return std::nullopt;
}

void ConfirmRegistry::resolve(std::uint64_t id, bool approved, bool remember) {
  {
    lock::MutexLock lock(mutex_);
    if (!poisoned_ && std::find(waiting_.begin(), waiting_.end(), id) != waiting_.end())
      answers_.push_back(Answer{id, ConfirmAnswer{approved, approved && remember}});
  }
  // Waiters share one condition, so all are woken and each looks for its own id.
  changed_.notify_all();
}

// Counts what poll has not yet taken, notices included, even when poisoned.
std::size_t ConfirmRegistry::pending_count() {
  lock::MutexLock lock(mutex_);
  return pending_.size();
}

ConfirmRegistry& confirm_registry() noexcept {
  // Never deleted, so a thread still waiting at process exit does not meet a destroyed mutex.
  static ConfirmRegistry* const registry = new ConfirmRegistry(session::core_state().clock());
  return *registry;
}

std::expected<ConfirmAnswer, std::string> request_confirmation(std::string_view action, std::string_view detail) {
  return confirm_registry().request_confirmation(action, detail);
}

}  // namespace safecore::cli_confirm
