// The built libsafecore.so as the UI sees it: loaded, bound by name, called
// through its exported entries only.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include "base/tests/death_tests.hpp"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "generated/safecore/bridge/generated/content_hash.hpp"
#include "safecore/bridge/builtin_functions.hpp"
#include "safecore/bridge/dispatch.hpp"
#include "safecore/bridge/entries.h"
#include "safecore/tests/bridge_test_support.hpp"

namespace safecore::bridge {
namespace library_test {

using test::Bytes;
using test::ReplyCollector;

// Owns one dlopen handle and looks entries up by name, so the tests cross the same C boundary as a
// real caller. Constructing it again in the same process gives the library already loaded, not a
// new copy, so state inside the library carries over from test to test.
class LoadedCore {
 public:
  // Never closed: the library's workers keep running in its code, as in the desktop program.
  LoadedCore() : handle_(dlopen(SAFECORE_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL)) {}
  bool loaded() const { return handle_ != nullptr; }

  // Fn must match the entry's real signature, since the cast checks nothing. Callers take it with
  // decltype from entries.h, which names the type without linking to the symbol. A name that is
  // not exported gives a null pointer, which crashes when called.
  template <class Fn>
  Fn entry(const char* name) const {
    return reinterpret_cast<Fn>(dlsym(handle_, name));
  }

  // Encodes the arguments into a buffer from the library's own allocator.
  FinishedBuffer arguments(const std::function<void(Writer&)>& encode) const {
    auto allocate = entry<decltype(&safecore_bridge_buffer_allocate)>(entry_names::buffer_allocate);
    auto resize = entry<decltype(&safecore_bridge_buffer_resize)>(entry_names::buffer_resize);
    // The writer starts on an 8-byte buffer and is given the library's own resize, so a longer
    // argument list is also regrown by the allocator that made it.
    Writer writer(allocate(8), 8, resize, OnMalformed::Error);
    encode(writer);
    return writer.finish();
  }

  // The buffer's length and its used part travel separately, as an encoding may leave the end
  // unfilled. The reply does not come back from this call: it reaches the post hook under `port`,
  // so a test picks a port and then waits on it.
  void dispatch(std::int32_t function, std::int64_t port, FinishedBuffer args) const {
    entry<decltype(&safecore_bridge_dispatch)>(entry_names::dispatch)(function, port, args.data, args.buffer_length,
                                                                      args.used_length);
  }

 private:
  void* handle_;
};

class SafecoreLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must come before any lookup: where RTLD_DEFAULT is null, as in glibc, dlsym on a failed
    // handle would search the test program's own symbols instead of the library's.
    ASSERT_TRUE(core_.loaded()) << dlerror();
    // The collector is one instance for the whole process, so replies kept from an earlier test
    // are dropped before a port number can be met again.
    ReplyCollector::instance().clear();
    core_.entry<decltype(&safecore_bridge_set_post_hook)>(entry_names::set_post_hook)(&ReplyCollector::post);
  }
  LoadedCore core_;
};

TEST_F(SafecoreLibrary, PingThroughTheExportedDispatcherRepliesWithTheExpectedBytes) {
  core_.dispatch(ping_function_number, 41, core_.arguments([](Writer& w) { w.write_text("startup"); }));
  // A zero status byte, the text length as four little-endian bytes, then the text: 0x15 is 21,
  // the 14 bytes of "orbalen-pong: " plus the 7 of "startup".
  const Bytes expected = {0x00, 0x15, 0x00, 0x00, 0x00, 'o', 'r', 'b', 'a', 'l', 'e', 'n', '-',
                          'p',  'o',  'n',  'g',  ':',  ' ', 's', 't', 'a', 'r', 't', 'u', 'p'};
  EXPECT_EQ(ReplyCollector::instance().wait_for(41), expected);
}

TEST_F(SafecoreLibrary, VersionInfoAndContentHash) {
  core_.dispatch(version_info_function_number, 42, core_.arguments([](Writer&) {}));
  const Bytes reply = ReplyCollector::instance().wait_for(42);
  Reader r(reply, OnMalformed::Error);
  EXPECT_EQ(r.read_u8(), 0);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(r.read_text(), "0.2.0");
  // Nothing may follow the fifth text, so a field added to the reply fails here even when the
  // first five still read well.
  EXPECT_EQ(r.remaining(), 0u);
  EXPECT_EQ(core_.entry<decltype(&safecore_bridge_content_hash)>(entry_names::content_hash)(),
            safecore::bridge::generated::content_hash);
}

TEST_F(SafecoreLibrary, AuditFunctionsAreReachedThroughTheDispatcher) {
  // 207 before any history scan: done and total 0.
  core_.dispatch(207, 43, core_.arguments([](Writer&) {}));
  const Bytes progress = ReplyCollector::instance().wait_for(43);
  // One status byte and 16 bytes for the two counts, all zero. This holds only while no test in
  // this process has started a scan, as the library outlives each fixture.
  EXPECT_EQ(progress, Bytes(17, 0x00));
  // 208 and 209 with nothing unlocked: NotUnlocked (kind 1, tag 0).
  core_.dispatch(208, 44, core_.arguments([](Writer& w) {
    // Three optional arguments in order: the first absent, the second present with the value
    // false, the third absent. A presence flag comes before each, and a value follows only a true
    // one.
    w.write_presence(false);
    w.write_presence(true);
    w.write_bool(false);
    w.write_presence(false);
  }));
  // The kind byte 1, then the tag 0 in four bytes. Both functions must give the same six bytes.
  const Bytes not_unlocked = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00};
  EXPECT_EQ(ReplyCollector::instance().wait_for(44), not_unlocked);
  core_.dispatch(209, 45, core_.arguments([](Writer&) {}));
  EXPECT_EQ(ReplyCollector::instance().wait_for(45), not_unlocked);
}

// Only the exact version is accepted, with 0. One version higher and a null pointer both give -1,
// so null is refused rather than read.
TEST_F(SafecoreLibrary, EngineApiChecksItsVersion) {
  auto init = core_.entry<decltype(&safecore_bridge_init_engine_api)>(entry_names::init_engine_api);
  const SafecoreEngineApi current{SAFECORE_ENGINE_API_VERSION};
  const SafecoreEngineApi other{SAFECORE_ENGINE_API_VERSION + 1};
  EXPECT_EQ(init(&current), 0);
  EXPECT_EQ(init(&other), -1);
  EXPECT_EQ(init(nullptr), -1);
}

TEST_F(SafecoreLibrary, ManyCallsFromSeveralThreadsEachGetTheirReply) {
  constexpr int threads = 4;
  constexpr int calls = 50;
  std::vector<std::thread> engines;
  for (int t = 0; t < threads; ++t) {
    engines.emplace_back([&, t] {
      for (int i = 0; i < calls; ++i) {
        const std::string text = std::to_string(t * calls + i);
        // Ports and texts are both built from t * calls + i, so no two calls share one: thread 3's
        // last call has number 199, port 1199 and text "199". A reply sent to the wrong port then
        // shows as a wrong text.
        core_.dispatch(ping_function_number, 1000 + t * calls + i,
                       core_.arguments([&](Writer& w) { w.write_text(text); }));
      }
    });
  }
  // The threads only send. Replies are collected afterwards on the main thread, in number order,
  // whatever order they arrived in.
  for (auto& engine : engines) engine.join();
  for (int n = 0; n < threads * calls; ++n) {
    const Bytes reply = ReplyCollector::instance().wait_for(1000 + n);
    Reader r(reply, OnMalformed::Error);
    EXPECT_EQ(r.read_u8(), 0);
    EXPECT_EQ(r.read_text(), "orbalen-pong: " + std::to_string(n));
  }
}

// GoogleTest runs suites whose names end in DeathTest ahead of the others, so these start before
// the test above has made its threads.
class SafecoreLibraryDeathTest : public SafecoreLibrary {
 protected:
  // Overriding SetUp replaces the base one, so it is called by hand; without it no post hook would
  // be set and no reply would be collected.
  void SetUp() override {
    SafecoreLibrary::SetUp();
    // After loading: the style depends on the threads the library started.
    base::testing::use_fastest_sound_death_test_style();
  }
};

// Each statement runs in a child process that must die with the given text on stderr, so the test
// process itself goes on to the next one.
TEST_F(SafecoreLibraryDeathTest, TheSynchronousAndCallbackEntriesAndBadNumbersAreFatal) {
  const char* unreachable = "internal error: entered unreachable code";
  EXPECT_DEATH(core_.entry<decltype(&safecore_bridge_call_sync)>(entry_names::call_sync)(), unreachable);
  EXPECT_DEATH(core_.entry<decltype(&safecore_bridge_callback_output)>(entry_names::callback_output)(1, nullptr, 0, 0),
               unreachable);
  // One above the highest number and, below, 0: the nearest numbers outside the range on either
  // side.
  EXPECT_DEATH(core_.dispatch(safecore::bridge::highest_function_number + 1, 1, core_.arguments([](Writer&) {})),
               unreachable);
  EXPECT_DEATH(core_.dispatch(0, 1, core_.arguments([](Writer&) {})), unreachable);
  EXPECT_DEATH(core_.entry<decltype(&safecore_bridge_buffer_allocate)>(entry_names::buffer_allocate)(-1),
               "negative buffer length");
}

// The first ping shows that replies do arrive, which gives the later silence its meaning. A
// missing reply cannot be waited for, so the child sleeps 200 ms and then looks. It exits with 0
// only if port 1 was answered and port 2 was not.
TEST_F(SafecoreLibraryDeathTest, AfterTheLastEngineShutsDownRepliesAreDropped) {
  // In a fresh process, so that this is the only engine the library knows.
  EXPECT_EXIT(
      {
        auto shutdown = core_.entry<decltype(&safecore_bridge_shutdown_callback)>(entry_names::shutdown_callback)();
        core_.dispatch(ping_function_number, 1, core_.arguments([](Writer& w) { w.write_text("before"); }));
        const bool before = !ReplyCollector::instance().wait_for(1).empty();
        shutdown(nullptr);
        core_.dispatch(ping_function_number, 2, core_.arguments([](Writer& w) { w.write_text("after"); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const bool after = ReplyCollector::instance().has(2);
        std::exit(before && !after ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Reads the file's dynamic symbol table with nm and does not load the library, hence no fixture.
TEST(SafecoreExports, ExactlyTheBridgeEntriesAreExported) {
  const std::string command = std::string("nm -D --defined-only ") + SAFECORE_LIBRARY_PATH;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), &pclose);
  ASSERT_TRUE(pipe);
  std::set<std::string> exported;
  char line[1024];
  while (fgets(line, sizeof line, pipe.get())) {
    std::istringstream fields(line);
    std::string address, type, name;
    // A defined symbol is printed as address, type and name; a line with fewer fields is skipped.
    if (fields >> address >> type >> name) exported.insert(name);
  }
  const std::set<std::string> expected = {
      entry_names::dispatch,        entry_names::call_sync,       entry_names::content_hash,
      entry_names::buffer_allocate, entry_names::buffer_resize,   entry_names::buffer_free,
      entry_names::set_post_hook,   entry_names::init_engine_api, entry_names::shutdown_callback,
      entry_names::callback_output, entry_names::release_block,   entry_names::attention_descriptor,
      entry_names::shutdown,
  };
  // The sets must be equal, so a leaked symbol fails as surely as a lost entry. If nm prints
  // nothing, the empty set fails too.
  EXPECT_EQ(exported, expected);
}

}  // namespace library_test
}  // namespace safecore::bridge
