// Both relays against the real core's socket server, through its test
// driver: the token the core wrote is accepted, pushed events arrive as
// the core wrote them, and the host ends when the core stops.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/tests/scoped_env.hpp"
#include "base/tests/temp_dir.hpp"
#include "platform/frame_io.hpp"
#include "platform/tests/framed_process.hpp"
#include "safecore/native_socket/events.hpp"
#include "safecore/tests/driver/driver_process.hpp"

namespace host_end_to_end_test {

using platform::testing::FramedProcess;

// No frame becomes a JSON null, and text that does not parse becomes a discarded value instead of
// an exception out of the parser.
nlohmann::json parsed(const std::optional<std::string>& frame) {
  return nlohmann::json::parse(frame.value_or("null"), nullptr, false);
}

// Members are built in the order they are declared: the folder first, as the two paths are taken
// from it, and the driver last, so it is created with the environment in place and destroyed
// before that environment is undone.
class HostEndToEnd : public ::testing::Test {
 protected:
  // Waits for the "ready " line, so a test goes on only when the core has reported itself up. The
  // ASSERT leaves just this function, which is why callers wrap the call in
  // ASSERT_NO_FATAL_FAILURE.
  void start_core() {
    driver_.send_line("correct horse battery staple");
    ASSERT_TRUE(driver_.read_line().starts_with("ready "));
  }

  base::testing::TempDir dir_{"orbalen-nh-e2e"};
  base::testing::ScopedEnv runtime_{"XDG_RUNTIME_DIR", (dir_.path() / "run").c_str()};
  base::testing::ScopedEnv data_{"ORBALEN_DATA_DIR", (dir_.path() / "data").c_str()};
  base::testing::ScopedEnv lang_{"ORBALEN_LANG", "en"};
  safecore::test::DriverProcess driver_;
};

TEST_F(HostEndToEnd, BrowserSessionThroughTheRealServer) {
  ASSERT_NO_FATAL_FAILURE(start_core());
  FramedProcess host(ORBALEN_NATIVE_HOST_PATH);
  ASSERT_TRUE(host.send(R"({"id":"s1","type":"get_status"})"));
  const auto status = parsed(host.receive());
  EXPECT_EQ(status["id"], "s1");
  EXPECT_EQ(status["ok"], true) << status.dump();
  EXPECT_EQ(status["data"]["unlocked"], true) << status.dump();

  // Nothing was asked here: the event is pushed by the core and must reach the browser unchanged,
  // so the raw text is compared.
  driver_.send_line("lock");
  EXPECT_EQ(host.receive(), std::string(safecore::native_socket::lock_state_event(true).view()));
  EXPECT_EQ(driver_.read_line(), "locked");

  // Refused by the host itself, so the reply is exact text.
  ASSERT_TRUE(host.send(R"({"id":"s2","type":"cli_list"})"));
  EXPECT_EQ(host.receive(), R"({"id":"s2","ok":false,"error":"permission_denied"})");
  // An array passes the host unchanged, so this error is the server's answer.
  ASSERT_TRUE(host.send("[1]"));
  const auto invalid = parsed(host.receive());
  EXPECT_EQ(invalid["ok"], false);
  EXPECT_TRUE(invalid["error"].get<std::string>().starts_with("invalid_request:")) << invalid.dump();

  // When the core goes, the host's read from the socket gives no message and the process ends with
  // 0. The connection was there from the start, so the fallback mode never wrote a line.
  driver_.send_line("stop");
  EXPECT_EQ(host.wait_for_exit(), 0);
  EXPECT_EQ(host.errors(), "[orbalen-native-host] parent verify: not macOS\n");
}

// A browser request that misses a field is answered with its own id, as
// every other reply, so the extension can settle the call that waits.
TEST_F(HostEndToEnd, ARequestMissingAFieldIsAnsweredWithItsId) {
  ASSERT_NO_FATAL_FAILURE(start_core());
  FramedProcess host(ORBALEN_NATIVE_HOST_PATH);
  ASSERT_TRUE(host.send(R"({"id":"t1","type":"get_totp_code","item_id":"0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b"})"));
  const auto reply = parsed(host.receive());
  EXPECT_EQ(reply["id"], "t1") << reply.dump();
  EXPECT_EQ(reply["ok"], false) << reply.dump();
  // Only the start is compared, as what follows the colon is the server's wording.
  EXPECT_TRUE(reply["error"].get<std::string>().starts_with("invalid_request:")) << reply.dump();
  driver_.send_line("stop");
  EXPECT_EQ(host.wait_for_exit(), 0);
}

// A message of exactly the browser's limit grows past the server's when the
// host adds the token: that message is refused, the relay stays.
TEST_F(HostEndToEnd, AMessageAtTheLimitKeepsTheRelay) {
  ASSERT_NO_FATAL_FAILURE(start_core());
  FramedProcess host(ORBALEN_NATIVE_HOST_PATH);
  const std::string head = R"({"id":"big","type":"get_status","pad":")";
  // The head ends inside the open "pad" string and the closing quote and brace take the 2 bytes
  // subtracted, so the sum is exactly the limit.
  const std::string largest = head + std::string(platform::frame_io::max_frame_bytes - head.size() - 2, 'a') + "\"}";
  ASSERT_EQ(largest.size(), platform::frame_io::max_frame_bytes);
  ASSERT_TRUE(host.send(largest));
  EXPECT_EQ(host.receive(), R"({"id":"big","ok":false,"error":"message_too_large"})");
  // The refusal alone would not show that the connection survived; this second answer does.
  ASSERT_TRUE(host.send(R"({"id":"after","type":"get_status"})"));
  const auto status = parsed(host.receive());
  EXPECT_EQ(status["id"], "after");
  EXPECT_EQ(status["ok"], true) << status.dump();
  EXPECT_EQ(host.finish(), 0);
}

// The first connection attempt fails, so the host starts in fallback mode and tries again for each
// message. Request "a" still finds no core and gets the host's own error. Request "b" finds one
// and is handed to the relay as its pending message, so it is answered and not lost in the switch.
TEST_F(HostEndToEnd, HostUpgradesWhenTheCoreStarts) {
  FramedProcess host(ORBALEN_NATIVE_HOST_PATH);
  ASSERT_TRUE(host.send(R"({"id":"a","type":"get_status"})"));
  EXPECT_EQ(host.receive(), R"({"id":"a","ok":false,"error":"vault_unavailable"})");
  ASSERT_NO_FATAL_FAILURE(start_core());
  ASSERT_TRUE(host.send(R"({"id":"b","type":"get_status"})"));
  EXPECT_EQ(parsed(host.receive())["ok"], true);
  EXPECT_EQ(host.finish(), 0);
  // Searched for rather than compared whole, as the line about the parent comes before it.
  EXPECT_NE(host.errors().find("[orbalen-native-host] app socket back \u2014 upgrading to pump\n"), std::string::npos);
}

// The same session through the main program's own command. The request has a numeric req_id and no
// id; the reply must keep the 7 as a number and also carry the id "ext-7".
TEST_F(HostEndToEnd, RelayCommandThroughTheRealServer) {
  ASSERT_NO_FATAL_FAILURE(start_core());
  FramedProcess relay(ORBALEN_BINARY_PATH, {"native-host"});
  ASSERT_TRUE(relay.send(R"({"req_id":7,"type":"get_status"})"));
  const auto status = parsed(relay.receive());
  EXPECT_EQ(status["req_id"], 7);
  EXPECT_EQ(status["id"], "ext-7");
  EXPECT_EQ(status["ok"], true) << status.dump();
  EXPECT_EQ(relay.finish(), 0);
}

}  // namespace host_end_to_end_test
