/*
 * Drives a Runtime as its callers do: arguments are encoded into a buffer, dispatched under a
 * function number and a port, and the bytes posted to that port are compared with an expected
 * encoding. The table under test is the built-in one plus small wire functions, which read their
 * arguments first and return a job that writes the reply. Jobs run on worker threads, so the tests
 * synchronize on a port's reply, on the gate that holds jobs, or on the count of released buffers.
 * The collector and the gate are shared by the whole process and are emptied before each
 * RuntimeTest. Malformed calls are made inside death tests, since they end the process.
 */
#include "safecore/bridge/runtime.hpp"

#include <gtest/gtest.h>

#include "base/tests/death_tests.hpp"
#include "base/tests/narrowed_cores.hpp"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <latch>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/cores.hpp"
#include "safecore/bridge/builtin_functions.hpp"
#include "safecore/bridge/reply.hpp"
#include "safecore/tests/bridge_test_support.hpp"

namespace safecore::bridge {
namespace runtime_test {

using test::Bytes;
using test::Gate;
using test::make_arguments;
using test::ReleaseCounter;
using test::ReplyCollector;

// These numbers index the table that test_table fills, so a number shared with a built-in function
// would replace it. The death tests dispatch 1, 196 and 203 as unassigned, so a new test function
// must not take one of those.
constexpr std::int32_t gated_function = 10;
constexpr std::int32_t enum_function = 11;
constexpr std::int32_t union_function = 12;
constexpr std::int32_t list_function = 13;
constexpr std::int32_t unit_function = 14;
constexpr std::int32_t failing_function = 15;
constexpr std::int32_t priority_function = 16;
constexpr std::int32_t priority_behind_function = 17;
constexpr std::int32_t gated_behind_function = 18;

// The nice value of the calling thread (per thread on Linux).
int own_nice() {
  errno = 0;
  // An id of 0 names the caller, so the same helper gives the test thread's value in a test body
  // and the worker's value inside a job.
  return ::getpriority(PRIO_PROCESS, 0);
}

// The gate is passed inside the job, not while the job is made, so a closed gate holds the worker
// that runs it. Tests use this to keep a known number of workers busy.
std::unique_ptr<Job> wire_gated(Reader&) {
  return make_job([](Writer& reply) {
    Gate::instance().pass_through();
    write_unit_reply(reply);
  });
}

std::unique_ptr<Job> wire_enum(Reader& args) {
  // Three variants means tags 0 to 2 are accepted. Tag 2 comes back in a reply below, and tag 3
  // ends the process in the death tests.
  const std::int32_t unit = args.read_enum_tag("AnchorUnitDto", 3);
  return make_job(
      [unit](Writer& reply) { write_value_reply(reply, unit, [](Writer& out, std::int32_t v) { out.write_tag(v); }); });
}

std::unique_ptr<Job> wire_union(Reader& args) {
  // Tag 19 is refused here, and with another message than an enumeration gives: "not implemented",
  // without the type's name or the tag.
  const std::int32_t kind = args.read_union_tag("ItemBodyDto", 19);
  return make_job(
      [kind](Writer& reply) { write_value_reply(reply, kind, [](Writer& out, std::int32_t v) { out.write_tag(v); }); });
}

std::unique_ptr<Job> wire_list(Reader& args) {
  auto texts = read_list(args, [](Reader& in) { return in.read_text(); });
  // The texts are moved into the job because it runs after this function has returned and must not
  // depend on the reader. The reply holds just their number, which is enough to show that the
  // whole list was read.
  return make_job([texts = std::move(texts)](Writer& reply) {
    write_value_reply(reply, texts.size(),
                      [](Writer& out, std::size_t n) { out.write_u32(static_cast<std::uint32_t>(n)); });
  });
}

std::unique_ptr<Job> wire_unit(Reader&) {
  return make_job([](Writer& reply) { write_unit_reply(reply); });
}

// Replies with the nice value of the worker that runs it, and the length
// of the turns on a core it asks for.
std::unique_ptr<Job> wire_priority(Reader&) {
  return make_job([](Writer& reply) {
    // own_nice and requested_turn are called in the job's body, so they describe the worker.
    // Called outside the lambda they would describe whichever thread makes the job. The order,
    // nice value and then turn, must match priority_reply.
    write_value_reply(reply, std::pair(own_nice(), base::requested_turn().count()), [](Writer& out, auto asked) {
      out.write_i32(asked.first);
      out.write_i64(asked.second);
    });
  });
}

std::unique_ptr<Job> wire_failing(Reader&) {
  return make_job([](Writer& reply) {
    // An error held in the expected makes write_reply take its error branch, so the lambda that
    // writes the text is not run.
    write_reply(reply, std::expected<std::string, FfiError>(std::unexpect, FfiError::Io{"disk full"}),
                [](Writer& out, const std::string& v) { out.write_text(v); });
  });
}

const WireTable& test_table() {
  // Built on the first call and alive until the program ends, so a Runtime may keep the reference
  // it is given.
  static const WireTable table = [] {
    WireTable t = builtin_wire_table();
    t.content_hash = 0x1234;
    t.functions[gated_function] = &wire_gated;
    t.functions[enum_function] = &wire_enum;
    t.functions[union_function] = &wire_union;
    t.functions[list_function] = &wire_list;
    t.functions[unit_function] = &wire_unit;
    t.functions[failing_function] = &wire_failing;
    t.functions[priority_function] = &wire_priority;
    t.functions[priority_behind_function] = &wire_priority;
    // Numbers 16 and 17 share one wire function and differ in this flag alone. A difference
    // between their replies therefore comes from where the runtime ran them, not from what they
    // do.
    t.behind[priority_behind_function] = true;
    t.functions[gated_behind_function] = &wire_gated;
    t.behind[gated_behind_function] = true;
    return t;
  }();
  return table;
}

void dispatch_text(Runtime& runtime, std::int32_t function, std::int64_t port, std::string_view text) {
  auto args = make_arguments([&](Writer& w) { w.write_text(text); });
  // The buffer is handed over with the call: nothing here releases it or touches it afterwards.
  runtime.dispatch(function, port, args.data, args.buffer_length, args.used_length);
}

void dispatch_empty(Runtime& runtime, std::int32_t function, std::int64_t port) {
  // Eight bytes are allocated but none are declared used, so the runtime has to go by the used
  // length, not by the size of the buffer.
  runtime.dispatch(function, port, allocate_buffer(8), 8, 0);
}

Bytes text_reply(std::string_view text) {
  // A successful reply begins with status byte 0, then the value. An error begins with 1, as the
  // "disk full" reply below shows.
  return test::encoded([&](Writer& w) {
    w.write_u8(0);
    w.write_text(text);
  });
}

// Tests reuse the same small port numbers. Without the clearing, a reply left on port 1 by an
// earlier test could satisfy the next test's wait, and passes left in the gate could let a job
// through that should be held.
class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ReplyCollector::instance().clear();
    Gate::instance().reset();
  }
};

TEST_F(RuntimeTest, PingRepliesWithPongAndTheMessage) {
  Runtime runtime(test_table(), 2);
  runtime.set_post_hook(&ReplyCollector::post);
  dispatch_text(runtime, ping_function_number, 7, "startup");
  dispatch_text(runtime, ping_function_number, 8, "");
  // Replies are looked up by port, so it does not matter which of the two workers finishes first.
  EXPECT_EQ(ReplyCollector::instance().wait_for(7), text_reply("orbalen-pong: startup"));
  EXPECT_EQ(ReplyCollector::instance().wait_for(8), text_reply("orbalen-pong: "));
}

TEST_F(RuntimeTest, VersionInfoRepliesWithFiveVersions) {
  Runtime runtime(test_table(), 2);
  runtime.set_post_hook(&ReplyCollector::post);
  dispatch_empty(runtime, version_info_function_number, 1);
  const Bytes expected = test::encoded([](Writer& w) {
    w.write_u8(0);
    // The version is spelled out here, so raising one of the five reported versions means changing
    // this expectation too.
    for (int i = 0; i < 5; ++i) w.write_text("0.2.0");
  });
  EXPECT_EQ(ReplyCollector::instance().wait_for(1), expected);
}

TEST_F(RuntimeTest, RepliesCarryEnumsListsUnitsAndErrors) {
  Runtime runtime(test_table(), 2);
  runtime.set_post_hook(&ReplyCollector::post);
  auto enum_args = make_arguments([](Writer& w) { w.write_tag(2); });
  runtime.dispatch(enum_function, 1, enum_args.data, enum_args.buffer_length, enum_args.used_length);
  auto list_args = make_arguments([](Writer& w) {
    write_list(w, std::vector<std::string>{"a", "bc", "def"}, [](Writer& o, const std::string& t) { o.write_text(t); });
  });
  runtime.dispatch(list_function, 2, list_args.data, list_args.buffer_length, list_args.used_length);
  dispatch_empty(runtime, unit_function, 3);
  dispatch_empty(runtime, failing_function, 4);

  auto& replies = ReplyCollector::instance();
  // Status 0, then tag 2 as four bytes with the lowest first. The list reply on the next line has
  // the same shape: three texts were sent, so the count is 3.
  EXPECT_EQ(replies.wait_for(1), (Bytes{0, 2, 0, 0, 0}));
  EXPECT_EQ(replies.wait_for(2), (Bytes{0, 3, 0, 0, 0}));
  EXPECT_EQ(replies.wait_for(3), (Bytes{0}));
  // Status 1 for an error, then the error's tag 10 in four bytes, then the text's length 9 in four
  // bytes and the nine letters of "disk full", closed by one zero byte.
  EXPECT_EQ(replies.wait_for(4), (Bytes{1, 10, 0, 0, 0, 9, 0, 0, 0, 'd', 'i', 's', 'k', ' ', 'f', 'u', 'l', 'l', 0}));
}

TEST_F(RuntimeTest, LongRepliesGrowPastTheFirstBlock) {
  Runtime runtime(test_table(), 1);
  runtime.set_post_hook(&ReplyCollector::post);
  const std::string long_text(5000, 'z');
  dispatch_text(runtime, ping_function_number, 9, long_text);
  // The whole reply is 5019 bytes: one status byte, four for the length, 14 for the prefix with
  // its space, and 5000 letters. Comparing all of it shows that the bytes written before the block
  // grew were carried over.
  EXPECT_EQ(ReplyCollector::instance().wait_for(9), text_reply("orbalen-pong: " + long_text));
}

TEST_F(RuntimeTest, AnEmptyArgumentListMayComeInALargerBuffer) {
  Runtime runtime(test_table(), 1);
  runtime.set_post_hook(&ReplyCollector::post);
  runtime.dispatch(unit_function, 5, allocate_buffer(8), 8, 0);
  // A buffer of length zero is a valid argument too; only negative lengths are refused.
  runtime.dispatch(unit_function, 6, allocate_buffer(0), 0, 0);
  EXPECT_EQ(ReplyCollector::instance().wait_for(5), (Bytes{0}));
  EXPECT_EQ(ReplyCollector::instance().wait_for(6), (Bytes{0}));
}

TEST_F(RuntimeTest, JobsBeyondThePoolSizeWaitTheirTurn) {
  constexpr int workers = 4;
  Runtime runtime(test_table(), workers);
  runtime.set_post_hook(&ReplyCollector::post);
  // Five calls for four workers, so exactly one has to queue.
  for (int port = 1; port <= workers + 1; ++port) dispatch_empty(runtime, gated_function, port);

  auto& gate = Gate::instance();
  ASSERT_TRUE(gate.wait_started(workers));
  // Every worker is held; the fifth job must stay queued however long we wait.
  EXPECT_FALSE(gate.wait_started(workers + 1, std::chrono::milliseconds(200)));
  EXPECT_EQ(gate.started(), workers);

  // One pass frees one worker, which then takes the fifth job. Four more passes let the remaining
  // jobs finish: 1 + 4 covers the five calls.
  gate.open(1);
  ASSERT_TRUE(gate.wait_started(workers + 1));
  gate.open(workers);
  for (int port = 1; port <= workers + 1; ++port) EXPECT_EQ(ReplyCollector::instance().wait_for(port), (Bytes{0}));
}

// The shortest turn the kernel grants, where it keeps a requested turn.
std::int64_t short_turn_ns() { return base::requested_turn().count() == 0 ? 0 : 100'000; }

// For nice 19 this is status 0, then 19 as an i32, then 100000 as an i64. The last number is 0
// instead where the calling thread reads a requested turn of 0.
Bytes priority_reply(std::int32_t nice) {
  return test::encoded([&](Writer& w) {
    w.write_u8(0);
    w.write_i32(nice);
    w.write_i64(short_turn_ns());
  });
}

// The window's thread must never wait for a core behind a bulk read it
// asked for: those run at the lowest priority, on threads of their own, and
// no other call inherits it. The other calls run a few steps behind the
// main thread (the window's), never as far back as the bulk reads. Both
// kinds hold a core in the shortest turns, so that the window's thread,
// woken, does not wait out a long one.
TEST_F(RuntimeTest, CallsBehindRunAtTheLowestPriorityAndTheOthersJustBehindTheMainThread) {
  const int caller = own_nice();
  // The process id is also the thread id of the main thread on Linux, so this compares the test
  // thread's nice value with the main thread's. The levels expected below are relative to the main
  // thread.
  ASSERT_EQ(caller, ::getpriority(PRIO_PROCESS, static_cast<id_t>(::getpid()))) << "the test runs on the main thread";
  const int behind = base::behind_main_thread_nice();
  if (behind == 19) GTEST_SKIP() << "the tests run too far back for a level between the window's and the lowest";
  Runtime runtime(test_table(), 2);
  runtime.set_post_hook(&ReplyCollector::post);
  auto& replies = ReplyCollector::instance();
  dispatch_empty(runtime, priority_function, 1);
  EXPECT_EQ(replies.wait_for(1), priority_reply(behind));
  dispatch_empty(runtime, priority_behind_function, 2);
  EXPECT_EQ(replies.wait_for(2), priority_reply(19));
  // Several at once start more threads of each kind.
  for (std::int64_t port = 3; port < 9; ++port)
    dispatch_empty(runtime, port % 2 == 0 ? priority_behind_function : priority_function, port);
  // Even ports went to the function marked behind and odd ones to the ordinary one: port 4 must
  // report 19 and port 3 the level just behind the main thread.
  for (std::int64_t port = 3; port < 9; ++port)
    EXPECT_EQ(replies.wait_for(port), priority_reply(port % 2 == 0 ? 19 : behind)) << port;
  // Dispatching must leave the caller's own priority alone. An ordinary process usually may not
  // lower a nice value again, so a caller once set back would stay there.
  EXPECT_EQ(own_nice(), caller);
}

// Bulk reads behind never hold a worker the window's other calls need, and
// take few of the cores: their calls beyond their own workers wait.
TEST_F(RuntimeTest, CallsBehindWaitForTheirOwnWorkersOnly) {
  const int behind = static_cast<int>(behind_worker_count());
  // The number is pinned because the test depends on it: three calls are sent below, of which two
  // must start and one must wait.
  ASSERT_EQ(behind, 2);
  Runtime runtime(test_table(), 4);
  runtime.set_post_hook(&ReplyCollector::post);
  for (int port = 1; port <= behind + 1; ++port) dispatch_empty(runtime, gated_behind_function, port);
  auto& gate = Gate::instance();
  ASSERT_TRUE(gate.wait_started(behind));
  dispatch_text(runtime, ping_function_number, 100, "meanwhile");
  // The ordinary call completes while both workers for calls behind are held at the gate, so it
  // cannot have needed one of them.
  EXPECT_EQ(ReplyCollector::instance().wait_for(100), text_reply("orbalen-pong: meanwhile"));
  // Still two after a full round trip: the third call did not move over to one of the four
  // ordinary workers, though they had room.
  EXPECT_EQ(gate.started(), behind);
  // Three passes at once, although the third job has not started. Passes are kept, so it goes
  // through when a worker takes it.
  gate.open(behind + 1);
  for (int port = 1; port <= behind + 1; ++port) EXPECT_EQ(ReplyCollector::instance().wait_for(port), (Bytes{0}));
}

TEST_F(RuntimeTest, TwoFirstCallsAtOnceMakeOnePool) {
  Runtime runtime(test_table(), 2);
  runtime.set_post_hook(&ReplyCollector::post);
  // Constructing the runtime makes no pool; the first dispatch does. That is what lets two first
  // calls race.
  EXPECT_EQ(runtime.pools_made(), 0u);
  // The latch releases both threads together, so that their first dispatches overlap as closely as
  // possible.
  std::latch start(2);
  std::vector<std::thread> engines;
  for (std::int64_t port : {1, 2}) {
    // The port is captured by value because the loop variable changes. The runtime and the latch
    // are captured by reference, which holds because the threads are joined before either goes out
    // of scope.
    engines.emplace_back([&, port] {
      start.arrive_and_wait();
      dispatch_text(runtime, ping_function_number, port, "engine");
    });
  }
  for (auto& engine : engines) engine.join();
  EXPECT_EQ(ReplyCollector::instance().wait_for(1), text_reply("orbalen-pong: engine"));
  EXPECT_EQ(ReplyCollector::instance().wait_for(2), text_reply("orbalen-pong: engine"));
  EXPECT_EQ(runtime.pools_made(), 1u);
}

TEST_F(RuntimeTest, ARefusedPostIsReleasedOnceWithAWarning) {
  // Declared before the runtime and so destroyed after it: the counter is still there while the
  // runtime shuts down.
  ReleaseCounter releases;
  Runtime runtime(test_table(), 1);
  runtime.set_post_hook(&ReplyCollector::refuse);
  ::testing::internal::CaptureStdout();
  // The hook is swapped only after this reply's release has been counted. Swapped sooner, the job
  // might post through the accepting hook, and nothing would be refused.
  dispatch_text(runtime, ping_function_number, 1, "lost");
  while (releases.total() < 1) std::this_thread::yield();
  // The next call works normally.
  runtime.set_post_hook(&ReplyCollector::post);
  dispatch_text(runtime, ping_function_number, 2, "next");
  EXPECT_EQ(ReplyCollector::instance().wait_for(2), text_reply("orbalen-pong: next"));
  const std::string out = ::testing::internal::GetCapturedStdout();

  EXPECT_EQ(ReplyCollector::instance().refused_count(), 1);
  // Comparing the whole output shows that the refused reply warned exactly once and the accepted
  // one not at all.
  EXPECT_EQ(out, std::string(refused_post_warning) + "\n");
  EXPECT_EQ(releases.total(), 2);  // the refused block by the core, the accepted one by its receiver
}

TEST_F(RuntimeTest, WithoutAHookRepliesAreReleasedWithAWarning) {
  ReleaseCounter releases;
  Runtime runtime(test_table(), 1);
  ::testing::internal::CaptureStdout();
  // No hook has been set yet, so this reply has nowhere to go. It must still be released and leave
  // the same warning as a refused post.
  dispatch_text(runtime, ping_function_number, 1, "nobody");
  while (releases.total() < 1) std::this_thread::yield();
  // One worker: once the next reply is in, the first job has written its warning.
  runtime.set_post_hook(&ReplyCollector::post);
  dispatch_text(runtime, ping_function_number, 2, "somebody");
  EXPECT_EQ(ReplyCollector::instance().wait_for(2), text_reply("orbalen-pong: somebody"));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), std::string(refused_post_warning) + "\n");
}

TEST_F(RuntimeTest, AfterTheLastEngineShutsDownRepliesAreDroppedSilently) {
  ReleaseCounter releases;
  Runtime runtime(test_table(), 2);
  runtime.set_post_hook(&ReplyCollector::post);
  runtime.engine_started();
  runtime.engine_started();
  // Two engines were registered, so one remains and replies must go on being delivered.
  runtime.engine_shut_down();
  dispatch_text(runtime, ping_function_number, 1, "one engine left");
  EXPECT_EQ(ReplyCollector::instance().wait_for(1), text_reply("orbalen-pong: one engine left"));

  // A job still running when the last engine goes finishes without error.
  dispatch_empty(runtime, gated_function, 2);
  // Waiting for the job to start makes sure it is already on a worker when the last engine goes.
  // Otherwise the test might only cover a job that was still queued.
  ASSERT_TRUE(Gate::instance().wait_started(1));
  runtime.engine_shut_down();
  ::testing::internal::CaptureStdout();
  Gate::instance().open(1);
  // Dispatched with no engine left: the call is accepted and its job runs, but the reply is
  // released instead of posted. The count of 3 awaited next is port 1's delivered reply plus the
  // two dropped ones.
  dispatch_text(runtime, ping_function_number, 3, "after");
  while (releases.total() < 3) std::this_thread::yield();
  // Unlike a reply without a hook before any engine registered, a reply dropped after the last
  // shutdown leaves no warning.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_FALSE(ReplyCollector::instance().has(2));
  EXPECT_FALSE(ReplyCollector::instance().has(3));

  // An engine that registers again receives replies again.
  runtime.set_post_hook(&ReplyCollector::post);
  runtime.engine_started();
  dispatch_text(runtime, ping_function_number, 4, "back");
  EXPECT_EQ(ReplyCollector::instance().wait_for(4), text_reply("orbalen-pong: back"));
  EXPECT_EQ(releases.total(), 4);  // each of the four replies once
}

TEST_F(RuntimeTest, ExtraShutdownsDoNotUnderflowTheEngineCount) {
  Runtime runtime(test_table(), 1);
  runtime.engine_shut_down();  // no engine yet: nothing changes
  // No engine registers in this test. Setting the hook is enough for replies to arrive, provided
  // the extra shutdown did not disturb the count.
  runtime.set_post_hook(&ReplyCollector::post);
  dispatch_text(runtime, ping_function_number, 1, "x");
  EXPECT_EQ(ReplyCollector::instance().wait_for(1), text_reply("orbalen-pong: x"));
}

// The processors the calling thread may run on.
cpu_set_t own_mask() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // Process id 0 asks for the calling thread's own mask.
  EXPECT_EQ(::sched_getaffinity(0, sizeof set, &set), 0);
  return set;
}

TEST(WorkerPool, HasAtLeastFourWorkersAndOnePerProcessorItMayUse) {
  const cpu_set_t mask = own_mask();
  // With 2 processors allowed the pool has 4 workers, with 16 it has 16.
  EXPECT_EQ(default_worker_count(), std::max<std::size_t>(4, static_cast<std::size_t>(CPU_COUNT(&mask))));
  Runtime runtime(test_table());
  EXPECT_EQ(runtime.worker_count(), default_worker_count());
  // Narrowed to one processor (as taskset narrows a process), the pool is
  // sized from it, not from every processor the machine has.
  const std::size_t narrowed = [] {
    // The named guard lives until the lambda returns, so the count is taken while the narrowing
    // holds. As an unnamed temporary it would be gone before default_worker_count ran.
    const auto one = base::testing::NarrowedCores::to(1);
    EXPECT_TRUE(one);
    return default_worker_count();
  }();
  // One processor allowed gives max(4, 1) = 4.
  EXPECT_EQ(narrowed, 4u);
}

// ---- Fatal conditions: each ends the process with its message. ----

class BridgeDeathTest : public ::testing::Test {
 protected:
  void SetUp() override { base::testing::use_fastest_sound_death_test_style(); }
};

// One malformed call. The message is matched as a pattern against what the dying process writes to
// its error output, and the name says which case failed.
struct FatalCase {
  const char* name;
  std::function<void(Runtime&)> call;
  const char* message;
};

TEST_F(BridgeDeathTest, MalformedCallsEndTheProcess) {
  const char* unreachable = "internal error: entered unreachable code";
  const std::vector<FatalCase> cases = {
      {"number 0", [](Runtime& r) { dispatch_empty(r, 0, 1); }, unreachable},
      {"number -1", [](Runtime& r) { dispatch_empty(r, -1, 1); }, unreachable},
      {"lowest i32", [](Runtime& r) { dispatch_empty(r, std::numeric_limits<std::int32_t>::min(), 1); }, unreachable},
      {"unassigned 196", [](Runtime& r) { dispatch_empty(r, 196, 1); }, unreachable},
      {"unassigned 203", [](Runtime& r) { dispatch_empty(r, 203, 1); }, unreachable},
      {"number 210", [](Runtime& r) { dispatch_empty(r, 210, 1); }, unreachable},
      {"unassigned in this table", [](Runtime& r) { dispatch_empty(r, 1, 1); }, unreachable},
      {"short buffer",
       [](Runtime& r) {
         auto args = make_arguments([](Writer& w) {
           // The prefix promises ten bytes but three follow, so reading the text has to stop at
           // the end instead of running on.
           w.write_u32(10);  // claims ten bytes of text
           w.write_raw(std::vector<std::uint8_t>{'a', 'b', 'c'});
         });
         r.dispatch(ping_function_number, 1, args.data, args.buffer_length, args.used_length);
       },
       "passes the end"},
      {"used length beyond the arguments",
       [](Runtime& r) {
         auto args = make_arguments([](Writer& w) { w.write_text("abc"); });
         // "abc" takes 4 + 3 = 7 bytes, and the call claims 8. The text itself reads well; the
         // comparison of bytes read with bytes claimed is what fails.
         r.dispatch(ping_function_number, 1, args.data, args.buffer_length, args.used_length + 1);
       },
       "left == right"},
      {"used length short of the arguments",
       [](Runtime& r) {
         auto args = make_arguments([](Writer& w) { w.write_text("abc"); });
         // Here 6 of the 7 bytes are claimed. The expected message is that of the length
         // comparison, not of reading past the end, since the buffer does hold the full text.
         r.dispatch(ping_function_number, 1, args.data, args.buffer_length, args.used_length - 1);
       },
       "left == right"},
      {"negative used length", [](Runtime& r) { r.dispatch(unit_function, 1, allocate_buffer(8), 8, -1); },
       "left == right"},
      {"surplus bytes for a call without arguments",
       [](Runtime& r) { r.dispatch(unit_function, 1, allocate_buffer(8), 8, 4); }, "left == right"},
      {"negative count",
       [](Runtime& r) {
         // The four bytes of -1 stand where the text's length is read, so the sign has to be
         // checked before the value is used as a size.
         auto args = make_arguments([](Writer& w) { w.write_i32(-1); });
         r.dispatch(ping_function_number, 1, args.data, args.buffer_length, args.used_length);
       },
       "negative count prefix -1"},
      {"negative list count",
       [](Runtime& r) {
         auto args = make_arguments([](Writer& w) { w.write_i32(-5); });
         r.dispatch(list_function, 1, args.data, args.buffer_length, args.used_length);
       },
       "negative count prefix -5"},
      {"invalid UTF-8",
       [](Runtime& r) {
         // These three bytes follow the UTF-8 bit pattern but encode U+D800, a surrogate, which
         // UTF-8 forbids. A check of the bit pattern alone would let them pass.
         auto args = make_arguments([](Writer& w) { w.write_bytes(std::vector<std::uint8_t>{0xed, 0xa0, 0x80}); });
         r.dispatch(ping_function_number, 1, args.data, args.buffer_length, args.used_length);
       },
       "not valid UTF-8"},
      {"unknown enumeration tag",
       [](Runtime& r) {
         auto args = make_arguments([](Writer& w) { w.write_tag(3); });
         r.dispatch(enum_function, 1, args.data, args.buffer_length, args.used_length);
       },
       "internal error: entered unreachable code: Invalid variant for AnchorUnitDto: 3"},
      {"unknown union tag",
       [](Runtime& r) {
         auto args = make_arguments([](Writer& w) { w.write_tag(19); });
         r.dispatch(union_function, 1, args.data, args.buffer_length, args.used_length);
       },
       "not implemented"},
      {"negative buffer length", [](Runtime& r) { r.dispatch(unit_function, 1, nullptr, -8, 0); },
       "negative buffer length"},
  };
  for (const auto& c : cases) {
    // The runtime is made inside the statement so that its worker starts in the child process.
    // Threads do not survive a fork, so a runtime made outside could reach the child without its
    // worker.
    EXPECT_DEATH(
        {
          Runtime runtime(test_table(), 1);
          runtime.set_post_hook(&ReplyCollector::post);
          c.call(runtime);
        },
        c.message)
        << c.name;
  }
}

TEST_F(BridgeDeathTest, ANegativeAllocationEndsTheProcess) {
  EXPECT_DEATH(allocate_buffer(-1), "negative buffer length -1");
  // The buffer and its old length of 8 are valid, so the negative new length alone ends the
  // process.
  EXPECT_DEATH(resize_buffer(allocate_buffer(8), 8, -2), "negative new buffer length -2");
}

}  // namespace runtime_test
}  // namespace safecore::bridge
