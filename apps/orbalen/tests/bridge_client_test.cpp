/*
 * Runs BridgeClient against a real core library living in the same process, from setting up and
 * sending arguments to decoding replies and dropping a client with a call outstanding. The fixture
 * creates the Qt application and loads the core before each test, because init looks up a library
 * that is already loaded and does not load one itself. Small helpers turn core functions into
 * futures, and await spins the event loop until a result is in, since completions are delivered on
 * the application's thread. A held call stays unanswered until a release is sent, which lets tests
 * choose the order of replies. The core is shared by all clients in the process, so one client can
 * release what another one holds.
 */
#include "apps/orbalen/bridge/bridge_client.hpp"

#include <dlfcn.h>
#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "apps/orbalen/tests/app_test_support.hpp"
#include "apps/orbalen/tests/test_core.hpp"
#include "safecore/bridge/runtime.hpp"

namespace apps::orbalen::bridge {
namespace bridge_client_test {

using Bytes = std::vector<std::uint8_t>;

// The encoder refers to the local `message`, so it is valid only while call() runs. The decoder
// captures nothing, because it runs later and on another thread.
Future<std::string> ping(BridgeClient& bridge, std::string_view message) {
  return bridge.call<std::string>(
      test_core::ping, Fallible::No, [&](Writer& args) { args.write_text(message); },
      [](Reader& reply) { return reply.read_text(); });
}

// The returned future stays open until release() is called, through this client or another one.
// Both lambdas are empty because the function takes no arguments and its reply carries no value.
Future<void> hold(BridgeClient& bridge) {
  return bridge.call<void>(
      test_core::hold, Fallible::No, [](Writer&) {}, [](Reader&) {});
}

Future<void> release(BridgeClient& bridge) {
  return bridge.call<void>(
      test_core::release, Fallible::No, [](Writer&) {}, [](Reader&) {});
}

// Makes the core reply with exactly `reply`, decoded as the caller says.
template <class T, class Decode>
Future<T> raw_reply(BridgeClient& bridge, const Bytes& reply, Fallible fallible, Decode decode) {
  // `reply` is captured by reference for encoding only, while `decode` is moved into the call
  // because it is needed after this function has returned.
  return bridge.call<T>(
      test_core::raw_reply, fallible, [&](Writer& args) { args.write_bytes(reply); }, std::move(decode));
}

// Waits (running the event loop) for the future's result.
template <class T>
typename Future<T>::Result await(Future<T> future) {
  // The callback shares ownership of the slot, so a reply that comes in after the wait has given
  // up still writes to live memory and not to a finished stack frame.
  auto result = std::make_shared<std::optional<typename Future<T>::Result>>();
  future.then(nullptr, [result](typename Future<T>::Result value) { result->emplace(std::move(value)); });
  const bool done = testing::process_events_until([&] { return result->has_value(); });
  // A timeout has the same kind as a call made before init, State; the message tells the two
  // apart.
  if (!done) return std::unexpected(CallError::make(CallErrorKind::State, "test: no reply in time"));
  return std::move(**result);
}

class BridgeClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::ensure_application();
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without its
    // core.
    ASSERT_TRUE(testing::load_test_core()) << dlerror();
  }

  // Returned by pointer so that a test can destroy a client midway. The check inside is an EXPECT
  // because ASSERT macros need a function returning void; after a failed init the client is still
  // returned, and its calls then fail with State errors.
  std::unique_ptr<BridgeClient> ready_client() {
    auto client = std::make_unique<BridgeClient>();
    auto ready = client->init(APP_TEST_CORE_NAME, test_core::content_hash);
    EXPECT_TRUE(ready.has_value()) << (ready ? "" : ready.error().message());
    return client;
  }
};

TEST_F(BridgeClientTest, ACallBeforeInitFailsAtOnce) {
  BridgeClient client;
  bool encoded = false;
  auto future = client.call<std::string>(
      test_core::ping, Fallible::No, [&](Writer&) { encoded = true; }, [](Reader& r) { return r.read_text(); });
  // No event loop has run yet, so the future must already be complete when call() returns. Only
  // then is peek() read.
  ASSERT_TRUE(future.is_ready());
  ASSERT_FALSE(future.peek()->has_value());
  EXPECT_EQ(future.peek()->error().kind(), CallErrorKind::State);
  EXPECT_NE(future.peek()->error().message().find("not initialised"), std::string::npos);
  EXPECT_FALSE(encoded);  // no argument buffer was made
}

TEST_F(BridgeClientTest, PingRoundTripCompletesOnTheGuiThread) {
  auto client = ready_client();
  QThread* completed_on = nullptr;
  std::optional<std::string> reply;
  ping(*client, "startup").then(nullptr, [&](Future<std::string>::Result result) {
    completed_on = QThread::currentThread();
    // An error leaves `reply` empty, so the wait below runs out and the test fails there.
    if (result) reply = *result;
  });
  ASSERT_TRUE(testing::process_events_until([&] { return reply.has_value(); }));
  EXPECT_EQ(*reply, "orbalen-pong: startup");
  // This is the thread that runs the event loop, so equality shows that the completion was brought
  // here from wherever the reply arrived.
  EXPECT_EQ(completed_on, QThread::currentThread());
}

// A long reply (a listing of every item) is decoded where the core posts
// it, so the window's thread only takes the value.
TEST_F(BridgeClientTest, AReplyIsDecodedOffTheThreadThatWaitsForIt) {
  auto client = ready_client();
  // Atomic because the decoding thread writes it and the test's thread reads it.
  std::atomic<QThread*> decoded_on = nullptr;
  std::optional<std::string> reply;
  client
      ->call<std::string>(
          test_core::ping, Fallible::No, [](Writer& args) { args.write_text("listing"); },
          [&decoded_on](Reader& r) {
            decoded_on = QThread::currentThread();
            return r.read_text();
          })
      .then(nullptr, [&](Future<std::string>::Result result) {
        if (result) reply = *result;
      });
  ASSERT_TRUE(testing::process_events_until([&] { return reply.has_value(); }));
  EXPECT_EQ(*reply, "orbalen-pong: listing");
  // Checked before the comparison below: a decoder that never ran would leave null here, and null
  // also differs from the current thread.
  ASSERT_NE(decoded_on.load(), nullptr);
  EXPECT_NE(decoded_on.load(), QThread::currentThread());
}

TEST_F(BridgeClientTest, InitialisingTwiceFailsAndKeepsTheFirstState) {
  auto client = ready_client();
  auto again = client->init(APP_TEST_CORE_NAME, test_core::content_hash);
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().kind(), CallErrorKind::State);
  EXPECT_NE(again.error().message().find("twice"), std::string::npos);
  // The refused second init must leave the first connection working, which only a full round trip
  // shows.
  EXPECT_EQ(await(ping(*client, "still here")).value(), "orbalen-pong: still here");
}

TEST_F(BridgeClientTest, AContentHashMismatchNamesBothValues) {
  BridgeClient client;
  // The number merely has to differ from the core's own hash. The message must contain both, so
  // that whoever reads it can see which side is out of step.
  auto ready = client.init(APP_TEST_CORE_NAME, 12345);
  ASSERT_FALSE(ready.has_value());
  EXPECT_EQ(ready.error().kind(), CallErrorKind::State);
  EXPECT_NE(ready.error().message().find("12345"), std::string::npos);
  EXPECT_NE(ready.error().message().find(std::to_string(test_core::content_hash)), std::string::npos);
  EXPECT_FALSE(client.is_initialised());
  EXPECT_FALSE(await(ping(client, "x")).has_value());
}

TEST_F(BridgeClientTest, ALibraryThatIsNotLoadedIsNotLoadedByTheClient) {
  BridgeClient client;
  auto ready = client.init("libnot_loaded_anywhere.so", test_core::content_hash);
  ASSERT_FALSE(ready.has_value());
  EXPECT_EQ(ready.error().kind(), CallErrorKind::Library);
  // RTLD_NOLOAD makes dlopen return a handle only if the library is already loaded, so this asks
  // whether init loaded it without loading it itself.
  EXPECT_EQ(dlopen("libnot_loaded_anywhere.so", RTLD_NOW | RTLD_NOLOAD), nullptr);
}

TEST_F(BridgeClientTest, ALibraryWithoutTheEntriesFailsWithTheMissingSymbolAndAHint) {
  // libsodium is loaded in this process but is no core library.
  Dl_info info{};
  // dladdr returns zero on failure. On success it gives the path of the library holding that
  // address, so init finds a loaded library and gets as far as looking up its symbols.
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&sodium_init), &info), 0);
  BridgeClient client;
  auto ready = client.init(info.dli_fname, test_core::content_hash);
  ASSERT_FALSE(ready.has_value());
  EXPECT_EQ(ready.error().kind(), CallErrorKind::Library);
  const std::string& message = ready.error().message();
  EXPECT_NE(message.find("Failed to lookup symbol 'safecore_bridge_content_hash'"), std::string::npos) << message;
  EXPECT_NE(message.find(std::string("by dlopen(") + info.dli_fname + ")"), std::string::npos) << message;
}

TEST_F(BridgeClientTest, RepliesAreReadByKind) {
  auto client = ready_client();
  auto read_u32 = [](Reader& r) { return r.read_u32(); };
  auto read_text = [](Reader& r) { return r.read_text(); };
  struct Case {
    const char* name;
    Bytes reply;
    Fallible fallible;
    // Picks the decoder: text if true, a 32-bit number if false. The result type is a template
    // argument, so the loop needs a branch for each.
    bool as_text;
    CallErrorKind kind;
    // Null means that only the kind of the error is compared.
    const char* message;
  };
  // The first byte is the reply kind: 0 a value, 1 an error, 2 a closed stream, 3 a failure with
  // text; 9 and 255 are unknown. In the failure case, 4 0 0 0 is the little-endian length of
  // "boom". The truncated case has two of the four bytes a number needs. In the malformed case,
  // 0xc3 opens a two-byte UTF-8 sequence that 0x28 cannot continue.
  const std::vector<Case> cases = {
      {"error to an infallible function",
       {1, 2, 0, 0, 0},
       Fallible::No,
       false,
       CallErrorKind::NoErrorDecoder,
       "an error reply arrived for a function without an error decoder: 01 02 00 00 00"},
      {"stream closed", {2}, Fallible::Yes, false, CallErrorKind::StreamClosed, "the reply stream was closed"},
      {"failure with text", {3, 4, 0, 0, 0, 'b', 'o', 'o', 'm'}, Fallible::Yes, false, CallErrorKind::Failure, "boom"},
      {"unknown kind", {9}, Fallible::Yes, false, CallErrorKind::UnsupportedMessage, "Unsupported message (action=9)"},
      {"kind 255", {255}, Fallible::No, false, CallErrorKind::UnsupportedMessage, "Unsupported message (action=255)"},
      {"truncated value", {0, 1, 0}, Fallible::Yes, false, CallErrorKind::Range, nullptr},
      {"malformed text", {0, 2, 0, 0, 0, 0xc3, 0x28}, Fallible::Yes, true, CallErrorKind::Format, nullptr},
      {"unknown error tag", {1, 21, 0, 0, 0}, Fallible::Yes, false, CallErrorKind::Unimplemented, ""},
  };
  // All cases go through one client, so each also shows that the bad reply before it left the
  // client usable.
  for (const auto& c : cases) {
    std::optional<CallError> error;
    if (c.as_text) {
      auto result = await(raw_reply<std::string>(*client, c.reply, c.fallible, read_text));
      if (!result) error = result.error();
    } else {
      auto result = await(raw_reply<std::uint32_t>(*client, c.reply, c.fallible, read_u32));
      if (!result) error = result.error();
    }
    ASSERT_TRUE(error.has_value()) << c.name;
    EXPECT_EQ(error->kind(), c.kind) << c.name << ": " << error->message();
    if (c.message) {
      EXPECT_EQ(error->message(), c.message) << c.name;
    }
  }
}

TEST_F(BridgeClientTest, AnErrorReplyFailsWithTheDecodedFfiError) {
  auto client = ready_client();
  // Kind 1, then tag 6 for the version conflict, then 7 and 9 as four-byte little-endian numbers,
  // and a last zero for the absent cause.
  auto result = await(raw_reply<std::uint32_t>(*client, {1, 6, 0, 0, 0, 7, 0, 0, 0, 9, 0, 0, 0, 0}, Fallible::Yes,
                                               [](Reader& r) { return r.read_u32(); }));
  ASSERT_FALSE(result.has_value());
  ASSERT_EQ(result.error().kind(), CallErrorKind::Ffi);
  ASSERT_NE(result.error().ffi_error(), nullptr);
  EXPECT_EQ(*result.error().ffi_error(), FfiError(FfiError_VersionConflict{7, 9}));
  EXPECT_EQ(result.error().message(), "FfiError.versionConflict(stored: 7, expected: 9)");
}

TEST_F(BridgeClientTest, BytesAfterTheValueAreIgnored) {
  auto client = ready_client();
  // Kind 0 and the number 5 take five bytes; 0xaa and 0xbb are left over and must not turn the
  // reply into an error.
  auto result = await(raw_reply<std::uint32_t>(*client, {0, 5, 0, 0, 0, 0xaa, 0xbb}, Fallible::Yes,
                                               [](Reader& r) { return r.read_u32(); }));
  EXPECT_EQ(result.value(), 5u);
}

TEST_F(BridgeClientTest, ArgumentBuffersStartAtEightBytesAndGrowThroughTheCore) {
  auto library = CoreLibrary::open(APP_TEST_CORE_NAME);
  ASSERT_TRUE(library.has_value());
  {
    Writer empty = library->new_argument_writer();
    const auto done = empty.finish();
    EXPECT_EQ(done.buffer_length, 8);
    EXPECT_EQ(done.used_length, 0);
    // finish() hands the buffer to the caller, who must give it back to the library. The length
    // passed is the allocated 8, not the 0 bytes used.
    library->free_buffer(done.data, done.buffer_length);
  }
  {
    Writer writer = library->new_argument_writer();
    // The length prefix takes 4 bytes and the letters 20, so 24 are needed. Doubling 8 would give
    // 16 or 32; the buffer ends at exactly 24.
    writer.write_text(std::string(20, 'p'));
    const auto done = writer.finish();
    EXPECT_EQ(done.buffer_length, 24);
    EXPECT_EQ(done.used_length, 24);
    library->free_buffer(done.data, done.buffer_length);
  }
  auto client = ready_client();
  const std::string long_text(100000, 'q');
  // The core answers with the length it read, so the text must have survived the growing of its
  // buffer.
  auto length = await(client->call<std::uint32_t>(
      test_core::text_length, Fallible::No, [&](Writer& args) { args.write_text(long_text); },
      [](Reader& r) { return r.read_u32(); }));
  EXPECT_EQ(length.value(), 100000u);
}

TEST_F(BridgeClientTest, CallsCompleteInTheOrderTheirRepliesArrive) {
  auto client = ready_client();
  // Needs no lock: both callbacks run on the application's thread, as they check themselves.
  std::vector<std::string> order;
  hold(*client).then(nullptr, [&](Future<void>::Result result) {
    EXPECT_TRUE(result.has_value());
    EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
    order.push_back("held");
  });
  ping(*client, "quick").then(nullptr, [&](Future<std::string>::Result result) {
    EXPECT_EQ(result.value(), "orbalen-pong: quick");
    EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
    order.push_back("quick");
  });
  // The hold was sent first but has no reply yet, so the single entry must come from the later
  // ping.
  ASSERT_TRUE(testing::process_events_until([&] { return order.size() == 1; }));
  EXPECT_EQ(order, (std::vector<std::string>{"quick"}));
  await(release(*client));
  // The await above covers only the reply to release itself; the held reply is separate and may
  // still be on its way.
  ASSERT_TRUE(testing::process_events_until([&] { return order.size() == 2; }));
  EXPECT_EQ(order, (std::vector<std::string>{"quick", "held"}));
}

TEST_F(BridgeClientTest, TwoEnginesShareTheCoreWithTheirOwnPorts) {
  auto main_window = ready_client();
  auto quick_access = ready_client();
  auto a = ping(*main_window, "main");
  auto b = ping(*quick_access, "panel");
  // Awaited in reverse order. The reply to `a` may come in meanwhile, so its future must keep the
  // value until then() is attached.
  EXPECT_EQ(await(b).value(), "orbalen-pong: panel");
  EXPECT_EQ(await(a).value(), "orbalen-pong: main");
}

// Standard output redirected to a file for as long as it lives.
class CapturedStdout {
 public:
  // Redirects the file descriptor and not a C++ stream, so that output from the core library is
  // caught too.
  CapturedStdout() : path_(std::string(::testing::TempDir()) + "app_stdout_XXXXXX") {
    // Text already buffered belongs to the real output and must leave before the descriptor
    // changes.
    std::fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    // mkstemp overwrites the X's in place, so from here on `path_` names the actual file.
    const int file = mkstemp(path_.data());
    dup2(file, STDOUT_FILENO);
    close(file);
  }
  ~CapturedStdout() {
    // Flushed while still redirected; after the dup2 below, captured text would spill into the
    // real output.
    std::fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
    std::remove(path_.c_str());
  }
  // Opens the file afresh on each call, so polling sees new output. Bytes still waiting in a stdio
  // buffer are not included.
  std::string text() const {
    std::ifstream in(path_);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }

 private:
  std::string path_;
  int saved_ = -1;
};

TEST_F(BridgeClientTest, RepliesForAClientThatIsGoneAreRefusedAndReleasedByTheCore) {
  auto staying = ready_client();
  auto leaving = ready_client();
  // Counted once both clients exist, so the difference below comes from the held call alone.
  const std::size_t ports_before = PortRegistry::process().open_count();
  bool completed = false;
  hold(*leaving).then(nullptr, [&](Future<void>::Result) { completed = true; });
  // An outstanding call keeps one port open; destroying its client must close it, although the
  // core has not answered.
  EXPECT_EQ(PortRegistry::process().open_count(), ports_before + 1);
  leaving.reset();
  EXPECT_EQ(PortRegistry::process().open_count(), ports_before);

  CapturedStdout out;
  // The release comes from the other client and makes the core post the held reply to a port that
  // is now closed.
  await(release(*staying));
  const std::string warning = safecore::bridge::refused_post_warning;
  // Polled, because the warning may be printed after the release has been answered.
  EXPECT_TRUE(testing::process_events_until([&] { return out.text().find(warning) != std::string::npos; }));
  EXPECT_FALSE(completed);
  EXPECT_EQ(await(ping(*staying, "after")).value(), "orbalen-pong: after");
}

}  // namespace bridge_client_test
}  // namespace apps::orbalen::bridge
