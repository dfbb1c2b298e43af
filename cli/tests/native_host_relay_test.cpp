// `orbalen native-host` as the browser runs it, against the scripted fake
// core (one request per connection, as the relay opens one per message).
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/tests/scoped_env.hpp"
#include "base/tests/temp_dir.hpp"
#include "cli/commands/native_host_relay.hpp"
#include "platform/tests/fake_core.hpp"
#include "platform/tests/framed_process.hpp"

namespace native_host_relay_test {

using platform::testing::Answer;
using platform::testing::FakeCore;
using platform::testing::FramedProcess;

// Runs the built program as a child process and talks to it in frames. The environment is set in
// the test process and inherited by the child, so a test has to start its relay while the fixture
// is alive.
class NativeHostRelay : public ::testing::Test {
 protected:
  std::unique_ptr<FramedProcess> start_relay() {
    return std::make_unique<FramedProcess>(ORBALEN_BINARY_PATH, std::vector<std::string>{"native-host"});
  }
  // Parses the request the core received at that position, counted from 0; at throws if fewer have
  // arrived, which fails the test.
  nlohmann::json sent(const FakeCore& core, std::size_t at) const {
    return nlohmann::json::parse(core.requests().at(at));
  }

  // Must stay the first member: members are built in order, and the variables below take their
  // values from its path.
  base::testing::TempDir dir_{"orbalen-relay"};
  base::testing::ScopedEnv runtime_{"XDG_RUNTIME_DIR", dir_.path().c_str()};
  base::testing::ScopedEnv data_{"ORBALEN_DATA_DIR", nullptr};
  base::testing::ScopedEnv lang_{"ORBALEN_LANG", "en"};
  base::testing::ScopedEnv config_{"XDG_CONFIG_HOME", dir_.path().c_str()};
};

TEST_F(NativeHostRelay, EnvelopeAndReplyCarryTheRequestId) {
  FakeCore core("tok-1");
  // Queued replies are used up in order, one for each message. This one brings a req_id of its
  // own, which the relay must replace with the caller's 7.
  core.queue(Answer{R"({"id":"ext-7","ok":true,"data":{"unlocked":true},"req_id":"theirs"})"});
  core.queue(Answer{R"({"id":"ext-\"abc\"","ok":true})"});
  core.queue(Answer{R"({"id":"anon","ok":true})"});
  auto relay = start_relay();
  ASSERT_TRUE(relay->send(R"({"req_id":7,"type":"get_status"})"));
  EXPECT_EQ(relay->receive(), R"({"data":{"unlocked":true},"id":"ext-7","ok":true,"req_id":7})");
  EXPECT_EQ(sent(core, 0), nlohmann::json::parse(R"({"id":"ext-7","lang":"en","token":"tok-1","type":"get_status"})"));
  // Compares the raw text as well, since the parsed comparison above would not notice a change in
  // key order or spacing.
  EXPECT_EQ(core.requests()[0], R"({"id":"ext-7","lang":"en","token":"tok-1","type":"get_status"})");
  ASSERT_TRUE(relay->send(R"({"req_id":"abc","type":"popup_lock"})"));
  EXPECT_EQ(relay->receive(), R"({"id":"ext-\"abc\"","ok":true,"req_id":"abc"})");
  // The id is "ext-" followed by the req_id as JSON text, so the number 7 gives ext-7, while the
  // string "abc" keeps its quotes.
  EXPECT_EQ(sent(core, 1)["id"], "ext-\"abc\"");
  ASSERT_TRUE(relay->send(R"({"type":"get_status"})"));
  // The message had no req_id, so none is added to the reply.
  EXPECT_EQ(relay->receive(), R"({"id":"anon","ok":true})");
  EXPECT_EQ(relay->finish(), 0);
  EXPECT_EQ(relay->errors(), "[orbalen native-host] parent verify: not macOS\n");
}

TEST_F(NativeHostRelay, OurIdTokenAndLangWinAndCallerKeysGo) {
  FakeCore core("tok-2");
  core.queue(Answer{R"({"ok":true})"});
  auto relay = start_relay();
  ASSERT_TRUE(relay->send(R"({"req_id":1,"type":"get_candidates","host":"a.example","id":"cli","token":"forged",)"
                          R"("lang":"zh","_peer":"p","client":"claude","term":"tty:9","project":"x"})"));
  EXPECT_EQ(relay->receive(), R"({"ok":true,"req_id":1})");
  // Only host and type come through from the caller. The id is built from req_id 1, token and
  // language are the relay's own, and the remaining keys are gone.
  EXPECT_EQ(sent(core, 0),
            nlohmann::json::parse(
                R"({"host":"a.example","id":"ext-1","lang":"en","token":"tok-2","type":"get_candidates"})"));
}

TEST_F(NativeHostRelay, OtherRequestTypesAreRefusedBeforeTheSocket) {
  FakeCore core;
  auto relay = start_relay();
  ASSERT_TRUE(relay->send(R"({"req_id":3,"type":"cli_resolve_ref","reference":"op://a/b"})"));
  EXPECT_EQ(relay->receive(), R"({"ok":false,"error":"permission_denied","kind":"socket","req_id":3})");
  // A type that is not a string is refused like an unlisted one, and without a req_id the refusal
  // carries none.
  ASSERT_TRUE(relay->send(R"({"type":10})"));
  EXPECT_EQ(relay->receive(), R"({"ok":false,"error":"permission_denied","kind":"socket"})");
  EXPECT_EQ(relay->finish(), 0);
  EXPECT_TRUE(core.requests().empty());
}

TEST_F(NativeHostRelay, FrameEdgeCases) {
  FakeCore core;
  core.set_script([](std::string_view) { return Answer{R"({"ok":true})"}; });
  auto relay = start_relay();
  // A zero length: an empty body that does not parse; the next one is read.
  ASSERT_TRUE(relay->send(""));
  // value_or turns a missing reply into the JSON text null, so the parse itself doesn't throw.
  const auto empty = nlohmann::json::parse(relay->receive().value_or("null"));
  EXPECT_EQ(empty["kind"], "parse_request");
  EXPECT_EQ(empty.contains("req_id"), false);
  // The largest frame is read (its envelope is then too large for the pipe).
  const std::string head = R"({"type":"get_status","pad":")";
  // The 2 stands for the closing quote and brace, so head, padding and ending add up to exactly
  // 1,048,576 bytes.
  ASSERT_TRUE(relay->send(head + std::string(1'048'576 - head.size() - 2, 'a') + "\"}"));
  const auto largest = nlohmann::json::parse(relay->receive().value_or("null"));
  EXPECT_EQ(largest["kind"], "socket");
  EXPECT_EQ(largest["error"].get<std::string>().rfind("Request too large: ", 0), 0u) << largest["error"];
  // The refused request must not end the relay: the next message is answered as usual.
  ASSERT_TRUE(relay->send(R"({"req_id":1,"type":"get_status"})"));
  EXPECT_EQ(relay->receive(), R"({"ok":true,"req_id":1})");
  // One byte more ends the relay after its error reply.
  ASSERT_TRUE(relay->send_raw(std::string("\x01\x00\x10\x00", 4)));
  // The four bytes 01 00 10 00 are a little-endian 0x100001, or 1,048,577. No body was sent, so
  // the length alone causes the refusal.
  EXPECT_EQ(relay->receive(), R"({"ok":false,"error":"frame too large: 1048577 bytes","kind":"frame_read"})");
  EXPECT_EQ(relay->wait_for_exit(), 0);
}

TEST_F(NativeHostRelay, InputEndingInsideABodyGivesOneErrorReply) {
  auto relay = start_relay();
  // The header announces 16 bytes but 5 follow. The explicit length of 9 is needed because the
  // zero bytes would otherwise end the string after the first byte.
  ASSERT_TRUE(relay->send_raw(std::string("\x10\x00\x00\x00{\"req", 9)));
  relay->close_input();
  const auto reply = nlohmann::json::parse(relay->receive().value_or("null"));
  EXPECT_EQ(reply["kind"], "frame_read");
  EXPECT_EQ(relay->receive(), std::nullopt);
  EXPECT_EQ(relay->wait_for_exit(), 0);
}

TEST_F(NativeHostRelay, InputEndingBetweenMessagesWritesNothing) {
  auto relay = start_relay();
  // The input ends on a frame boundary, which is a normal end: no error reply and exit status 0.
  relay->close_input();
  EXPECT_EQ(relay->receive(), std::nullopt);
  EXPECT_EQ(relay->wait_for_exit(), 0);
}

TEST_F(NativeHostRelay, WithoutTheDesktopEachMessageGetsTheConnectMessage) {
  auto relay = start_relay();
  // Two rounds show that a failed connection doesn't end the relay. No fake core is created in
  // this test.
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(relay->send(R"({"req_id":5,"type":"get_status"})"));
    const auto reply = nlohmann::json::parse(relay->receive().value_or("null"));
    EXPECT_EQ(reply["kind"], "socket");
    EXPECT_EQ(reply["req_id"], 5);
    EXPECT_EQ(reply["error"].get<std::string>().rfind("Can't connect to Orbalen (", 0), 0u) << reply.dump();
  }
  EXPECT_EQ(relay->finish(), 0);
}

TEST_F(NativeHostRelay, ReplyThatDoesNotParsePassesUnchanged) {
  FakeCore core;
  core.queue(Answer{"not json {"});
  auto relay = start_relay();
  ASSERT_TRUE(relay->send(R"({"req_id":1,"type":"get_status"})"));
  // The caller's req_id can't be put into a text that isn't JSON, so the reply goes through
  // without it.
  EXPECT_EQ(relay->receive(), "not json {");
}

}  // namespace native_host_relay_test
