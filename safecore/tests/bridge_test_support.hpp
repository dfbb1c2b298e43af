// Helpers for the bridge tests: a post hook that collects replies, a gate
// that holds jobs, and argument buffers made the way the UI makes them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "safecore/bridge/blocks.hpp"
#include "safecore/bridge/entries.h"
#include "safecore/bridge/wire.hpp"

namespace safecore::bridge::test {

using Bytes = std::vector<std::uint8_t>;

// Replies posted through `post`, by port. Copies the bytes and releases the
// block at once, as a UI that has decoded the reply does.
class ReplyCollector {
 public:
  static ReplyCollector& instance();

  static bool post(std::int64_t port, SafecoreReplyBlock* block);
  // Refuses every reply (a closed port).
  static bool refuse(std::int64_t port, SafecoreReplyBlock* block);

  void clear();
  // Waits up to `timeout` for the reply to `port`; empty when none came.
  Bytes wait_for(std::int64_t port, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  bool has(std::int64_t port);
  int refused_count();
  int posted_count();

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::map<std::int64_t, Bytes> replies_;
  int refused_ = 0;
  int posted_ = 0;
};

// Counts releases of reply blocks while it lives. (A double release would
// also be a double free, which the address sanitizer reports.)
class ReleaseCounter {
 public:
  ReleaseCounter();
  ~ReleaseCounter();
  int total();

 private:
  static void observe(const void* owner);
};

// Jobs that wait until the test lets them through, one release at a time.
class Gate {
 public:
  static Gate& instance();

  void reset();
  // Called by a job: counts it as started and waits for a pass.
  void pass_through();
  // Lets `count` waiting (or future) jobs through.
  void open(int count);
  int started();
  int finished();
  // Waits until `count` jobs have started; false on timeout.
  bool wait_started(int count, std::chrono::milliseconds timeout = std::chrono::seconds(10));

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int passes_ = 0;
  int started_ = 0;
  int finished_ = 0;
};

// An argument buffer from the core's allocator, filled by `encode` with a
// writer that starts at 8 bytes, as the UI's does.
struct Arguments {
  std::uint8_t* data;
  std::int32_t buffer_length;
  std::int32_t used_length;
};
Arguments make_arguments(const std::function<void(Writer&)>& encode);

// Bytes of a reply written by the codec: kind byte then `encode`.
Bytes encoded(const std::function<void(Writer&)>& encode);

}  // namespace safecore::bridge::test
