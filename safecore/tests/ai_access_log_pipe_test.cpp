// The access log as the pipe writes it: one entry per AI read in the
// item's vault, none for a refused read, the appender's own entries with
// their channel, and a log that cannot be read left as it was.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "safecore/native_socket/ai_access_append.hpp"
#include "safecore/tests/core_test_support.hpp"
#include "safecore/tests/pipe_visibility_support.hpp"
#include "vault_core/access_log/ai_access_log.hpp"

namespace ai_access_log_pipe_test {

namespace native = safecore::native_socket;

class AiAccessLogPipe : public safecore::test::VisibilityVaults {
 protected:
  vault_core::AiAccessLog log() { return vault_core::ai_access_log::read(folder(), handle().keys); }
};

TEST_F(AiAccessLogPipe, EveryAiReadLeavesOneEntry) {
  ASSERT_TRUE(ask_as_ai(R"({"type":"cli_get","selector":"github","field":"password"})")["ok"]);
  clock.advance(std::chrono::milliseconds(1));  // the same read in the same millisecond is one event
  ASSERT_TRUE(ask_as_ai(R"({"type":"cli_get","selector":"github"})")["ok"]);
  const auto entries = log().entries;
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].item_id.to_string(), ids.at("GitHub"));
  EXPECT_EQ(entries[0].action, "get");
  EXPECT_EQ(entries[0].client, "agent");
  EXPECT_EQ(entries[0].field, "password");
  EXPECT_TRUE(entries[0].unverified);  // a name over the socket is only claimed
  EXPECT_FALSE(entries[0].via.has_value());
  EXPECT_FALSE(entries[1].field.has_value());
}

TEST_F(AiAccessLogPipe, FailedReadsLeaveNothing) {
  ask_as_ai(R"({"type":"cli_get","selector":"diary"})");  // not open to AI
  EXPECT_TRUE(log().entries.empty());
}

TEST_F(AiAccessLogPipe, UnreadableLogIsKeptAndTheReadStillAnswers) {
  const auto path = vault_core::ai_access_log::log_path(folder());
  safecore::test::write_text(path, "damaged");
  EXPECT_TRUE(ask_as_ai(R"({"type":"cli_get","selector":"github"})")["ok"]);
  EXPECT_EQ(safecore::test::read_text(path), "damaged");
}

TEST_F(AiAccessLogPipe, AppenderCutsTheClientAndNamesTheChannel) {
  const auto id = *base::parse_uuid(ids.at("GitHub"));
  const std::string long_name = std::string(62, 'a') + "奥柏伦";
  native::append_ai_access_log(state, long_name, true, id, "ask", "phone");
  const auto entries = log().entries;
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].client, std::string(62, 'a') + "奥柏");
  EXPECT_EQ(entries[0].via, "phone");
  EXPECT_FALSE(entries[0].unverified);
}

}  // namespace ai_access_log_pipe_test
