// Usage scores: the 14-day decay, the cap, pruning between 60 and 62 days,
// damaged stored records, the record's shape as jq reads it, and the
// rate-prompt gate with the feature version.
#include "app_core/services/usage_stats_service.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include <fmt/format.h>

#include "app_core/tests/gui_test_support.hpp"
#include "base/tests/temp_dir.hpp"

namespace app_core::services {
namespace usage_stats_service_test {

using namespace std::chrono_literals;
constexpr std::int64_t day_ms = 86'400'000;

class UsageStats : public ::testing::Test {
 protected:
  void SetUp() override { testing::ensure_application(); }

  // Opens a store on the test's own temporary folder. Without a record the key stays unset, which
  // is how a first start looks; with one, the record is in place before a service is built on the
  // store.
  std::shared_ptr<PreferencesStore> store_with(std::optional<PrefValue> record) {
    auto store = PreferencesStore::open(folder_ / "preferences.json");
    if (record) (void)store->set(usage_stats_key, *record);
    return store;
  }
  // value() throws on JSON that does not parse, so a typing slip in a test's literal fails that
  // test instead of passing as a damaged record.
  static PrefValue parsed(std::string_view json) { return parse_pref_json(json).value(); }
  // Waits for the use to be recorded, so scores and store can be read right after. A failed ASSERT
  // leaves only this helper; the calling test goes on.
  void use(UsageStatsService& service, const std::string& id) {
    auto done = testing::wait_for(service.record_use(id));
    ASSERT_TRUE(done && done->has_value());
  }

  base::testing::TempDir folder_{"orbalen-usage"};
  base::testing::TestClock clock_;
};

TEST_F(UsageStats, AFirstUseScoresOneAtTheCurrentTime) {
  UsageStatsService service(store_with({}), clock_);
  use(service, "a");
  // An exact comparison works because the test clock stands still until it is advanced.
  EXPECT_EQ(*service.scores().find("a"), (UsageEntry{clock_.unix_ms(), 1.0}));
}

TEST_F(UsageStats, ScoresHalveEveryFourteenDaysAndStopAtSixtyFour) {
  const auto now = clock_.unix_ms();
  // Doubled braces are literal ones for fmt. A score of 2.0 stored 14 days ago has halved once, to
  // 1.0.
  auto store = store_with(parsed(fmt::format(R"({{"a": {{"s": 2.0, "t": {}}}}})", now - 14 * day_ms)));
  UsageStatsService service(store, clock_);
  EXPECT_DOUBLE_EQ(service.score("a"), 1.0);
  // The use adds one to the decayed score, 1.0 + 1, and not to the stored 2.0, which would give
  // 3.0.
  use(service, "a");
  EXPECT_DOUBLE_EQ(service.scores().find("a")->score, 2.0);

  // With the use after the loop, 71 uses within 700 ms: decay over that span is negligible, so
  // without the cap the score would be close to 71.
  for (int i = 0; i < 70; ++i) {
    clock_.advance(10ms);
    (void)service.record_use("b");
  }
  use(service, "b");
  EXPECT_DOUBLE_EQ(service.scores().find("b")->score, 64.0);
  // A stored time in the future leaves the score as it is.
  EXPECT_DOUBLE_EQ(usage_score_at(UsageEntry{now + day_ms, 3.0}, now), 3.0);
}

TEST_F(UsageStats, AnEntryDecayedBelowTheThresholdGoesAtTheNextUseOfAnyItem) {
  const auto now = clock_.unix_ms();
  auto store = store_with(parsed(fmt::format(R"({{"old62": {{"s": 1.0, "t": {}}}, "old60": {{"s": 1.0, "t": {}}}}})",
                                             now - 62 * day_ms, now - 60 * day_ms)));
  UsageStatsService service(store, clock_);
  // 2^(-62/14) is about 0.046 and 2^(-60/14) about 0.051, so the threshold lies between the two.
  // Reading a score removes nothing: both entries are still there until the next use.
  EXPECT_NEAR(service.score("old62"), 0.046, 0.001);
  EXPECT_NEAR(service.score("old60"), 0.051, 0.001);
  use(service, "fresh");
  EXPECT_EQ(service.scores().find("old62"), nullptr);
  EXPECT_NE(service.scores().find("old60"), nullptr);
  EXPECT_EQ(service.scores().order(), (std::vector<std::string>{"old60", "fresh"}));
}

TEST_F(UsageStats, DamagedRecordsLoadWhatPrecedesTheDamage) {
  struct Case {
    const char* stored;
    std::vector<std::string> loaded;
  };
  // Damage is handled in two ways. An entry that is no object or lacks a field is skipped and
  // reading goes on, so "b" loads. A field of the wrong type ends the reading: "a" before it
  // stays, while "c" is dropped though well formed.
  const std::vector<Case> cases = {
      {"[]", {}},
      {"null", {}},
      {R"({"a": {"s": 3}, "b": {"s": 1.5, "t": 7}})", {"b"}},
      {R"({"a": 5, "b": {"s": 1, "t": 7.9}})", {"b"}},
      {R"({"a": {"s": 1, "t": 2}, "b": {"s": "x", "t": 3}, "c": {"s": 1, "t": 4}})", {"a"}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.stored);
    const auto record = parsed(row.stored);
    EXPECT_EQ(read_usage_record(&record).order(), row.loaded);
    // The same record stored as JSON text reads alike.
    PrefValue as_text{std::string(row.stored)};
    EXPECT_EQ(read_usage_record(&as_text).order(), row.loaded);
  }
  const auto fractional = parsed(R"({"b": {"s": 1, "t": 7.9}})");
  // A fractional time is cut, not rounded: 7.9 becomes 7.
  EXPECT_EQ(read_usage_record(&fractional).find("b")->at, 7);
}

TEST_F(UsageStats, TheStoredRecordHoldsScoreAndTimeOfEachItemInOrder) {
  auto store = store_with({});
  UsageStatsService service(store, clock_);
  use(service, "first");
  clock_.advance(1s);
  use(service, "second");
  // Using "first" again updates its entry in place, so it keeps its position ahead of "second".
  use(service, "first");
  const auto file = (folder_ / "preferences.json").string();
  std::string output;
  // Reads the file through a separate program, so the test needs jq on the path and a system with
  // popen. It compares types instead of values, as the first score is not a round number.
  FILE* pipe = ::popen(("jq -c '.usage_stats_v1 | to_entries | map([.key, (.value | keys), (.value.s | type), "
                        "(.value.t | type)])' '" +
                        file + "'")
                           .c_str(),
                       "r");
  ASSERT_NE(pipe, nullptr);
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  ::pclose(pipe);
  EXPECT_EQ(output, R"([["first",["s","t"],"number","number"],["second",["s","t"],"number","number"]])"
                    "\n");
  const auto text = write_pref_json(*store->find(usage_stats_key), false);
  // One second of decay leaves the first score just under 2.0, so the expected text takes it from
  // the service. Both times are equal because the clock did not move between the last two uses.
  EXPECT_EQ(text, fmt::format(R"({{"first":{{"s":{},"t":{}}},"second":{{"s":1.0,"t":{}}}}})",
                              service.scores().find("first")->score, clock_.unix_ms(), clock_.unix_ms()));
}

TEST(EngagementGate, AsksOnlyAfterTenUnlocksAWeekOfUseAndFourMonthsSinceTheLastAsk) {
  const std::int64_t now = 1'750'000'000'000;
  // Every condition holds here, the ten unlocks exactly at the minimum, so a row that changes one
  // field shows the effect of that field alone.
  const EngagementInputs ready{0, "1.3", "1.4", now - 8 * day_ms, false, now, 10};
  struct Case {
    const char* name;
    std::function<void(EngagementInputs&)> change;
    bool asks;
  };
  // The rows close in on the limits from both sides: nine unlocks against ten, six days against
  // eight, 119 days against 121. A first launch of 0 means not noted; taken as a time it would be
  // decades ago and pass.
  const std::vector<Case> cases = {
      {"all conditions met", [](EngagementInputs&) {}, true},
      {"never", [](EngagementInputs& in) { in.never = true; }, false},
      {"asked for this version", [](EngagementInputs& in) { in.asked_version = "1.4"; }, false},
      {"nine unlocks", [](EngagementInputs& in) { in.unlock_count = 9; }, false},
      {"first launch not noted", [](EngagementInputs& in) { in.first_launch_at = 0; }, false},
      {"six days in", [&](EngagementInputs& in) { in.first_launch_at = now - 6 * day_ms; }, false},
      {"asked 119 days ago", [&](EngagementInputs& in) { in.last_asked_at = now - 119 * day_ms; }, false},
      {"asked 121 days ago", [&](EngagementInputs& in) { in.last_asked_at = now - 121 * day_ms; }, true},
      {"never asked, no version", [](EngagementInputs& in) { in.asked_version.reset(); }, true},
  };
  for (const auto& row : cases) {
    auto inputs = ready;
    row.change(inputs);
    EXPECT_EQ(engagement_gate::should_ask(inputs), row.asks) << row.name;
  }
}

TEST(EngagementGate, TheFeatureVersionIsMajorDotMinor) {
  // Everything from "+" on is dropped, blanks around the parts are trimmed, and a missing or blank
  // minor becomes 0. An empty major gives a bare "0" with no minor. The parts stay text, so "1.10"
  // does not shrink to "1.1".
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"1.4.2+15", "1.4"},  {"2", "2.0"}, {"", "0"},       {"3. ", "3.0"},
      {" 5 . 7 .1", "5.7"}, {"+9", "0"},  {"1.10", "1.10"}};
  for (const auto& [version, feature] : cases)
    EXPECT_EQ(engagement_gate::feature_version_of(version), feature) << version;
}

}  // namespace usage_stats_service_test
}  // namespace app_core::services
