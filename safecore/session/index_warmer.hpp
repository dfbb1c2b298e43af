// Reads, on a worker of its own, what searches and page lookups need into
// the index of each vault an unlock opened: every item's texts and the host
// index. It goes a thousand items at a time, each part under the sessions
// lock, and calls that wait for that lock go before the next part, so they
// never wait longer than one part and never see half a part. It reads the
// filed logins first, then the rest: the host index is built from the
// logins alone, so a page lookup never waits for notes or cards. Before its
// first part it takes back what the last lock kept of the vault's index
// (sealed under the vault's keys), so after a lock only the items whose
// files changed are read again.
//
// A call that needs a vault's whole index (a deep search, a page lookup, a
// listing with account names) never waits for the warming: while it runs,
// the worker stands aside before its next part, and the call reads from
// the files what is not read yet (the notes and cards too for a deep
// search, the logins alone for a page lookup), as it would with no warming,
// in parts sixteen times the worker's: as fast as one read of them all, and
// the sessions lock is still let go between two of them. What the worker
// read is not read again, nor what the call read when the worker goes on.
// Locking ends the warming and the calls reading meanwhile, which end
// NotUnlocked; closing a vault ends its part of the warming; destroying it
// stops the worker between two parts and joins it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/thread_annotations.hpp"
#include "safecore/core_result.hpp"
#include "safecore/lock/mutex.hpp"

namespace safecore::session {

class CoreState;

// What the last lock kept of the vault's index goes back in, taken by
// whichever comes first (the warming, a call, the security scan): only the
// items whose files changed since are read again.
void adopt_kept_index(CoreState& state, const std::string& vault_id);

// What a call needs of a vault's index: every item's texts (a deep search,
// a listing with account names), or the host index built from them too (a
// page lookup).
enum class IndexNeed { texts, hosts };

// The warming's two rounds over a vault's manifest, and the one pass of a
// call that needs every item's texts.
enum class IndexRound { logins, the_rest, every_item };
struct IndexPart {
  IndexRound round = IndexRound::logins;
  std::size_t from = 0;  // its first manifest position
  std::size_t count = 0;
  bool by_call = false;  // read by a call, not by the worker
};

class IndexWarmer {
 public:
  // Held by a call from its catching up until it is done with the index:
  // meanwhile the worker takes no part and builds no host index, so the
  // call never waits behind work it does not need.
  class CallUse {
   public:
    CallUse() = default;
    explicit CallUse(IndexWarmer& warmer) : warmer_(&warmer) {}
    CallUse(CallUse&& other) noexcept : warmer_(std::exchange(other.warmer_, nullptr)) {}
    CallUse& operator=(CallUse&&) = delete;
    ~CallUse() {
      if (warmer_ != nullptr) warmer_->end_use();
    }

   private:
    IndexWarmer* warmer_ = nullptr;
  };

  IndexWarmer() = default;
  ~IndexWarmer();
  IndexWarmer(const IndexWarmer&) = delete;
  IndexWarmer& operator=(const IndexWarmer&) = delete;

  // Off until switched on: only the process's own state warms its vaults.
  void set_enabled(bool enabled);
  // Starts warming these vaults of `state`, in place of a warming still running.
  void start(CoreState& state, std::vector<std::string> vault_ids);
  // From now on each warming waits, before its first part, until the first
  // rows after its start are shown (at most `longest_wait`), so that
  // the first rows never wait behind a part under the sessions lock. A call
  // that needs the index meanwhile lets it go at once (a program that lists
  // nothing), and a lock or the vaults' closing ends it.
  void wait_for_rows(std::chrono::milliseconds longest_wait);
  // The first rows after the unlock are shown: a waiting worker goes.
  void rows_served();
  // The vault's session was closed: its warming ends, and calls waiting for
  // it read for themselves (and find it closed).
  void forget(std::string_view vault_id);
  // Reads what `need` names and the warming has not read yet of this vault
  // (none: of every vault it warms), the worker standing aside; at once
  // when no warming is under way for it. The caller holds no lock of the
  // state, and keeps the use until it is done with the index. NotUnlocked
  // when a lock ended the warming meanwhile; a part that fails is left to
  // the call's own reading, which says why.
  CoreResult<CallUse> catch_up(CoreState& state, std::optional<std::string_view> vault_id, IndexNeed need);
  // Held by a reader of every item that hands the index the texts it read
  // (the security scan): meanwhile the worker takes no part, as for a call,
  // so that an item is not read twice, and goes on after it with what the
  // reader left.
  CallUse stand_aside();
  // The vaults are being locked: the warming ends before its next part, and
  // every call catching up ends NotUnlocked. The worker is joined at the
  // next start.
  void cancel();
  // Blocks until the worker of the warming last started has ended.
  void wait_until_done();
  // Stops a warming between two parts, joins its worker and starts no other:
  // the program is ending.
  void stop();

  // Tests: parts of this many manifest positions (a call's: sixteen times
  // as many), and `hook` run with each part the worker has taken or a call
  // is about to read, before reading it, so that a test can hold the
  // warming or the call at a known place.
  void set_items_per_part(std::size_t count);
  void set_part_hook(std::function<void(IndexPart)> hook);
  // Tests: whether the worker is waiting for the first listing.
  bool waiting_for_rows();

 private:
  // One vault's warming: parts are taken in manifest order, the logins'
  // round first.
  struct Vault {
    std::string id;
    IndexRound round = IndexRound::logins;  // of the next part
    std::size_t next = 0;                   // the first manifest position of it not taken
    bool all_taken = false;                 // the last round reached the end of the manifest
    bool done = false;                      // all read, or given up
  };
  // Takes parts of one vault until none is left, standing aside while a
  // call reads, then builds the host index.
  CoreResult<void> help(CoreState& state, std::uint64_t generation, const std::string& vault_id,
                        const std::stop_token& stop);
  // A call's own reading of what `need` names of one vault.
  CoreResult<void> read_for_call(CoreState& state, std::uint64_t generation, const std::string& vault_id,
                                 IndexNeed need);
  void await_rows(std::uint64_t generation, std::chrono::milliseconds longest_wait, const std::stop_token& stop);
  // The vault of that warming, none once it was replaced.
  Vault* vault_of(std::uint64_t generation, std::string_view vault_id) REQUIRES(mutex_);
  // The next part of the vault, taken.
  IndexPart take_part(Vault& vault) REQUIRES(mutex_);
  void read_part(CoreState& state, std::uint64_t generation, const std::string& vault_id, IndexPart part);
  void build_host_index(CoreState& state, std::uint64_t generation, const std::string& vault_id);
  void end_use();

  lock::Mutex start_mutex_;  // one start at a time
  lock::Mutex mutex_;
  std::condition_variable done_;
  std::condition_variable progress_;  // a part read, a vault done, a lock
  bool enabled_ GUARDED_BY(mutex_) = false;
  bool running_ GUARDED_BY(mutex_) = false;
  std::size_t items_per_part_ GUARDED_BY(mutex_) = 1024;
  std::function<void(IndexPart)> part_hook_ GUARDED_BY(mutex_);
  std::uint64_t generation_ GUARDED_BY(mutex_) = 0;                        // moves with each start
  std::uint64_t locked_through_ GUARDED_BY(mutex_) = 0;                    // the last warming a lock ended
  std::vector<Vault> vaults_ GUARDED_BY(mutex_);                           // of warming generation_
  int calls_using_ GUARDED_BY(mutex_) = 0;                                 // CallUse held
  std::optional<std::chrono::milliseconds> rows_wait_ GUARDED_BY(mutex_);  // none: the worker starts at once
  bool rows_served_ GUARDED_BY(mutex_) = false;                            // since the last start, or a call came
  bool waiting_for_rows_ GUARDED_BY(mutex_) = false;
  std::condition_variable_any rows_changed_;
  std::stop_source stop_ GUARDED_BY(mutex_);      // the running worker's
  std::jthread worker_ GUARDED_BY(start_mutex_);  // last: stopped and joined before the rest goes
};

}  // namespace safecore::session
