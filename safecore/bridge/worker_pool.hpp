// The bridge's worker pool: up to a fixed number of threads taking jobs from
// one unbounded first-in first-out queue. Queueing never blocks. Threads
// start when jobs find no idle one and end after a while without work, all
// but one, so an idle program keeps no pool beyond a single sleeping thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "safecore/bridge/dispatch.hpp"
#include "safecore/lock/mutex.hpp"

namespace safecore::bridge {

// A decoded call with the port its reply goes to.
struct QueuedJob {
  std::int64_t reply_port = 0;
  std::unique_ptr<Job> job;
  std::optional<std::uint64_t> turn;  // a call that answers in the order asked
};

// max(4, the logical processors this process may run on): long calls
// (sync, network, approvals) must not starve quick ones such as locking.
// The processors of its affinity mask, not all the machine has: on two of
// fifteen, fifteen workers ran the window's background calls side by side,
// each allocating beside the window's thread.
std::size_t default_worker_count() noexcept;

// How long a thread beyond the first waits for work before it ends.
inline constexpr std::chrono::seconds default_worker_idle_limit{10};

// The workers of the calls that run behind the user's back: two, so that
// the security scan and the reading of every item's facts go side by
// side, as they did on the pool, each on one thread of its own.
std::size_t behind_worker_count() noexcept;

class WorkerPool {
 public:
  using RunJob = std::function<void(QueuedJob)>;
  // Run first on each thread the pool starts.
  using ThreadStart = std::function<void()>;

  // At most `workers` threads (at least one), each running run_job on one
  // job at a time; none start before the first job.
  WorkerPool(std::size_t workers, RunJob run_job, std::chrono::milliseconds idle_limit = default_worker_idle_limit,
             ThreadStart thread_start = nullptr);
  // Lets the queued jobs finish, then joins the workers. The process's own
  // pool is never destroyed; test pools are.
  ~WorkerPool();
  // The same, while the pool stays: later jobs are refused. Idempotent.
  // With a limit, workers still running after it are left running (detached)
  // and their number is returned; 0 when every worker was joined.
  std::size_t stop(std::optional<std::chrono::milliseconds> limit = std::nullopt);
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Appends a job, starting a thread when none is idle and the limit allows;
  // false once the pool is stopping.
  bool submit(QueuedJob job);

  // The most threads it runs at once.
  std::size_t size() const noexcept { return limit_; }
  // The threads running now.
  std::size_t live() const;

 private:
  // Each idle worker sleeps on a condition of its own, which only the job
  // handed to it signals. On one condition shared by all, a signal waited
  // until the worker signalled before had run and left it: on two busy
  // cores the window's thread, asking a call, waited 10 ms for a worker.
  struct Worker {
    std::thread thread;
    std::condition_variable wake;
    bool woken = false;  // handed a job, or told of the stop, since it went idle
    bool finished = false;
    int replacing = 0;  // the threads in this place before it, each on the main arena
  };
  void work(std::list<Worker>::iterator self);
  // True when the calling worker allocates from the main arena and a new
  // thread was started in its place; the caller then ends.
  bool replaced_off_main_heap(std::list<Worker>::iterator self);
  // Takes the workers that have ended out of the list, for joining.
  std::vector<std::thread> take_finished() REQUIRES(mutex_);

  RunJob run_job_;
  ThreadStart thread_start_;
  const std::size_t limit_;
  const std::chrono::milliseconds idle_limit_;
  // Waits, idle, until handed a job or told of the stop; false when the
  // idle limit passed first.
  bool wait_idle(std::list<Worker>::iterator self, lock::MutexLock& lock) REQUIRES(mutex_);
  // Wakes the worker that went idle last, if any; true when one was woken.
  bool wake_one() REQUIRES(mutex_);

  mutable lock::Mutex mutex_;
  std::condition_variable ended_;  // a worker left while stopping
  std::deque<QueuedJob> queue_ GUARDED_BY(mutex_);
  bool stopping_ GUARDED_BY(mutex_) = false;
  std::size_t live_ GUARDED_BY(mutex_) = 0;
  std::list<Worker> workers_ GUARDED_BY(mutex_);
  std::vector<std::list<Worker>::iterator> idle_ GUARDED_BY(mutex_);
};

}  // namespace safecore::bridge
