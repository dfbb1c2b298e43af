#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "safecore/ai_open_request/needs.hpp"

namespace ai_needs_test {

using namespace safecore::ai_open_request;
using safecore::socket_requests::AccessNeedIn;

pipe_records::AccessNeedIn query_only(std::string query) {
  pipe_records::AccessNeedIn in;
  in.query = std::move(query);
  return in;
}

TEST(AiNeeds, CleaningDropsPlaceholders) {
  const std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> cases = {
      {std::nullopt, std::nullopt},
      {"  ", std::nullopt},
      {"(none)", std::nullopt},
      {"（暂无）", std::nullopt},
      {"Unknown host", std::nullopt},
      {"n/a", std::nullopt},
      {"xTBDx", std::nullopt},
      {"未知", std::nullopt},
      {"  Orders DB ", "Orders DB"},
      {"(left", "(left"},
      {std::string(250, 'a'), std::string(200, 'a')}};
  for (const auto& [in, out] : cases) EXPECT_EQ(clean_value(in), out) << in.value_or("(absent)");
}

TEST(AiNeeds, BareQueryIsSortedIntoAField) {
  struct Case {
    std::string query;
    const char* field;
  };
  const std::vector<Case> cases = {{"db.example.com", "host"},
                                   {"10.0.0.9:5432", "host"},
                                   {"alice@example.com", "username"},
                                   {"orders db.example", "name"},
                                   {"a b@c", "name"},
                                   {"my_db.example", "name"},
                                   {"Stripe", "name"},
                                   {"全角\u3000空格", "name"}};
  for (const auto& c : cases) {
    const NormalizedNeed need = normalize_need(query_only(c.query));
    const std::string field = need.host ? "host" : need.username ? "username" : need.name ? "name" : "none";
    EXPECT_EQ(field, c.field) << c.query;
  }
  pipe_records::AccessNeedIn named = query_only("db.example.com");
  named.name = "Orders";
  EXPECT_FALSE(normalize_need(named).host);  // a usable name makes the query ignored
}

TEST(AiNeeds, DisplayForm) {
  const std::vector<std::pair<NormalizedNeed, std::string>> cases = {
      {{"Orders", "db.io", "alice", {}, {}}, "Orders (alice@db.io)"},
      {{"Orders", "db.io", "a@b.c", {}, {}}, "Orders (a@b.c / db.io)"},
      {{std::nullopt, "db.io", std::nullopt, {}, {}}, "db.io"},
      {{"Orders", std::nullopt, "alice", {}, {}}, "Orders (alice)"},
      {{std::nullopt, std::nullopt, std::nullopt, {}, {}}, ""}};
  for (const auto& [need, text] : cases) EXPECT_EQ(format_selector(need), text);
}

TEST(AiNeeds, ValidationErrorsInOrder) {
  EXPECT_EQ(normalize_needs({}, false).error(), "invalid_argument: needs must have 1–5 entries");
  EXPECT_EQ(normalize_needs(std::vector<pipe_records::AccessNeedIn>(6, query_only("ab")), true).error(),
            "invalid_argument: needs 要 1–5 项");
  pipe_records::AccessNeedIn empty;
  empty.name = "unknown";
  EXPECT_TRUE(normalize_needs({empty}, false).error().starts_with("invalid_argument: each entry in needs"));
  pipe_records::AccessNeedIn short_name;
  short_name.name = "x";
  short_name.host = "y";
  EXPECT_EQ(normalize_needs({query_only("fine"), short_name}, false).error(),
            "invalid_argument: \"x\" is too short (at least 2 characters)");
  EXPECT_EQ(normalize_needs({short_name}, true).error(), "invalid_argument:「x」太短,至少 2 个字符");
}

TEST(AiNeeds, ReasonIsTrimmedAndCut) {
  pipe_records::AccessNeedIn in = query_only("Orders DB");
  in.reason = "  " + std::string(130, 'r') + " ";
  const auto needs = normalize_needs({in}, false);
  ASSERT_TRUE(needs);
  EXPECT_EQ((*needs)[0].reason, std::string(120, 'r'));
  EXPECT_EQ((*needs)[0].query, "Orders DB");
  in.reason = "   ";
  EXPECT_FALSE((*normalize_needs({in}, false))[0].reason);
}

TEST(AiNeeds, FingerprintIgnoresOrderCaseAndReason) {
  NormalizedNeed a{"Orders", std::nullopt, std::nullopt, "why", "Orders"};
  NormalizedNeed b{"Stripe", std::nullopt, std::nullopt, std::nullopt, "Stripe"};
  NormalizedNeed a_upper{"ORDERS", std::nullopt, std::nullopt, "other", "ORDERS"};
  const auto fp = open_request_fingerprint("claude", true, {a, b}, std::nullopt);
  EXPECT_EQ(open_request_fingerprint("claude", true, {b, a_upper}, std::nullopt), fp);
  EXPECT_EQ(fp, request_fingerprint("claude", {"open", "orders\x1fstripe", ""}));
  EXPECT_NE(open_request_fingerprint("claude", false, {a, b}, std::nullopt), fp);
  const AiLinkTarget link{"shop", "dev", "shop / dev", std::nullopt};
  EXPECT_EQ(open_request_fingerprint("claude", true, {a, b}, link),
            request_fingerprint("claude", {"open", "orders\x1fstripe", "shop/dev"}));
}

}  // namespace ai_needs_test
