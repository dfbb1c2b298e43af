// Round trip of one bridge call: `ping` encoded into a core buffer, through
// the dispatcher and the worker pool, its reply posted to a one-shot port
// and read by the calling thread; beside it, a bare hand-off to a std::thread
// and back through a condition variable, the floor any queue-and-reply
// design pays. Each reports the median and the 99th percentile of 100,000
// round trips.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "safecore/bridge/blocks.hpp"
#include "safecore/bridge/builtin_functions.hpp"
#include "safecore/bridge/runtime.hpp"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int round_trips = 100000;

void report(benchmark::State& state, std::vector<double>& micros) {
  std::sort(micros.begin(), micros.end());
  state.counters["median_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[micros.size() * 99 / 100];
}

// The one port a single caller waits on: the post hook puts the reply in
// and wakes the caller.
class ReplyPort {
 public:
  static ReplyPort& instance() {
    static ReplyPort* const port = new ReplyPort();
    return *port;
  }

  static bool post(std::int64_t /*port*/, SafecoreReplyBlock* block) {
    auto& self = instance();
    {
      std::lock_guard lock(self.mutex_);
      self.reply_.assign(block->data, block->data + block->length);
      self.ready_ = true;
    }
    block->release(nullptr, block->owner);
    self.arrived_.notify_one();
    return true;
  }

  std::vector<std::uint8_t> wait() {
    std::unique_lock lock(mutex_);
    arrived_.wait(lock, [&] { return ready_; });
    ready_ = false;
    return std::move(reply_);
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<std::uint8_t> reply_;
  bool ready_ = false;
};

void BM_BridgePingRoundTrip(benchmark::State& state) {
  using namespace safecore::bridge;
  static const WireTable table = builtin_wire_table();
  static Runtime* const runtime = new Runtime(table);  // never stopped, like the process's own
  runtime->set_post_hook(&ReplyPort::post);

  std::vector<double> micros;
  micros.reserve(round_trips);
  std::int64_t port = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    Writer args(allocate_buffer(8), 8, &resize_buffer, OnMalformed::Error);
    args.write_text("startup");
    const FinishedBuffer buffer = args.finish();
    runtime->dispatch(ping_function_number, ++port, buffer.data, buffer.buffer_length, buffer.used_length);
    const auto reply = ReplyPort::instance().wait();
    Reader reader(reply, OnMalformed::Error);
    reader.read_u8();
    benchmark::DoNotOptimize(reader.read_text());
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  report(state, micros);
}
BENCHMARK(BM_BridgePingRoundTrip)->Iterations(round_trips)->UseRealTime();

// A worker that takes one request at a time and answers it.
void BM_ThreadHandOffRoundTrip(benchmark::State& state) {
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<std::string> request;
  std::optional<std::string> answer;
  bool stop = false;
  std::thread worker([&] {
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return stop || request.has_value(); });
      if (stop) return;
      answer = "orbalen-pong: " + *request;
      request.reset();
      changed.notify_all();
    }
  });

  std::vector<double> micros;
  micros.reserve(round_trips);
  for (auto _ : state) {
    const auto start = Clock::now();
    std::unique_lock lock(mutex);
    request = "startup";
    changed.notify_all();
    changed.wait(lock, [&] { return answer.has_value(); });
    benchmark::DoNotOptimize(*answer);
    answer.reset();
    lock.unlock();
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  {
    std::lock_guard lock(mutex);
    stop = true;
  }
  changed.notify_all();
  worker.join();
  report(state, micros);
}
BENCHMARK(BM_ThreadHandOffRoundTrip)->Iterations(round_trips)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
