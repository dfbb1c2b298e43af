#include "safecore/bridge/runtime.hpp"

#include <unistd.h>

#include <fmt/format.h>

#include <cstring>
#include <string>

#include "base/cores.hpp"
#include "safecore/bridge/blocks.hpp"
#include "safecore/fatal.hpp"

namespace safecore::bridge {

namespace {

// A reply writer starts with room for most replies and grows as needed.
constexpr std::int32_t initial_reply_length = 64;

void write_stdout_line(std::string_view text) noexcept {
  std::string line(text);
  line.push_back('\n');
  [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, line.data(), line.size());
}

}  // namespace

bool drop_reply(std::int64_t /*reply_port*/, SafecoreReplyBlock* block) {
  if (block && block->release) block->release(nullptr, block->owner);
  return true;
}

Runtime::Runtime(const WireTable& table, std::size_t workers) noexcept : table_(table), workers_(workers) {}

// The pools go first: their workers use the rest of the runtime until they are joined.
Runtime::~Runtime() {
  behind_pool_.reset();
  pool_.reset();
}

WorkerPool& Runtime::pool() {
  std::call_once(pool_once_, [this] {
    auto run = [this](QueuedJob job) { run_job(std::move(job)); };
    // The window's thread waits for none of them: its frames come first.
    pool_ = std::make_unique<WorkerPool>(workers_, run, default_worker_idle_limit,
                                         [] { base::stand_behind_main_thread(); });
    // Threads made for these calls alone: a thread cannot take its priority
    // back, and threads it starts take it too.
    behind_pool_ = std::make_unique<WorkerPool>(behind_worker_count(), run, default_worker_idle_limit,
                                                [] { base::stand_back_this_thread(); });
    pools_made_.fetch_add(1, std::memory_order_release);
  });
  return *pool_;
}

WorkerPool& Runtime::behind_pool() {
  (void)pool();
  return *behind_pool_;
}

void Runtime::dispatch(std::int32_t function, std::int64_t reply_port, std::uint8_t* buffer, std::int32_t buffer_length,
                       std::int32_t used_length) {
  const WireFunction wire_function = table_.find(function);
  if (!wire_function) fatal_error("internal error: entered unreachable code");
  WorkerPool& workers = table_.runs_behind(function) ? behind_pool() : pool();
  if (buffer_length < 0) fatal_error(fmt::format("bridge: negative buffer length {}", buffer_length));
  if (buffer == nullptr && buffer_length > 0) fatal_error("bridge: argument buffer without an address");

  Reader arguments({buffer, static_cast<std::size_t>(buffer_length)}, OnMalformed::Fatal);
  std::unique_ptr<Job> job = wire_function(arguments);
  if (static_cast<std::int64_t>(arguments.position()) != static_cast<std::int64_t>(used_length)) {
    fatal_error(fmt::format("assertion `left == right` failed: arguments of function {} end at {}, used length {}",
                            function, arguments.position(), used_length));
  }
  free_buffer(buffer, buffer_length);
  if (!job) fatal_error(fmt::format("bridge: function {} made no job", function));
  if (!submit(workers, function, QueuedJob{reply_port, std::move(job), std::nullopt})) {
    // A call that comes while the program ends has no one left to answer.
    if (shut_down_.load(std::memory_order_acquire)) return;
    fatal_error("bridge: failed to send the job into the worker pool's queue");
  }
}

bool Runtime::submit(WorkerPool& workers, std::int32_t function, QueuedJob job) {
  if (!table_.runs_in_turn(function)) return workers.submit(std::move(job));
  return turns_.queue_in_turn([&](std::uint64_t turn) {
    job.turn = turn;
    return workers.submit(std::move(job));
  });
}

void Runtime::shut_down() {
  shut_down_.store(true, std::memory_order_release);
  // A call waiting for an answer no one is left to give must not hold the
  // program's end for long.
  const std::size_t running = pool().stop(shutdown_wait_limit) + behind_pool().stop(shutdown_wait_limit);
  if (running > 0) write_stdout_line("[Orbalen] bridge: calls still running at exit: " + std::to_string(running));
}

void Runtime::run_job(QueuedJob queued) {
  // The turn passes once the reply is posted, so that the replies come in turn too.
  if (queued.turn) turns_.wait_for(*queued.turn);
  Writer reply(allocate_buffer(initial_reply_length), initial_reply_length, &resize_buffer, OnMalformed::Fatal);
  queued.job->run(reply);
  const FinishedBuffer message = reply.finish();
  if (message.used_length == 0) fatal_error("bridge: a job wrote an empty reply");
  post_reply(queued.reply_port, make_reply_block(message));
  queued.job.reset();
  if (queued.turn) turns_.pass(*queued.turn);
}

void Runtime::post_reply(std::int64_t reply_port, SafecoreReplyBlock block) {
  const SafecorePostFn post = post_hook_.load(std::memory_order_acquire);
  if (post && post(reply_port, &block)) return;
  block.release(nullptr, block.owner);
  write_stdout_line(refused_post_warning);
}

void Runtime::set_post_hook(SafecorePostFn post) noexcept { post_hook_.store(post, std::memory_order_release); }

void Runtime::engine_started() noexcept { live_engines_.fetch_add(1, std::memory_order_acq_rel); }

void Runtime::engine_shut_down() noexcept {
  std::int64_t live = live_engines_.load(std::memory_order_acquire);
  while (live > 0 && !live_engines_.compare_exchange_weak(live, live - 1, std::memory_order_acq_rel)) {
  }
  if (live == 1) post_hook_.store(&drop_reply, std::memory_order_release);
}

}  // namespace safecore::bridge
