// The attention signal that the window sleeps on: readable after a raise
// until drained, and raised by what a local client leaves for the user over
// the real socket (here a terminal's project link: a confirmation, then a
// change of the vault).
#include "safecore/attention/user_attention.hpp"

#include <gtest/gtest.h>
#include <poll.h>

#include <string>

#include "safecore/tests/project_pipe_support.hpp"

namespace attention_signal_test {

using nlohmann::json;
using safecore::attention::AttentionSignal;

bool readable(int descriptor) {
  pollfd watched{descriptor, POLLIN, 0};
  return ::poll(&watched, 1, 0) == 1 && (watched.revents & POLLIN) != 0;
}

TEST(AttentionSignal, IsReadableFromARaiseUntilDrained) {
  AttentionSignal signal;
  ASSERT_GE(signal.descriptor(), 0);
  EXPECT_FALSE(readable(signal.descriptor()));
  EXPECT_FALSE(signal.drain());
  signal.raise();
  signal.raise();
  EXPECT_TRUE(readable(signal.descriptor()));
  EXPECT_TRUE(signal.drain());  // both raises at once
  EXPECT_FALSE(readable(signal.descriptor()));
}

class AttentionOverTheSocket : public safecore::test::ProjectPipeVaults {};

TEST_F(AttentionOverTheSocket, ATerminalChangeRaisesItAndAnIdleSocketDoesNot) {
  auto& attention = safecore::attention::user_attention();
  (void)attention.drain();
  const json status = ask(R"({"type":"get_status","lang":"en"})");
  ASSERT_TRUE(status["ok"]) << status.dump();
  EXPECT_FALSE(readable(attention.descriptor()));  // a read leaves nothing for the user
  const json reply = ask(json{
      {"type", "project_link"},
      {"lang", "en"},
      {"name", "orders"},
      {"stage", "staging"},
      {"item", "Orders DB"},
      {"label", "db"}}.dump());
  ASSERT_TRUE(reply["ok"]) << reply.dump();
  EXPECT_TRUE(readable(attention.descriptor()));
  EXPECT_TRUE(attention.drain());
}

}  // namespace attention_signal_test
