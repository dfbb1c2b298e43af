// The replies' records: every required puzzle member missing or mistyped
// fails, and only JSON true with a pass token is a pass.
#include <gtest/gtest.h>

#include "captcha/records.hpp"
#include "captcha/tests/captcha_test_support.hpp"

namespace records_test {

// Dereferences the parse result without checking it, so the text must be valid JSON. The bad
// inputs in these tests are well-formed JSON with the wrong members, types or contents.
base::json::Value parsed(const std::string& text) { return *base::json::parse_value(text); }

TEST(CaptchaRecords, AWholePuzzleDecodes) {
  auto challenge = captcha::challenge_from_json(parsed(captcha_test_support::challenge_json("t", 0.5, 90)));
  ASSERT_TRUE(challenge) << challenge.error().message;
  EXPECT_EQ(challenge->token, "t");
  EXPECT_EQ(challenge->strip_width, 60);
  EXPECT_EQ(challenge->slider_width, 40);
  EXPECT_EQ(challenge->origin_x, 30);
  EXPECT_EQ(challenge->origin_y, 80);
  EXPECT_EQ(challenge->expires_in, 90);
  // With the 0.5 handed to challenge_json, an argument of 10 comes back as 5.
  EXPECT_DOUBLE_EQ(challenge->strip_angle(10), 5);
  EXPECT_GT(challenge->piece.size(), 12u);
}

TEST(CaptchaRecords, EachRequiredMemberMissingOrMistypedFails) {
  const std::string base =
      R"({"token": "t", "bg": "data:image/webp;base64,AAAA", "front": "data:image/webp;base64,AA==",)"
      R"( "width": 320, "height": 160, "strip_width": 60, "slider_width": 40,)"
      R"( "motion": {"origin": [1, 2], "ratio": 1, "k": 0}, "expires_in": 120.9})";
  // The unedited text has to decode first. Otherwise a failure in the loop below could come from
  // the base text and would prove nothing about the edit.
  auto good = captcha::challenge_from_json(parsed(base));
  ASSERT_TRUE(good) << good.error().message;
  // The fraction is cut off, not rounded: 120.9 becomes 120, not 121.
  EXPECT_EQ(good->expires_in, 120);
  // Pairs of text to find and text to put in its place. Where a member is removed, its comma goes
  // with it, so the result still parses and the decoder is what rejects it.
  const std::vector<std::pair<std::string, std::string>> edits = {
      {R"("token": "t")", R"("token": 5)"},
      {R"("token": "t", )", ""},
      {R"("bg": "data:image/webp;base64,AAAA")", R"("bg": "AAAA")"},
      {R"("bg": "data:image/webp;base64,AAAA")", R"("bg": "data:image/webp;base64,@@")"},
      {R"("front": "data:image/webp;base64,AA==")", R"("front": null)"},
      {R"("width": 320)", R"("width": "320")"},
      {R"("height": 160)", R"("height": [160])"},
      {R"("strip_width": 60, )", ""},
      {R"("slider_width": 40)", R"("slider_width": true)"},
      {R"("origin": [1, 2])", R"("origin": [1])"},
      {R"("origin": [1, 2])", R"("origin": [1, "2"])"},
      {R"("ratio": 1, )", ""},
      {R"("k": 0)", R"("k": "0")"},
      {R"("motion": {"origin": [1, 2], "ratio": 1, "k": 0})", R"("motion": [1])"},
      {R"(, "expires_in": 120.9)", ""},
  };
  for (const auto& [from, to] : edits) {
    // Starts from a fresh copy on each turn, so a case carries one defect and edits do not pile
    // up.
    std::string text = base;
    const auto at = text.find(from);
    // A pair that no longer matches the base text stops here and is named. Without this, replace
    // would be called at npos and throw std::out_of_range.
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    EXPECT_FALSE(captcha::challenge_from_json(parsed(text))) << text;
  }
  // An array is valid JSON but has no members, so decoding must return an error.
  EXPECT_FALSE(captcha::challenge_from_json(parsed("[]")));
}

TEST(CaptchaRecords, OnlyJsonTrueWithAPassTokenPasses) {
  // Keeps success apart from passed because they can differ: a reply with success true and no
  // validate has success set, yet passed() is false.
  struct Case {
    std::string json;
    bool success;
    bool passed;
    std::string code;
    std::int64_t retry_after;
  };
  // The string "true" and the number 1 read as false without failing the decode. An empty object
  // decodes to the defaults, and a retry_after of 3.7 is cut to 3.
  const std::vector<Case> cases = {
      {R"({"success": "true", "validate": "v"})", false, false, "", 0},
      {R"({"success": true})", true, false, "", 0},
      {R"({"success": 1, "validate": "v"})", false, false, "", 0},
      {R"({"success": true, "validate": "v"})", true, true, "", 0},
      {R"({"success": false, "code": "mismatch"})", false, false, "mismatch", 0},
      {R"({"success": false, "retry_after": 3.7})", false, false, "", 3},
      {R"({})", false, false, "", 0},
  };
  for (const auto& c : cases) {
    auto result = captcha::check_result_from_json(parsed(c.json));
    ASSERT_TRUE(result) << c.json;
    EXPECT_EQ(result->success, c.success) << c.json;
    EXPECT_EQ(result->passed(), c.passed) << c.json;
    EXPECT_EQ(result->code, c.code) << c.json;
    EXPECT_EQ(result->retry_after, c.retry_after) << c.json;
  }
  // A mistyped validate fails the whole decode, unlike a mistyped success, which only reads as
  // false.
  EXPECT_FALSE(captcha::check_result_from_json(parsed(R"({"success": true, "validate": 7})")));
  EXPECT_FALSE(captcha::check_result_from_json(parsed("true")));
}

TEST(CaptchaRecords, RetryAfterIsWholePositiveSeconds) {
  // Spaces around the number are accepted, so " 4 " gives 4. Negative, fractional, non-numeric and
  // absent values give 0; note that "2.5" is not cut to 2 here, while the JSON member above does
  // cut 3.7 to 3.
  const std::vector<std::pair<std::optional<std::string_view>, std::int64_t>> cases = {
      {"30", 30}, {" 4 ", 4}, {"0", 0}, {"-5", 0}, {"soon", 0}, {"2.5", 0}, {"", 0}, {std::nullopt, 0}};
  for (const auto& [header, seconds] : cases)
    EXPECT_EQ(captcha::retry_after_seconds(header), seconds) << header.value_or("(absent)");
}

}  // namespace records_test
