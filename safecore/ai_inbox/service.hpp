// The AI inbox of one core state: it stores the writes that AI clients ask
// for while the vault is locked, runs the inbox after each unlock on a
// thread of its own (so that no queued write holds up the unlock), and
// keeps the report of those runs in memory until the desktop UI takes it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "safecore/ai_inbox/inbox.hpp"
#include "safecore/ai_inbox/run.hpp"
#include "safecore/ai_inbox/vouch.hpp"
#include "safecore/lock/mutex.hpp"
#include "safecore/socket_requests/operations.hpp"

namespace safecore::ai_inbox {

class InboxService final : public socket_requests::AiInbox {
 public:
  InboxService(session::CoreState& state, StoredDispatch dispatch);
  ~InboxService() override;
  InboxService(const InboxService&) = delete;
  InboxService& operator=(const InboxService&) = delete;

  std::expected<std::size_t, std::string> entry_count() override;
  std::expected<std::string, std::string> seal_and_store(std::string_view request_text,
                                                         std::optional<std::string_view> verified_peer) override;

  // The key that tags the callers this process verified.
  const VouchKey& vouch() const noexcept { return vouch_; }

  // One run on the calling thread; its entries join the report.
  void run_now();
  // A run on the service's thread, after the caller has gone on. A thread
  // opening the vaults for an AI grant hands that on to the run.
  void start_run();
  // The report entries since the last take, oldest first, once. A run
  // started before is waited for, at most `wait`.
  std::vector<ReportEntry> take_report(std::chrono::milliseconds wait = std::chrono::seconds(30));
  // A key change removed `count` entries unread.
  void note_dropped(std::size_t count);

 private:
  void serve_runs();

  session::CoreState& state_;
  StoredDispatch dispatch_;
  VouchKey vouch_;
  InboxReport report_;

  lock::Mutex runs_mutex_;
  std::condition_variable runs_changed_;
  std::uint64_t runs_asked_ GUARDED_BY(runs_mutex_) = 0;
  std::uint64_t runs_finished_ GUARDED_BY(runs_mutex_) = 0;
  bool next_run_for_grant_ GUARDED_BY(runs_mutex_) = false;
  bool stopping_ GUARDED_BY(runs_mutex_) = false;
  std::thread runner_;
};

// Deletes the parked copy of a settled save in the data directory's inbox.
void drop_parked_entry(std::string_view entry_id);

}  // namespace safecore::ai_inbox
