// The access log as the pipe writes it: one entry per AI read in the
// item's vault, none for a refused read, the appender's own entries with
// their channel, a log that cannot be read left as it was, and reads that
// leave the log file alone once the session has read it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "base/file_identity.hpp"
#include "safecore/socket_requests/ai_access_append.hpp"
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

// The session remembers the log file its records extend: later reads add
// their record and neither read nor write the file, until something else
// replaces it, and then the next read's entry extends the new one.
TEST_F(AiAccessLogPipe, TheSessionReadsTheLogFileOncePerVersion) {
  const auto path = vault_core::ai_access_log::log_path(folder());
  auto read_github = [&] {
    clock.advance(std::chrono::milliseconds(1));
    return ask_as_ai(R"({"type":"cli_get","selector":"github"})")["ok"] == true;
  };
  auto session_remembers = [&] {
    auto known = state.with_session("default", [](safecore::session::Session& session) -> safecore::CoreResult<bool> {
      return session.ai_log_cursor.settled;
    });
    return known && *known;
  };
  ASSERT_TRUE(read_github());  // the first entry writes the log file whole
  const auto settled = [&] {
    const std::int64_t seen_at = base::file_clock_now_ns();
    const auto identity = base::file_identity(path);
    return identity && base::identity_settled(*identity, seen_at);
  };
  while (!settled()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(read_github());
  ASSERT_TRUE(session_remembers());
  const std::string file = safecore::test::read_text(path);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(read_github());
  EXPECT_EQ(safecore::test::read_text(path), file);
  EXPECT_EQ(log().entries.size(), 5u);

  ASSERT_TRUE(vault_core::ai_access_log::save(folder(), handle().keys, vault_core::AiAccessLog{1, {}}));
  ASSERT_TRUE(read_github());
  const auto entries = log().entries;
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].at, clock.unix_ms());
}

TEST_F(AiAccessLogPipe, AppenderCutsTheClientAndNamesTheChannel) {
  const auto id = *base::parse_uuid(ids.at("GitHub"));
  const std::string long_name = std::string(62, 'a') + "奥柏伦";
  safecore::socket_requests::append_ai_access_log(state, long_name, true, id, "ask", "phone");
  const auto entries = log().entries;
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].client, std::string(62, 'a') + "奥柏");
  EXPECT_EQ(entries[0].via, "phone");
  EXPECT_FALSE(entries[0].unverified);
}

}  // namespace ai_access_log_pipe_test
