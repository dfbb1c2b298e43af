// The sealed relay log: entries sealed to the AI inbox key under
// "ai-inbox/relay-log", pruned to 50, one file per answered request, the
// summary merge and queue, and the history read with its lock rule.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/encoding.hpp"
#include "crypto_core/recovery.hpp"
#include "safecore/relay/log.hpp"
#include "safecore/tests/account_fixture.hpp"
#include "safecore/tests/core_test_support.hpp"

namespace relay_log_test {

namespace fs = std::filesystem;
namespace relay = safecore::relay;

class RelayLog : public ::testing::Test {
 protected:
  void SetUp() override { publish_key(); }

  fs::path inbox() const { return dir.path() / "orbalen" / "ai-inbox"; }
  fs::path log_folder() const { return inbox() / "relay-log"; }
  fs::path summary_folder() const { return inbox() / "relay-summary"; }
  void publish_key(std::string text = {}) {
    fs::create_directories(inbox());
    if (text.empty()) text = base::hex_encode(keys.public_key) + "\n";
    safecore::test::write_text(inbox() / "pubkey.hex", text);
  }
  std::vector<std::string> names(const fs::path& folder) const {
    std::vector<std::string> out;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  static relay::RelayLogEntry entry(std::int64_t at, std::string result = "answered") {
    return relay::RelayLogEntry{at,           "agent", true,  "proj", "get",        "GitHub",     "password",
                                std::nullopt, result,  false, "r1",   std::nullopt, std::nullopt, std::nullopt};
  }
  static relay::RequestPlain request(std::string id = "0190a0b0-c0d0-7e0f-8a1b-2c3d4e5f6071") {
    relay::RequestPlain r;
    r.v = 2;
    r.request_id = std::move(id);
    r.client = "agent";
    r.selector = "GitHub";
    r.expires_at = 1'700'000'600;
    return r;
  }

  safecore::test::TempDir dir{"orbalen-relay-log"};
  safecore::test::ScopedEnv data_env{"ORBALEN_DATA_DIR", dir.path().c_str()};
  safecore::test::TestAccount account = safecore::test::shared_account();
  crypto_core::X25519KeyPair keys = crypto_core::account::ai_inbox_keypair(account.unlocked);
};

TEST_F(RelayLog, EntriesRoundTripInBothForms) {
  relay::RelayLogEntry e = entry(5);
  e.reads = std::vector<std::string>{"a", "b"};
  const std::string text = relay::encode_relay_log_entry(e);
  EXPECT_EQ(text, R"({"at":5,"client":"agent","verified":true,"project":"proj","kind":"get","selector":"GitHub",)"
                  R"("field":"password","detail":null,"result":"answered","delivered":false,"request_id":"r1",)"
                  R"("side":null,"reads":["a","b"],"ended":null})");
  EXPECT_EQ(relay::decode_relay_log_entry(text), e);
  auto positional = relay::decode_relay_log_entry(
      R"([5,"agent",true,"proj","get","GitHub","password",null,"answered",false,"r1",null,["a","b"],null])");
  EXPECT_EQ(positional, e);
  EXPECT_FALSE(relay::decode_relay_log_entry(R"({"at":5,"client":"agent"})").has_value());
}

TEST_F(RelayLog, NoOrBadPublicKeyWritesNothing) {
  for (const std::string& key : {std::string(), std::string("zz"), base::hex_encode(keys.public_key).substr(0, 62)}) {
    if (key.empty())
      fs::remove(inbox() / "pubkey.hex");
    else
      publish_key(key);
    relay::append_log_entry(entry(1));
    EXPECT_TRUE(names(log_folder()).empty()) << key;
  }
}

TEST_F(RelayLog, FoldersArePrivateAndTheFiftyFirstPrunesTheOldest) {
  for (int i = 0; i < 51; ++i) relay::append_log_entry(entry(1'700'000'000'000 + i));
  const auto files = names(log_folder());
  ASSERT_EQ(files.size(), 50U);
  EXPECT_TRUE(files.front().starts_with("1700000000001-")) << files.front();
  EXPECT_TRUE(files.front().ends_with(".sealed"));
  struct stat info {};
  ASSERT_EQ(::stat(log_folder().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700U);
  ASSERT_EQ(::stat((log_folder() / files.front()).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600U);
}

TEST_F(RelayLog, AnAnsweredRequestKeepsOneFileWithItsLatestResult) {
  relay::log_answer(request(), "received", 10);
  EXPECT_TRUE(relay::answer_logged(request()));
  relay::log_answer(request(), "answered", 20);
  const auto files = names(log_folder());
  ASSERT_EQ(files.size(), 1U);
  EXPECT_EQ(files[0], "1700000600000-0190a0b0c0d07e0f8a1b2c3d4e5f6071.sealed");
  const auto history = relay::read_history(keys);
  ASSERT_EQ(history.size(), 1U);
  EXPECT_EQ(history[0].result, "answered");
  EXPECT_EQ(history[0].side, "phone");
  EXPECT_TRUE(history[0].delivered);
}

TEST_F(RelayLog, FileSafeIdsKeepLettersAndDigitsUpTo64) {
  EXPECT_EQ(relay::file_safe_id("ab-CD_12.é/z"), "abCD12z");
  EXPECT_EQ(relay::file_safe_id(std::string(70, 'a') + "-b"), std::string(64, 'a'));
  EXPECT_EQ(relay::request_log_file_name(-9'223'372'036'854'775, "x"), "-9223372036854775000-x.sealed");
  EXPECT_EQ(relay::request_log_file_name(9'223'372'036'854'776, "x"), "9223372036854775807-x.sealed");
  EXPECT_EQ(relay::request_log_file_name(-9'223'372'036'854'776, "x"), "-9223372036854775808-x.sealed");
}

TEST_F(RelayLog, SummariesMergeIntoTheirEntryOrChangeNothing) {
  relay::log_answer(request("r1"), "granted:15", 10);
  relay::update_log_entry(relay::SummaryPlain{1, "r1", "agent", {"GitHub"}, "expired", std::nullopt}, keys);
  relay::update_log_entry(relay::SummaryPlain{1, "nobody", "agent", {"x"}, "revoked", std::nullopt}, keys);
  const auto history = relay::read_history(keys);
  ASSERT_EQ(history.size(), 1U);
  EXPECT_EQ(history[0].reads, std::vector<std::string>{"GitHub"});
  EXPECT_EQ(history[0].ended, "expired");
  EXPECT_EQ(history[0].result, "granted:15");
}

TEST_F(RelayLog, QueuedSummariesAreConsumedByTheNextRead) {
  relay::log_answer(request("r1"), "granted:5", 10);
  relay::queue_summary(relay::SummaryPlain{1, "r1", "agent", {"a", "b"}, "expired", "code"});
  relay::queue_summary(relay::SummaryPlain{1, "unknown", "agent", {}, "revoked", "code"});
  EXPECT_EQ(names(summary_folder()).size(), 2U);
  const auto history = relay::read_history(keys);
  EXPECT_TRUE(names(summary_folder()).empty());
  ASSERT_EQ(history.size(), 1U);
  EXPECT_EQ(history[0].reads, (std::vector<std::string>{"a", "b"}));
}

TEST_F(RelayLog, HistoryIsNewestFirstByTimeNotByName) {
  relay::append_log_entry(entry(300), "100-a.sealed");
  relay::append_log_entry(entry(100), "300-b.sealed");
  relay::append_log_entry(entry(200), "200-c.sealed");
  safecore::test::write_text(log_folder() / "150-broken.sealed", "not sealed");
  const auto history = relay::read_history(keys);
  ASSERT_EQ(history.size(), 3U);
  EXPECT_EQ(history[0].at, 300);
  EXPECT_EQ(history[1].at, 200);
  EXPECT_EQ(history[2].at, 100);
  EXPECT_TRUE(fs::exists(log_folder() / "150-broken.sealed"));
}

TEST_F(RelayLog, AnotherKeyReadsNothing) {
  relay::append_log_entry(entry(1));
  auto other = safecore::test::make_account();
  EXPECT_TRUE(relay::read_history(crypto_core::account::ai_inbox_keypair(other.unlocked)).empty());
  EXPECT_EQ(relay::read_history(keys).size(), 1U);
}

}  // namespace relay_log_test
