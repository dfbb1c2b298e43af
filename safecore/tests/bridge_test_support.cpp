/*
 * Lets a test thread watch and steer work that runs on the bridge's worker threads. Replies,
 * release counts and the job gate each live in one process-wide object guarded by its own mutex,
 * and waiting is done on condition variables. As that state outlasts a test case, it has to be
 * cleared or reset between cases. The two functions at the end run an encoding callback through a
 * growing writer and return either the buffer itself or a copy of its bytes.
 */
#include "safecore/tests/bridge_test_support.hpp"

namespace safecore::bridge::test {

// Test state that worker threads touch is never destroyed: the loaded
// library's workers outlive every test, as they outlive the UI in the program.
ReplyCollector& ReplyCollector::instance() {
  static ReplyCollector* const collector = new ReplyCollector();
  return *collector;
}

bool ReplyCollector::post(std::int64_t port, SafecoreReplyBlock* block) {
  auto& self = instance();
  // The copy has to come before the release, after which the block's data may be gone.
  Bytes bytes(block->data, block->data + block->length);
  block->release(nullptr, block->owner);
  {
    std::lock_guard lock(self.mutex_);
    // A second reply to the same port replaces the first, while the count goes up for both.
    self.replies_[port] = std::move(bytes);
    ++self.posted_;
  }
  self.arrived_.notify_all();
  return true;
}

// Leaves the block unreleased, so it remains the caller's to dispose of.
bool ReplyCollector::refuse(std::int64_t /*port*/, SafecoreReplyBlock* /*block*/) {
  auto& self = instance();
  {
    std::lock_guard lock(self.mutex_);
    ++self.refused_;
  }
  self.arrived_.notify_all();
  return false;
}

void ReplyCollector::clear() {
  std::lock_guard lock(mutex_);
  replies_.clear();
  refused_ = 0;
  posted_ = 0;
}

Bytes ReplyCollector::wait_for(std::int64_t port, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // The predicate is tested before sleeping, so a reply that came earlier is found at once. The
  // reply stays in the map, and asking again returns it again.
  arrived_.wait_for(lock, timeout, [&] { return replies_.contains(port); });
  auto found = replies_.find(port);
  return found == replies_.end() ? Bytes{} : found->second;
}

bool ReplyCollector::has(std::int64_t port) {
  std::lock_guard lock(mutex_);
  return replies_.contains(port);
}

int ReplyCollector::refused_count() {
  std::lock_guard lock(mutex_);
  return refused_;
}

int ReplyCollector::posted_count() {
  std::lock_guard lock(mutex_);
  return posted_;
}

namespace bridge_test_support {
// Kept outside the class because the observer is a plain function with no counter object at hand;
// counters alive at the same time would share this total.
struct ReleaseCounts {
  std::mutex mutex;
  int total = 0;
};
ReleaseCounts& release_state() {
  static ReleaseCounts* const state = new ReleaseCounts();
  return *state;
}
}  // namespace bridge_test_support

ReleaseCounter::ReleaseCounter() {
  {
    // Zeroed before the observer is installed, so that no release it counts is wiped out.
    std::lock_guard lock(bridge_test_support::release_state().mutex);
    bridge_test_support::release_state().total = 0;
  }
  testing::set_release_observer(&ReleaseCounter::observe);
}

ReleaseCounter::~ReleaseCounter() { testing::set_release_observer(nullptr); }

void ReleaseCounter::observe(const void* /*owner*/) {
  std::lock_guard lock(bridge_test_support::release_state().mutex);
  ++bridge_test_support::release_state().total;
}

int ReleaseCounter::total() {
  std::lock_guard lock(bridge_test_support::release_state().mutex);
  return bridge_test_support::release_state().total;
}

Gate& Gate::instance() {
  static Gate* const gate = new Gate();
  return *gate;
}

// Call only while no job waits at the gate: one that started before the reset would finish after
// it, giving finished 1 with started 0.
void Gate::reset() {
  std::lock_guard lock(mutex_);
  passes_ = 0;
  started_ = 0;
  finished_ = 0;
}

// Each pass admits one job: after open(2) with three jobs waiting, two go on and the third stays.
// There is no timeout, so a gate never opened holds its worker thread for good. A job counted as
// finished may still be running the code after this call.
void Gate::pass_through() {
  std::unique_lock lock(mutex_);
  ++started_;
  changed_.notify_all();
  changed_.wait(lock, [&] { return passes_ > 0; });
  --passes_;
  ++finished_;
  changed_.notify_all();
}

void Gate::open(int count) {
  {
    std::lock_guard lock(mutex_);
    passes_ += count;
  }
  // Waiters for passes and for started counts share this condition variable, so waking just one
  // could wake the wrong one.
  changed_.notify_all();
}

int Gate::started() {
  std::lock_guard lock(mutex_);
  return started_;
}

int Gate::finished() {
  std::lock_guard lock(mutex_);
  return finished_;
}

bool Gate::wait_started(int count, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return started_ >= count; });
}

Arguments make_arguments(const std::function<void(Writer&)>& encode) {
  Writer writer(allocate_buffer(8), 8, &resize_buffer, OnMalformed::Error);
  encode(writer);
  const FinishedBuffer done = writer.finish();
  // The buffer now belongs to the receiver, who needs the full buffer length to free it, not just
  // the used length.
  return {done.data, done.buffer_length, done.used_length};
}

Bytes encoded(const std::function<void(Writer&)>& encode) {
  Writer writer(allocate_buffer(8), 8, &resize_buffer, OnMalformed::Error);
  encode(writer);
  const FinishedBuffer done = writer.finish();
  Bytes bytes(done.data, done.data + done.used_length);
  free_buffer(done.data, done.buffer_length);
  return bytes;
}

}  // namespace safecore::bridge::test
