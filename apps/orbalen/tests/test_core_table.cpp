// The wire table of the test core library.
#include <condition_variable>
#include <mutex>

#include "apps/orbalen/tests/test_core.hpp"
#include "safecore/bridge/builtin_functions.hpp"
#include "safecore/bridge/reply.hpp"

namespace safecore::bridge {

namespace {

namespace test_core = apps::orbalen::bridge::test_core;

// Fills the wire table with the shared ping and four test calls; each wire function reads its
// arguments at once and returns a job that writes the reply when run. Hold and release jobs share
// one count of passes: a hold blocks its thread until it can take one, so a release that comes
// first lets a later hold straight through.
class Passes {
 public:
  void wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return passes_ > 0; });
    --passes_;
  }
  void give() {
    {
      std::lock_guard lock(mutex_);
      ++passes_;
    }
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int passes_ = 0;
};

Passes& passes() {
  // Never deleted, so a job still waiting at process exit does not use a destroyed mutex.
  static Passes* const instance = new Passes();
  return *instance;
}

std::unique_ptr<Job> wire_hold(Reader&) {
  return make_job([](Writer& reply) {
    passes().wait();
    write_unit_reply(reply);
  });
}

std::unique_ptr<Job> wire_release(Reader&) {
  return make_job([](Writer& reply) {
    passes().give();
    write_unit_reply(reply);
  });
}

std::unique_ptr<Job> wire_raw_reply(Reader& args) {
  // Read here because the job is given only the reply writer, not the arguments.
  auto bytes = args.read_bytes();
  return make_job([bytes = std::move(bytes)](Writer& reply) { reply.write_raw(bytes); });
}

std::unique_ptr<Job> wire_text_length(Reader& args) {
  auto text = args.read_secret_text();
  // Only the number goes into the job; the text itself ends with this function.
  const auto length = static_cast<std::uint32_t>(text.size());
  return make_job([length](Writer& reply) {
    write_value_reply(reply, length, [](Writer& out, std::uint32_t n) { out.write_u32(n); });
  });
}

}  // namespace

const WireTable& wire_table() {
  static const WireTable table = [] {
    WireTable t;
    t.content_hash = test_core::content_hash;
    t.functions[test_core::ping] = &wire_ping;
    t.functions[test_core::hold] = &wire_hold;
    t.functions[test_core::release] = &wire_release;
    t.functions[test_core::raw_reply] = &wire_raw_reply;
    t.functions[test_core::text_length] = &wire_text_length;
    return t;
  }();
  return table;
}

}  // namespace safecore::bridge
