// The core side of the bridge at run time: the dispatcher, the worker pools
// it feeds, the reply-posting hook and the count of live UI engines.
//
// The exported entries (safecore/bridge/entries.h) act on one Runtime per
// process, process_runtime(), which is made at first use and never
// destroyed: its pool keeps running until the process ends, so no static
// destructor can race a job. Tests make Runtime objects of their own.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "safecore/bridge/call_turns.hpp"
#include "safecore/bridge/dispatch.hpp"
#include "safecore/bridge/entries.h"
#include "safecore/bridge/worker_pool.hpp"

namespace safecore::bridge {

class Runtime {
 public:
  explicit Runtime(const WireTable& table, std::size_t workers = default_worker_count()) noexcept;
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // One call: ends the process for a number without a wire function; makes
  // the worker pool at the first call; decodes the arguments on this thread
  // and ends the process when they are malformed or do not end exactly at
  // the used length; wipes and frees the buffer; queues the job; returns.
  // A call of a number that runs in turn answers after every such call
  // dispatched before it. A call of a number that runs behind goes to the
  // few workers of its own, which stand back for every other thread.
  void dispatch(std::int32_t function, std::int64_t reply_port, std::uint8_t* buffer, std::int32_t buffer_length,
                std::int32_t used_length);

  // The reply-posting hook; the last registration wins. nullptr refuses every reply.
  void set_post_hook(SafecorePostFn post) noexcept;
  // A UI engine asked for the shutdown callback.
  void engine_started() noexcept;
  // A UI engine shut down; after the last one, replies are dropped silently.
  void engine_shut_down() noexcept;
  // The program is ending: the jobs already queued finish, the workers are
  // joined (those still running after shutdown_wait_limit are left), and
  // later calls are dropped without a reply.
  void shut_down();
  static constexpr std::chrono::milliseconds shutdown_wait_limit{15000};

  std::int32_t content_hash() const noexcept { return table_.content_hash; }
  std::size_t worker_count() const noexcept { return workers_; }
  // How many times this runtime made its worker pools: 0 before the first call, then 1.
  std::size_t pools_made() const noexcept { return pools_made_.load(std::memory_order_acquire); }

  // Runs one job and posts its reply (what each worker does).
  void run_job(QueuedJob job);

 private:
  WorkerPool& pool();
  WorkerPool& behind_pool();
  void post_reply(std::int64_t reply_port, SafecoreReplyBlock block);
  bool submit(WorkerPool& workers, std::int32_t function, QueuedJob job);

  const WireTable& table_;
  const std::size_t workers_;
  std::once_flag pool_once_;
  std::unique_ptr<WorkerPool> pool_;
  std::unique_ptr<WorkerPool> behind_pool_;
  CallTurns turns_;
  std::atomic<std::size_t> pools_made_{0};
  std::atomic<SafecorePostFn> post_hook_{nullptr};
  std::atomic<std::int64_t> live_engines_{0};
  std::atomic<bool> shut_down_{false};
};

// The runtime behind the exported entries, over wire_table(). Defined with
// the entries, in the shared library only.
Runtime& process_runtime() noexcept;

// The hook that stands in after the last UI engine has shut down: it
// releases every reply and reports success.
bool drop_reply(std::int64_t reply_port, SafecoreReplyBlock* block);

// The warning written to standard output when a reply could not be posted.
inline constexpr const char* refused_post_warning =
    "[Orbalen] bridge: could not post a reply to the UI (harmless while the UI restarts)";

}  // namespace safecore::bridge
