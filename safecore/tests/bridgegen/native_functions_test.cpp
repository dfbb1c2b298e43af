// The native-socket functions of the UI through the real dispatcher over the
// generated wire table: argument bytes as the UI writes them, the core
// functions on the process's own pipe state, the reply bytes decoded.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "generated/safecore/api/native/records.hpp"
#include "generated/safecore/bridge/generated/codec.hpp"
#include "safecore/bridge/dispatch.hpp"
#include "safecore/bridge/runtime.hpp"
#include "safecore/cli_confirm/registry.hpp"
#include "safecore/lock/mutex.hpp"
#include "safecore/native_socket/browser_caller.hpp"
#include "safecore/native_socket/pipe_state.hpp"
#include "safecore/session/state.hpp"
#include "safecore/tests/bridge_test_support.hpp"
#include "safecore/tests/bridgegen/wire_calls.hpp"
#include "safecore/tests/bridgegen/written.hpp"
#include "safecore/tests/core_test_support.hpp"

namespace native_functions_test {

namespace gen = safecore::bridge::generated;
namespace native = safecore::native_socket;
namespace socket_requests = safecore::socket_requests;
using bridgegen_test::Bytes;
using bridgegen_test::hex;
using safecore::bridge::OnMalformed;
using safecore::bridge::Reader;
using safecore::bridge::Writer;
using safecore::bridge::test::ReplyCollector;
using Encode = std::function<void(Writer&)>;
using namespace std::chrono_literals;

// Each test writes arguments with a Writer, calls a function by number and decodes the reply,
// which opens with kind 0 for success or 1 for an error. Many tests also reach into the same
// process-wide pipe state directly, either to set up what a call should report or to check what a
// call changed. Because that state outlives a test, the fixture stops the server on teardown, and
// tests drain or restore what they touch. Calls that block until the UI reacts run on a second
// thread while the test polls as the UI would.
const Bytes unit_reply = {0};
const Bytes false_reply = {0, 0};
const Bytes true_reply = {0, 1};
// The same bytes as false_reply: an absent optional and a false bool both encode as a single 0
// after the kind byte. The two names tell the reader which type the function returns.
const Bytes none_reply = {0, 0};

void no_arguments(Writer&) {}

// A success reply's bytes with a reader past its kind byte.
struct NativeReply {
  // The reader is built over the member bytes and not over the moved-from parameter, so bytes must
  // stay declared before reader: members are initialized in declaration order.
  explicit NativeReply(Bytes reply) : bytes(std::move(reply)), reader(bytes, OnMalformed::Error) {
    // This read also consumes the kind byte, leaving the reader at the payload. A wrong kind is
    // recorded without stopping, since the fatal assertions of GoogleTest cannot be used in a
    // constructor.
    EXPECT_EQ(reader.read_u8(), 0) << "not a success reply: " << hex(bytes);
  }
  // Keeps the reader paired with the bytes it was built over. Deleting the copy also suppresses
  // the implicit move, so a reply has to be constructed in place.
  NativeReply(const NativeReply&) = delete;
  Bytes bytes;
  Reader reader;
};

// Returns the message of an error reply with tag 9, and nullopt for a success or another tag. The
// tag is read only once the kind is known to be 1, because a success reply has no tag there.
std::optional<std::string> invalid_input_text(const Bytes& reply) {
  Reader reader(reply, OnMalformed::Error);
  if (reader.read_u8() != 1 || reader.read_i32() != 9) return std::nullopt;
  return reader.read_text();
}

class NativeFunctions : public ::testing::Test {
 protected:
  void SetUp() override { bridgegen_test::collect_replies(); }
  // Function 186 stops the server, so a test that ends early does not leave one running for the
  // next. Calling it with no server running is fine, as
  // StartTwiceKeepsTheServerAndStopRemovesTheToken checks.
  void TearDown() override { call(186); }
  Bytes call(std::int32_t number, const Encode& encode = no_arguments) {
    // The port number goes up with every call, so no two calls of a test share one.
    return bridgegen_test::call_on_port(number, next_port_++, encode);
  }
  safecore::test::TempDir dir_;
  // Declared after dir_ because its value is a path inside it; destruction runs in reverse, so the
  // variable's guard goes before the directory does.
  safecore::test::ScopedEnv runtime_{"XDG_RUNTIME_DIR", (dir_ / "run").c_str()};
  std::int64_t next_port_ = 7100;
};

TEST_F(NativeFunctions, LanguageAndTheOneShotFlags) {
  auto& language = safecore::session::core_state().reply_language();
  // The language belongs to the process's core state and not to the fixture, so the old value is
  // kept and put back below.
  const bool was = language.chinese();
  EXPECT_EQ(call(176, [](Writer& w) { w.write_bool(false); }), unit_reply);
  EXPECT_FALSE(language.chinese());
  EXPECT_EQ(call(176, [](Writer& w) { w.write_bool(true); }), unit_reply);
  EXPECT_TRUE(language.chinese());
  language.set_chinese(was);

  EXPECT_EQ(call(192), false_reply);
  // Function 192 reads the flag and clears it in one step: one mark gives true once, and the next
  // call gives false again.
  native::mark_external_mutation();
  EXPECT_EQ(call(192), true_reply);
  EXPECT_EQ(call(192), false_reply);

  EXPECT_EQ(call(194), false_reply);
  // The lock request follows the same pattern through function 194, so a single request cannot
  // lock the UI twice.
  native::pipe_state().popup.request_lock();
  EXPECT_EQ(call(194), true_reply);
  EXPECT_EQ(call(194), false_reply);
}

TEST_F(NativeFunctions, TheInboxReportIsHandedOverOnce) {
  (void)native::pipe_state().inbox.take_report(0ms);
  // Decodes the reply as a counted list. An empty list is still a success reply, so it passes the
  // kind check in NativeReply.
  const auto entries_of = [&](const Bytes& reply) {
    NativeReply taken(reply);
    return safecore::bridge::read_list(taken.reader, [](Reader& in) {
      safecore::api::native::AiInboxEntry entry;
      gen::decode(in, entry);
      return entry;
    });
  };
  // Two dropped items become one summary entry, not two: it is neither ok nor pending, and its
  // detail text contains the count 2.
  native::pipe_state().inbox.note_dropped(2);
  const auto entries = entries_of(call(191));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_FALSE(entries[0].ok);
  EXPECT_FALSE(entries[0].pending);
  EXPECT_NE(entries[0].detail.find('2'), std::string::npos);
  EXPECT_TRUE(entries_of(call(191)).empty());
}

TEST_F(NativeFunctions, StartTwiceKeepsTheServerAndStopRemovesTheToken) {
  EXPECT_EQ(call(76), false_reply);
  ASSERT_EQ(call(184), unit_reply);
  EXPECT_EQ(call(76), true_reply);
  auto& pipe = native::pipe_state();
  // The lambda limits the lock to the moment the path is copied out, so the server mutex is not
  // held during the calls that follow.
  const std::filesystem::path token_path = [&] {
    const safecore::lock::MutexLock hold(pipe.server_mutex);
    return pipe.server->endpoint().token;
  }();
  const std::string token = safecore::test::read_text(token_path);
  ASSERT_EQ(call(184), unit_reply);
  // The unchanged token is the evidence that the second start kept the first server and did not
  // replace it.
  EXPECT_EQ(safecore::test::read_text(token_path), token);
  EXPECT_EQ(call(186), unit_reply);
  EXPECT_EQ(call(76), false_reply);
  EXPECT_FALSE(std::filesystem::exists(token_path));
  EXPECT_EQ(call(186), unit_reply) << "stopping a stopped server";
}

TEST_F(NativeFunctions, ConfirmationsArePolledWatchedAndAnswered) {
  EXPECT_EQ(call(117), none_reply);
  std::expected<safecore::cli_confirm::ConfirmAnswer, std::string> answer;
  // request_confirmation blocks until an answer arrives, so it needs its own thread. That thread
  // writes answer, and the test must not read it before the join.
  std::thread blocked([&] { answer = safecore::cli_confirm::request_confirmation("fill", "Fill\nwebsite\ta"); });
  std::optional<safecore::api::native::CliConfirmRequest> shown;
  // The first polls may run before the thread has registered its request and then find nothing.
  // The loop sleeps 1 ms after each miss and gives up after 3000 tries, at least three seconds.
  for (int i = 0; i < 3000 && !shown; ++i) {
    NativeReply polled(call(117));
    if (polled.reader.read_presence()) {
      shown.emplace();
      gen::decode(polled.reader, *shown);
    } else {
      std::this_thread::sleep_for(1ms);
    }
  }
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->op, "fill");
  EXPECT_EQ(shown->details, "Fill\nwebsite\ta");
  // Puts the request id in front of the other arguments, as functions 18, 157 and 158 all expect.
  // The id is copied into the returned lambda.
  const auto with_id = [&](std::function<void(Writer&)> more) {
    return [id = shown->id, more](Writer& w) {
      w.write_u64(id);
      more(w);
    };
  };
  // Function 18 says whether the request is still open: true here, and false once the asking
  // thread has received its answer.
  EXPECT_EQ(call(18, with_id([](Writer&) {})), true_reply);
  EXPECT_EQ(call(158, with_id([](Writer& w) {
                   w.write_bool(true);
                   w.write_bool(true);
                 })),
            unit_reply);
  blocked.join();
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->approved && answer->remember);
  EXPECT_EQ(call(18, with_id([](Writer&) {})), false_reply);
  EXPECT_EQ(call(157, with_id([](Writer& w) { w.write_bool(false); })), unit_reply) << "finished: ignored";
}

TEST_F(NativeFunctions, TimedGrantsAreClampedAndReplacedPerKey) {
  const std::string project = "0190a0b0-c0d0-7e0f-a1b2-c3d4e5f60718";
  // Returns the end of the grant in Unix milliseconds, which is why the checks below subtract a
  // start time taken before the call.
  const auto grant = [&](std::string stage, std::uint64_t seconds) {
    NativeReply granted(call(66, [&](Writer& w) {
      w.write_text(project);
      w.write_text(stage);
      w.write_u64(seconds);
    }));
    return granted.reader.read_i64();
  };
  auto& grants = native::pipe_state().timed_grants;
  const std::int64_t before = base::system_clock().unix_ms();
  const std::int64_t short_end = grant("dev", 5);
  // The 5 seconds asked for are raised to the minimum of 60, so the end lies at least 60,000 ms
  // after before. The extra second in the upper bound allows for time passing between the clock
  // reading and the call.
  EXPECT_GE(short_end - before, 60'000);
  EXPECT_LT(short_end - before, 61'000);
  // The 100,000 seconds asked for are cut to 86,400, one day, or 86,400,000 ms. The stage is
  // trimmed and its case ignored, so " DEV " replaces the grant for "dev" instead of adding a
  // second one.
  const std::int64_t long_end = grant(" DEV ", 100'000);
  EXPECT_GE(long_end - before, 86'400'000);
  EXPECT_LT(long_end - before, 86'401'000);
  ASSERT_EQ(grants.entries()->size(), 1u) << "one entry per project and stage key";

  NativeReply probed(call(118, [&](Writer& w) {
    w.write_text(project);
    w.write_text("Dev");
  }));
  ASSERT_TRUE(probed.reader.read_presence());
  // The probe with "Dev" finds the later end, which shows that the second grant overwrote the
  // first one's time.
  EXPECT_EQ(probed.reader.read_i64(), long_end);
  EXPECT_EQ(call(165,
                 [&](Writer& w) {
                   w.write_text(project);
                   w.write_text("dev");
                 }),
            unit_reply);
  EXPECT_TRUE(grants.entries()->empty());
  const auto refused = invalid_input_text(call(66, [](Writer& w) {
    w.write_text("nope");
    w.write_text("dev");
    w.write_u64(60);
  }));
  ASSERT_TRUE(refused);
  EXPECT_TRUE(refused->starts_with("bad project id: ")) << *refused;
}

TEST_F(NativeFunctions, GrantsOfThisUnlockAreListedAndRevokedByExactClient) {
  const base::Uuid item = base::parse_uuid("0190a0b0-c0d0-7e0f-a1b2-c3d4e5f60718").value();
  auto& grants = native::pipe_state().temp_grants;
  grants.add(socket_requests::TempGrant{"Claude", item, 1234, true});
  NativeReply listed(call(87));
  ASSERT_EQ(listed.reader.read_count(), 1);
  safecore::api::native::AiTempGrant first;
  gen::decode(listed.reader, first);
  // The wire record orders the fields differently from TempGrant: client, item, 1234, true is
  // listed as item text, client, true, 1234.
  EXPECT_EQ(first, (safecore::api::native::AiTempGrant{item.to_string(), "Claude", true, 1234}));
  // The lower-case name differs from the stored "Claude" only in case, so this revoke must leave
  // the entry alone, unlike the stage names of timed grants.
  call(163, [&](Writer& w) {
    w.write_text(item.to_string());
    w.write_text("claude");
  });
  EXPECT_EQ(grants.entries().size(), 1u) << "the client name must match exactly";
  EXPECT_TRUE(invalid_input_text(call(163, [](Writer& w) {
                w.write_text("x");
                w.write_text("Claude");
              }))->starts_with("bad item id: "));
  // Function 164 takes no arguments and drops the whole list, whatever the client name.
  EXPECT_EQ(call(164), unit_reply);
  EXPECT_TRUE(grants.entries().empty());
}

// The allow-list the browser gate reads, through the two settings functions:
// listed as the file holds it, one entry revoked from the file itself.
TEST_F(NativeFunctions, AllowedBrowserExtensionsAreListedAndRevokedInTheirFile) {
  // Must live until the end of the test, because the allow-list file is looked up below this
  // directory on every access.
  safecore::test::ScopedEnv data("ORBALEN_DATA_DIR", (dir_ / "data").c_str());
  const std::filesystem::path file = dir_ / "data" / "orbalen" / "browser_extensions.json";
  const auto listed = [&] {
    NativeReply reply(call(210));
    return safecore::bridge::read_list(reply.reader, [](Reader& in) {
      safecore::api::native::AllowedWebExtension entry;
      gen::decode(in, entry);
      return entry;
    });
  };
  const auto revoke = [&](std::string_view browser, std::string_view extension) {
    return call(211, [&](Writer& w) {
      w.write_text(browser);
      w.write_text(extension);
    });
  };
  EXPECT_TRUE(listed().empty()) << "no file yet";

  const std::string chromium = "chrome-extension://abcdefghijklmnopabcdefghijklmnop/";
  const std::string firefox = "orbalen@tamsell.example";
  // The third value, the browser's profile path, is stored with the entry but is not part of the
  // listing, which shows browser, extension and time.
  ASSERT_TRUE(native::extension_allow_list().allow({"Chromium", chromium, "/home/u/.config/chromium"}, 1700000000123));
  ASSERT_TRUE(native::extension_allow_list().allow({"Firefox", firefox, "/home/u/.mozilla/firefox"}, 1700000000456));
  using Allowed = safecore::api::native::AllowedWebExtension;
  EXPECT_EQ(listed(),
            (std::vector<Allowed>{{"Chromium", chromium, 1700000000123}, {"Firefox", firefox, 1700000000456}}));

  EXPECT_EQ(revoke("Firefox", chromium), false_reply) << "browser and extension must both match";
  EXPECT_EQ(revoke("Chromium", chromium), true_reply);
  EXPECT_EQ(revoke("Chromium", chromium), false_reply) << "already gone";
  EXPECT_EQ(listed(), (std::vector<Allowed>{{"Firefox", firefox, 1700000000456}}));
  // Reads the file itself, so that a revoke which merely changed a list in memory would not pass.
  const std::string kept = safecore::test::read_text(file);
  EXPECT_EQ(kept.find(chromium), std::string::npos) << kept;
  EXPECT_NE(kept.find(firefox), std::string::npos) << kept;
  EXPECT_EQ(native::extension_allow_list().contains({"Chromium", chromium, "/home/u/.config/chromium"}), false)
      << "the gate asks again";

  // A damaged file is an I/O error (kind 1, tag 10), not an empty list.
  { std::ofstream(file, std::ios::trunc) << "{not json"; }
  // The truncating write also destroyed the Firefox entry that was still allowed. Both the listing
  // and a revoke must report the damage, since replying with an empty list or false would hide it
  // from the user.
  for (const Bytes& reply : {call(210), revoke("Firefox", firefox)}) {
    Reader reader(reply, OnMalformed::Error);
    EXPECT_EQ(reader.read_u8(), 1) << hex(reply);
    EXPECT_EQ(reader.read_i32(), 10) << hex(reply);
  }
}

TEST_F(NativeFunctions, AutofillQueuesForTheHostAndTheTabWaitChecksOnce) {
  NativeReply queued(call(49, [](Writer& w) {
    w.write_text("item-3");
    w.write_text("https://Fill.Example/login");
    w.write_presence(true);
    w.write_text("totp");
  }));
  EXPECT_EQ(queued.reader.read_text(), "fill.example");
  auto taken = native::pipe_state().fills.take_for_host("fill.example").value();
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->field, "all");
  EXPECT_EQ(invalid_input_text(call(49,
                                    [](Writer& w) {
                                      w.write_text("item-3");
                                      w.write_text("https://");
                                      w.write_presence(false);
                                    })),
            "url has no parseable host");
  // With a wait of 0 the call looks once and replies that there is no tab, so the test does not
  // block here.
  EXPECT_EQ(call(152,
                 [](Writer& w) {
                   w.write_presence(false);
                   w.write_u32(0);
                 }),
            none_reply);
}

TEST_F(NativeFunctions, PopupClipboardIsHandedOverOnce) {
  auto& popup = native::pipe_state().popup;
  // put_clipboard waits up to 5 seconds for the UI to take the value and returns true once it has,
  // so it runs beside the polling loop.
  std::thread copier([&] { EXPECT_TRUE(popup.put_clipboard({base::SecretString("s3cret"), "password"}, 5s)); });
  Bytes reply;
  // The assignment inside the condition keeps the first reply that is not none. Since a value is
  // handed over once, that reply must be saved and not fetched again.
  for (int i = 0; i < 3000 && (reply = call(193)) == none_reply; ++i) std::this_thread::sleep_for(1ms);
  copier.join();
  NativeReply handed(reply);
  ASSERT_TRUE(handed.reader.read_presence());
  safecore::api::native::PopupClipboard value;
  gen::decode(handed.reader, value);
  EXPECT_EQ(value.text.view(), "s3cret");
  EXPECT_EQ(value.context, "password");
  EXPECT_EQ(call(193), none_reply);
}

TEST_F(NativeFunctions, TheAccessLogNeedsTheUnlockedVault) {
  // Kind 1, then the error tag 0 in four bytes, then 0 for no cause. Nothing in this fixture
  // unlocks a vault, so both log functions must give exactly these bytes.
  const Bytes not_unlocked = {1, 0, 0, 0, 0, 0};
  EXPECT_EQ(call(9, [](Writer& w) { w.write_u32(0); }), not_unlocked);
  EXPECT_EQ(call(8), not_unlocked);
}

}  // namespace native_functions_test
