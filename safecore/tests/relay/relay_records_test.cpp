// The relay records: their strict reading, the version rules, the compact
// writing (byte for byte what the Python phone writes) and the exact
// authenticated texts.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/json/value.hpp"
#include "safecore/relay/item_json.hpp"
#include "safecore/relay/records.hpp"
#include "safecore/tests/relay/relay_test_support.hpp"

namespace relay_records_test {

namespace relay = safecore::relay;

constexpr std::string_view pubkey = "1c9fd88f45606d932a80c71824ae151d15d73e77de38e8e000852e614fae7019";

// A request record around `middle` (members after "v" and before the
// required tail), so each case names only what it is about.
std::string request_text(std::string_view v_and_middle) {
  return std::string(R"({"v":)") + std::string(v_and_middle) + R"(,"requester_pubkey":")" + std::string(pubkey) +
         R"(","expires_at":1700000600})";
}

struct RequestCase {
  std::string name;
  std::string text;
  std::string error;      // a part of the reader's message; empty: the read succeeds
  std::string auth_text;  // after the read
  std::string kind;       // after the version rule
  bool verified = false;  // after the version rule
  bool keeps_detail = false;
};

std::vector<RequestCase> request_cases() {
  const std::string tail = "|" + std::string(pubkey) + "|1700000600";
  return {
      {"version 0 reads as a plain get",
       request_text(R"(0,"request_id":"r0","client":"cli","kind":"ai_open","selector":"GitHub","field":"password",)"
                    R"("verified":true)"),
       "", "orbalen/rreq|v1|r0|cli|GitHub|password" + tail, "get", false, false},
      {"version 1 drops detail and project",
       request_text(R"(1,"request_id":"r1","client":"cli","kind":"ai_dup","selector":"s","detail":"why",)"
                    R"("project":"p","verified":true)"),
       "", "orbalen/rreq|v1|r1|cli|s|" + tail, "get", false, false},
      {"version 2 text",
       request_text(R"(2,"request_id":"r2","client":"cli","kind":"get","selector":"s","detail":"why",)"
                    R"("project":"p","verified":true)"),
       "", "orbalen/rreq|v2|r2|cli|get|s||why|p|true" + tail, "get", true, true},
      {"version 7 uses the version 3 text",
       request_text(R"(7,"request_id":"r7","client":"c","kind":"ai_open","selector":"s","field":null)"), "",
       "orbalen/rreq|v3|r7|c|ai_open|s||||false" + tail, "ai_open", false, false},
      {"no kind and no verified", request_text(R"(2,"request_id":"r","client":"c","selector":"s")"), "",
       "orbalen/rreq|v2|r|c|get|s||||false" + tail, "get", false, false},
      {"no selector is refused", request_text(R"(2,"request_id":"r","client":"c")"), "missing field `selector`", "", "",
       false, false},
      {"an extra member is skipped",
       request_text(R"(3,"request_id":"r","client":"c","selector":"s","extra":{"deep":[1,2,{"x":null}]})"), "",
       "orbalen/rreq|v3|r|c|get|s||||false" + tail, "get", false, false},
      {"a vertical bar in client stays as it is",
       request_text(R"(2,"request_id":"r","client":"host | agent","selector":"a|b")"), "",
       "orbalen/rreq|v2|r|host | agent|get|a|b||||false" + tail, "get", false, false},
      {"a member twice is refused", request_text(R"(2,"request_id":"r","client":"c","client":"d","selector":"s")"),
       "duplicate field `client`", "", "", false, false},
      {"a second value after the record is refused",
       request_text(R"(2,"request_id":"r","client":"c","selector":"s")") + " {}", "trailing characters", "", "", false,
       false},
      {"white space around the record is taken",
       " \n\t" + request_text(R"(2,"request_id":"r","client":"c","selector":"s")") + "\r\n", "",
       "orbalen/rreq|v2|r|c|get|s||||false" + tail, "get", false, false},
      {"v above 255 is refused", request_text(R"(256,"request_id":"r","client":"c","selector":"s")"), "u8", "", "",
       false, false},
      {"a string verified is refused",
       request_text(R"(2,"request_id":"r","client":"c","selector":"s","verified":"true")"), "expected a boolean", "",
       "", false, false},
      {"expires_at must fit 64 signed bits",
       R"({"v":2,"request_id":"r","client":"c","selector":"s","requester_pubkey":"k","expires_at":9223372036854775808})",
       "i64", "", "", false, false},
  };
}

TEST(RelayRecords, RequestReadingAndAuthTexts) {
  for (const auto& c : request_cases()) {
    SCOPED_TRACE(c.name);
    auto read = relay::read_request(c.text);
    if (!c.error.empty()) {
      ASSERT_FALSE(read.has_value());
      EXPECT_NE(read.error().find(c.error), std::string::npos) << read.error();
      EXPECT_NE(read.error().find("line 1 column"), std::string::npos) << read.error();
      continue;
    }
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(relay::request_auth_text(*read), c.auth_text);
    relay::apply_version_rule(*read);
    EXPECT_EQ(read->kind, c.kind);
    EXPECT_EQ(read->verified, c.verified);
    EXPECT_EQ(read->detail.has_value(), c.keeps_detail);
    EXPECT_EQ(read->project.has_value(), c.keeps_detail);
  }
}

// Arrays nested `levels` deep inside an extra member of a record.
std::string nested_request(std::size_t levels) {
  return request_text(R"(2,"request_id":"r","client":"c","selector":"s","extra":)" + std::string(levels, '[') +
                      std::string(levels, ']'));
}

TEST(RelayRecords, NestingStopsAtTheHundredTwentyEighthLevel) {
  EXPECT_TRUE(relay::read_request(nested_request(126)).has_value());  // 127 levels with the record
  auto deeper = relay::read_request(nested_request(127));
  ASSERT_FALSE(deeper.has_value());
  EXPECT_NE(deeper.error().find("recursion"), std::string::npos) << deeper.error();
}

TEST(RelayRecords, VersionsOfWrittenRequests) {
  struct Case {
    std::string_view kind;
    bool project;
    bool verified;
    int version;
  };
  for (const Case& c : std::vector<Case>{{"get", false, false, 1},
                                         {"get", true, false, 2},
                                         {"get", false, true, 2},
                                         {"search", false, false, 2},
                                         {"ai_dup", false, false, 3},
                                         {"ai_open", true, true, 3},
                                         {"request_access", false, false, 3}})
    EXPECT_EQ(relay::request_version(c.kind, c.project, c.verified), c.version) << c.kind;
}

base::json::Value parsed(std::string_view text) { return *base::json::parse_value(text); }

relay::AnswerPlain denial() {
  relay::AnswerPlain answer;
  answer.v = 1;
  answer.request_id = "r1";
  answer.decision = "deny";
  return answer;
}

TEST(RelayRecords, DenialIsWrittenWithItsNulls) {
  EXPECT_EQ(
      relay::write_answer(denial()).view(),
      R"({"v":1,"request_id":"r1","decision":"deny","item":null,"grant":null,"minutes":null,"ark":null,"auth":null})");
}

TEST(RelayRecords, AnswerAuthTextsSortItemMembersAndRenderGrants) {
  relay::AnswerPlain item = denial();
  item.decision = "allow";
  item.item = parsed(R"({"b":1,"a":{"z":true,"y":"x|y"}})");
  EXPECT_EQ(relay::answer_auth_text(item).view(), R"(orbalen/rans|v1|r1|allow|{"a":{"y":"x|y","z":true},"b":1})");
  EXPECT_NE(relay::write_answer(item).view().find(R"("item":{"a":{"y":"x|y","z":true},"b":1})"), std::string::npos);

  relay::AnswerPlain grant = denial();
  grant.v = 2;
  grant.decision = "allow";
  grant.grant = "session";
  grant.minutes = 15;
  grant.ark = relay_test_support::auth_key();
  EXPECT_EQ(relay::answer_auth_text(grant).view(),
            "orbalen/rans|v2|r1|allow||session|15|" + std::string(relay_test_support::auth_key_hex));

  relay::AnswerPlain pick = denial();
  pick.v = 3;  // the version 2 text, minutes 0 when absent
  EXPECT_EQ(relay::answer_auth_text(pick).view(), "orbalen/rans|v2|r1|deny|||0|");
}

TEST(RelayRecords, SummaryAuthTextsJoinReadsWithUnitSeparators) {
  relay::SummaryPlain summary{1, "r9", "agent", {}, "expired", std::nullopt};
  EXPECT_EQ(relay::summary_auth_text(summary), "orbalen/rsum|v1|r9|agent||expired");
  summary.reads = {"GitHub", "AWS key"};
  EXPECT_EQ(relay::summary_auth_text(summary),
            "orbalen/rsum|v1|r9|agent|GitHub\x1f"
            "AWS key|expired");
  EXPECT_EQ(relay::write_summary(summary).view(),
            R"({"v":1,"request_id":"r9","client":"agent","reads":["GitHub","AWS key"],"ended":"expired","auth":null})");
}

TEST(RelayRecords, AnswerArkReadsOnlyAsLowerCaseKey) {
  const std::string base = R"({"v":2,"request_id":"r","decision":"allow","grant":"once","minutes":0,"ark":")";
  std::string lower(relay_test_support::auth_key_hex);
  auto read = relay::read_answer(base + lower + R"("})");
  ASSERT_TRUE(read.has_value()) << read.error();
  ASSERT_TRUE(read->ark.has_value());
  EXPECT_TRUE(*read->ark == relay_test_support::auth_key());
  for (const std::string& bad : {std::string("0A") + lower.substr(2), lower.substr(2), lower + "00"}) {
    auto refused = relay::read_answer(base + bad + R"("})");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().find(bad), std::string::npos) << "the key text must not be quoted";
  }
}

// Numbers as Python's json.dumps writes them.
TEST(RelayRecords, ItemNumbersAreShortestRoundTrip) {
  struct Case {
    double value;
    std::string_view text;
  };
  for (const Case& c : std::vector<Case>{{0.0, "0.0"},
                                         {-0.0, "-0.0"},
                                         {1.5, "1.5"},
                                         {100000.0, "100000.0"},
                                         {1e15, "1000000000000000.0"},
                                         {1e16, "1e+16"},
                                         {123456789012345678.0, "1.2345678901234568e+17"},
                                         {0.0001, "0.0001"},
                                         {1e-05, "1e-05"},
                                         {1.5e-7, "1.5e-07"},
                                         {0.1, "0.1"},
                                         {5e-324, "5e-324"},
                                         {1.7976931348623157e308, "1.7976931348623157e+308"}}) {
    base::SecretString out;
    relay::append_shortest_double(out, c.value);
    EXPECT_EQ(out.view(), c.text);
  }
}

}  // namespace relay_records_test
