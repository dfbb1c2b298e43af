// Password strength: score thresholds, the short-password cap, entropy and feedback.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "generated/safecore/api/crypto/functions.hpp"
#include "safecore/api/crypto/helpers.hpp"
#include "safecore/generator/strength.hpp"

namespace generator_strength_test {

using safecore::api::crypto::evaluate_password;
using safecore::api::crypto::strength_score;
namespace gen = safecore::generator;

safecore::api::crypto::PasswordStrengthResult evaluate(std::string_view text) {
  auto result = evaluate_password(base::SecretString(text));
  EXPECT_TRUE(result.has_value());
  return result.value_or(safecore::api::crypto::PasswordStrengthResult{});
}

TEST(StrengthScore, GuessThresholds) {
  // zxcvbn's: exactly 10^n guesses (n random letters or digits) stays below.
  const std::pair<double, int> cases[] = {{0, 0}, {3, 0},    {3.01, 1}, {6, 1},     {6.01, 2},
                                          {8, 2}, {8.01, 3}, {10, 3},   {10.01, 4}, {40, 4}};
  for (auto [log10_guesses, score] : cases) {
    EXPECT_EQ(gen::score_for_log10_guesses(log10_guesses), score) << log10_guesses;
  }
}

// The scores zxcvbn (4.4.2) gives these texts. zxcvbn-c reads them the
// same way but prices a stretch it cannot match (a word missing from its
// dictionary) as random letters, which rated "obtrusions" very strong.
TEST(EvaluatePassword, RatesAsZxcvbnDoes) {
  const std::pair<const char*, int> cases[] = {
      {"password", 0},   {"basketball", 0},  {"strawberry", 1},       {"punctuated", 1},
      {"zebrazebra", 1}, {"obtrusions", 3},  {"extenuated", 3},       {"kqzvxmwj", 2},
      {"qhwkzrtpxm", 3}, {"Tr0ub4dor&3", 4}, {"xK9#mQ2vL7pW4zR8", 4}, {"correct-horse-battery-staple", 4},
  };
  for (const auto& [text, score] : cases) {
    EXPECT_EQ(strength_score(base::SecretString(text)), score) << text;
    EXPECT_EQ(evaluate(text).score, score) << text;
  }
  // An unmatched text: ten guesses a character, as zxcvbn counts them.
  EXPECT_NEAR(evaluate("qhwkzrtpxm").entropy_bits, 10 / std::log10(2.0), 1e-6);
}

TEST(EvaluatePassword, ShortPasswordsScoreAtMostOne) {
  // Seven random lower-case letters: 10^7 guesses, rated 2.
  ASSERT_EQ(strength_score(base::SecretString("kqzvxmw")), 2);
  EXPECT_EQ(evaluate("kqzvxmw").score, 1);
  // The generators' score is not capped.
  ASSERT_EQ(strength_score(base::SecretString("password")), 0);
  EXPECT_EQ(evaluate("aaaaaaa").score, 0);
  // Length counts Unicode scalar values: seven of them in nine bytes.
  ASSERT_GE(strength_score(base::SecretString("\u00f1\u00faqzxkw")), 2);
  EXPECT_EQ(evaluate("\u00f1\u00faqzxkw").score, 1);
  // Eight characters are not short.
  ASSERT_EQ(strength_score(base::SecretString("kqzvxmwj")), 2);
  EXPECT_EQ(evaluate("kqzvxmwj").score, 2);
}

TEST(EvaluatePassword, EntropyIsTheGuessCountInBits) {
  for (std::string_view text : {"kqzvxmw", "correct horse", "Tr0ub4dor&3", "password", ""}) {
    const auto estimate = gen::estimate_strength(base::SecretString(text));
    const auto result = evaluate(text);
    EXPECT_DOUBLE_EQ(result.entropy_bits, estimate.log10_guesses * 3.321928094887362) << text;
    EXPECT_NEAR(result.entropy_bits, estimate.log10_guesses / std::log10(2.0), 1e-9) << text;
  }
  EXPECT_NEAR(evaluate("kqzvxmw").entropy_bits, 7 * std::log2(10.0), 0.01);
  EXPECT_DOUBLE_EQ(evaluate("password").entropy_bits, 0.0);
}

TEST(EvaluatePassword, FeedbackFromTheMatchKinds) {
  const std::string add_words = "Add another word or two. Uncommon words are better.";
  struct Case {
    std::string password;
    std::optional<std::string> warning;
    std::vector<std::string> suggestions;
  };
  const Case cases[] = {
      {"",
       std::nullopt,
       {"Use a few words, avoid common phrases", "No need for symbols, digits, or uppercase letters"}},
      {"password", "This is similar to a commonly used password", {add_words}},
      {"Password1", std::nullopt, {add_words, "Capitalization doesn't help very much"}},
      {"p@ssw0rd",
       "This is similar to a commonly used password",
       {add_words, "Predictable substitutions like '@' instead of 'a' don't help very much"}},
      {"aaaaaaa", "Repeats like \"aaa\" are easy to guess", {add_words, "Avoid repeated words and characters"}},
      {"zebrazebra",
       "Repeats like \"abcabcabc\" are only slightly harder to guess than \"abc\"",
       {add_words, "Avoid repeated words and characters"}},
      {"abcdefg", "Sequences like abc or 6543 are easy to guess", {add_words, "Avoid sequences"}},
      {"2019", "Dates are often easy to guess", {add_words, "Avoid dates and years that are associated with you"}},
      {"Xq7#kP2vLm9!", std::nullopt, {}},  // strong: no feedback
  };
  for (const Case& c : cases) {
    const auto result = evaluate(c.password);
    EXPECT_EQ(result.warning, c.warning) << c.password;
    EXPECT_EQ(result.suggestions, c.suggestions) << c.password;
  }
}

TEST(StrengthFeedback, LongestMatchDecides) {
  using gen::EstimatorMatch;
  using gen::MatchKind;
  // "1231231999": a short repeat, then the year that is the longest part.
  const std::vector<EstimatorMatch> matches = {
      {0, 3, MatchKind::sequence, false}, {3, 3, MatchKind::repeat, false}, {6, 4, MatchKind::year, false}};
  const auto feedback = gen::feedback_for("1231231999", 1, matches);
  ASSERT_TRUE(feedback.has_value());
  EXPECT_EQ(feedback->warning, "Recent years are easy to guess");

  const std::vector<EstimatorMatch> shouting = {{0, 8, MatchKind::dictionary, false},
                                                {8, 2, MatchKind::brute_force, false}};
  const auto upper = gen::feedback_for("PASSWORDx9", 1, shouting);
  ASSERT_TRUE(upper.has_value());
  EXPECT_EQ(upper->warning, std::nullopt);  // the word is only part of the password
  EXPECT_EQ(upper->suggestions.back(), "All-uppercase is almost as easy to guess as all-lowercase");

  // Matches that claim more than the text holds are clamped, not read past the end.
  const std::vector<EstimatorMatch> overlong = {{3, 50, MatchKind::spatial, false}};
  const auto spatial = gen::feedback_for("qwe", 0, overlong);
  ASSERT_TRUE(spatial.has_value());
  EXPECT_EQ(spatial->warning, "Short keyboard patterns are easy to guess");

  EXPECT_EQ(gen::feedback_for("anything", 3, matches), std::nullopt);
}

TEST(WarmPasswordScorer, ReturnsAtOnceAndLeavesEvaluationWorking) {
  safecore::api::crypto::warm_password_scorer();
  EXPECT_EQ(evaluate("password").score, 0);
  // Let the detached warm-up thread finish before the process may end.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

}  // namespace generator_strength_test
