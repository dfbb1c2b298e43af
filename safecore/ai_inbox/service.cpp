/*
 * Runs are counted, not queued: start_run raises the asked count, one worker thread started on
 * first need serves it, and take_report waits until the finished count reaches the number it read.
 * The counters and flags change under one mutex, which is let go while a run works, so further
 * runs can be asked for meanwhile.
 */
#include "safecore/ai_inbox/service.hpp"

#include <optional>
#include <utility>

#include "safecore/data_dir.hpp"
#include "safecore/session/caller.hpp"
#include "safecore/session/state.hpp"

namespace safecore::ai_inbox {

namespace {

std::expected<std::filesystem::path, std::string> data_dir_inbox() {
  auto data = data_dir();
  if (!data) return std::unexpected(data.error().display());
  return ai_inbox_folder(*data);
}

}  // namespace

InboxService::InboxService(session::CoreState& state, StoredDispatch dispatch)
    : state_(state), dispatch_(std::move(dispatch)) {}

InboxService::~InboxService() {
  {
    // The flag is set under the mutex so that the worker cannot miss it between testing its
    // condition and going to sleep. A run in progress is finished before the join returns.
    lock::MutexLock hold(runs_mutex_);
    stopping_ = true;
  }
  runs_changed_.notify_all();
  if (runner_.joinable()) runner_.join();
}

std::expected<std::size_t, std::string> InboxService::entry_count() {
  auto inbox = data_dir_inbox();
  if (!inbox) return std::unexpected(std::move(inbox.error()));
  return list_sealed(*inbox).size();
}

std::expected<std::string, std::string> InboxService::seal_and_store(std::string_view request_text,
                                                                     std::optional<std::string_view> verified_peer) {
  auto inbox = data_dir_inbox();
  if (!inbox) return std::unexpected("inbox_unavailable: " + inbox.error());
  return store_queued_request(*inbox, request_text, verified_peer, vouch_, state_.clock().unix_ms());
}

void InboxService::run_now() { report_.add(process_inbox(RunServices{state_, vouch_, dispatch_})); }

void InboxService::start_run() {
  lock::MutexLock hold(runs_mutex_);
  if (stopping_) return;
  ++runs_asked_;
  next_run_for_grant_ = next_run_for_grant_ || session::acting_for_grant();
  if (!runner_.joinable()) runner_ = std::thread([this] { serve_runs(); });
  runs_changed_.notify_all();
}

void InboxService::serve_runs() {
  lock::MutexLock hold(runs_mutex_);
  for (;;) {
    runs_changed_.wait(hold.native(),
                       [this]() REQUIRES(runs_mutex_) { return stopping_ || runs_asked_ > runs_finished_; });
    if (stopping_) return;
    // Read before the run starts: with 3 asked and 1 finished, one run settles both open asks. An
    // ask that comes in during that run makes it 4 against 3, so another run follows.
    const std::uint64_t covered = runs_asked_;
    const bool for_grant = std::exchange(next_run_for_grant_, false);
    hold.unlock();
    {
      std::optional<session::ActingForGrant> acting;
      if (for_grant) acting.emplace();
      run_now();
    }
    hold.lock();
    runs_finished_ = covered;
    runs_changed_.notify_all();
  }
}

std::vector<ReportEntry> InboxService::take_report(std::chrono::milliseconds wait) {
  {
    // The lock ends with this block, before the report is taken. After a timeout the caller gets
    // what is there, and later entries stay for the next take.
    lock::MutexLock hold(runs_mutex_);
    const std::uint64_t asked = runs_asked_;
    runs_changed_.wait_for(hold.native(), wait,
                           [&]() REQUIRES(runs_mutex_) { return stopping_ || runs_finished_ >= asked; });
  }
  return report_.take();
}

void InboxService::note_dropped(std::size_t count) {
  if (count == 0) return;
  report_.add({dropped_by_key_change(count, state_.clock().unix_ms())});
}

void drop_parked_entry(std::string_view entry_id) {
  if (auto inbox = data_dir_inbox()) remove_decide_entry(*inbox, entry_id);
}

}  // namespace safecore::ai_inbox
