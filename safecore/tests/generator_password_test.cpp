// Password generation: class plans, entropy figures, custom sets, errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>

#include "base/random.hpp"
#include "generated/safecore/api/crypto/functions.hpp"
#include "safecore/api/crypto/helpers.hpp"
#include "safecore/generator/character_classes.hpp"
#include "safecore/generator/password.hpp"
#include "safecore/generator/uniform_draw.hpp"

namespace generator_password_test {

using safecore::FfiError;
using safecore::api::crypto::generate_password;
using safecore::api::crypto::PasswordGeneratorOptions;
namespace gen = safecore::generator;

// The baseline that tests copy and alter. The figures expected for it, such as 121.34 bits and a
// last index of 19, depend on the length of 20 and on all four classes being on.
PasswordGeneratorOptions defaults() {
  return {.length = 20,
          .lowercase = true,
          .uppercase = true,
          .digits = true,
          .symbols = true,
          .exclude_ambiguous = false,
          .custom_charset = std::nullopt};
}

// One switch turns both letter cases on or off, as the class plan counts letters as a single
// class.
PasswordGeneratorOptions classes(std::uint32_t length, bool letters, bool digits, bool symbols) {
  auto options = defaults();
  options.length = length;
  options.lowercase = options.uppercase = letters;
  options.digits = digits;
  options.symbols = symbols;
  return options;
}

// Whatever is neither a digit nor a symbol counts as a letter, so a stray character would show up
// as a surplus letter rather than be reported by itself.
gen::ClassCounts counts_in(std::string_view password) {
  gen::ClassCounts counts;
  for (char c : password) {
    if (gen::digit_class.find(c) != std::string_view::npos) {
      ++counts.digits;
    } else if (gen::symbol_class.find(c) != std::string_view::npos) {
      ++counts.symbols;
    } else {
      ++counts.letters;
    }
  }
  return counts;
}

// A fatal assertion cannot be used in a function that returns a value, and error() must not be
// called on a success. An unexpected success is therefore recorded as a failure and answered with
// an error that differs from those the callers expect.
FfiError error_of(const PasswordGeneratorOptions& options) {
  auto result = generate_password(options);
  EXPECT_FALSE(result.has_value());
  return result ? FfiError(FfiError::Internal{"unexpected success"}) : result.error();
}

// The expected counts are in the order letters, digits, symbols.
struct PlanCase {
  std::uint32_t length;
  bool letters, digits, symbols;
  gen::ClassCounts expected;
};

// Targets of round(15%) per class, one place kept for a letter, ties lowering
// the digits first.
TEST(PasswordPlan, ClassCountsForLengthsAndClassMixes) {
  // At length 20, 15% is 3, so 3 digits and 3 symbols leave 14 letters. At 10, 1.5 rounds up to 2,
  // leaving 6; at 64, 9.6 gives 10 each and 44 letters. An enabled class whose share rounds to 0
  // still aims for one place: at length 3 without symbols, 0.45 becomes one digit beside two
  // letters.
  const PlanCase cases[] = {
      {1, true, true, true, {1, 0, 0}},  // d = s = 1, room 0: the tie lowers d, then s > d lowers s
      {2, true, true, true, {1, 0, 1}},  // room 1: the tie lowers the digit
      {10, true, true, true, {6, 2, 2}},    {20, true, true, true, {14, 3, 3}},   {30, true, true, true, {20, 5, 5}},
      {64, true, true, true, {44, 10, 10}}, {10, false, true, true, {0, 8, 2}},  // digits take the letters' place
      {1, false, true, true, {0, 0, 1}},                                         // one symbol
      {10, false, false, true, {0, 0, 10}}, {10, false, true, false, {0, 10, 0}}, {3, true, true, false, {2, 1, 0}},
      {1, true, false, false, {1, 0, 0}},
  };
  for (const auto& c : cases) {
    auto options = classes(c.length, c.letters, c.digits, c.symbols);
    // The planner takes its own request type, so the same choices are copied over; the fields not
    // named keep their defaults.
    const gen::PasswordRequest request{.length = options.length,
                                       .lowercase = options.lowercase,
                                       .uppercase = options.uppercase,
                                       .digits = options.digits,
                                       .symbols = options.symbols};
    EXPECT_EQ(gen::plan_class_counts(c.length, gen::class_pools(request)), c.expected) << "length " << c.length;

    auto generated = generate_password(options);
    ASSERT_TRUE(generated.has_value()) << "length " << c.length;
    EXPECT_EQ(generated->password.size(), c.length);
    // The plan was checked by itself above; this checks that the finished password follows it,
    // since shuffling must not change the counts.
    EXPECT_EQ(counts_in(generated->password.view()), c.expected) << "length " << c.length;
  }
}

TEST(PasswordEntropy, DefaultsAndAmbiguousExclusion) {
  auto plain = generate_password(defaults());
  ASSERT_TRUE(plain.has_value());
  // The figure counts the distinct passwords of the plan 14, 3, 3: 52^14 * 10^3 * 16^3 choices of
  // characters is about 101.77 bits, and the 20!/(14! * 3! * 3!) = 775200 arrangements of the
  // classes add about 19.56.
  EXPECT_NEAR(plain->entropy_bits, 121.34, 0.005);

  auto options = defaults();
  options.exclude_ambiguous = true;
  const gen::ClassPools pools = gen::class_pools({.exclude_ambiguous = true});
  EXPECT_EQ(pools.letters.size(), 47u);
  EXPECT_EQ(pools.digits.size(), 8u);
  EXPECT_EQ(pools.symbols.size(), 16u);
  auto filtered = generate_password(options);
  ASSERT_TRUE(filtered.has_value());
  // The plan and its arrangements stay the same; the smaller pools of 47 letters and 8 digits cost
  // about 3 bits.
  EXPECT_NEAR(filtered->entropy_bits, 118.33, 0.005);
  for (char c : filtered->password) EXPECT_EQ(gen::ambiguous_characters.find(c), std::string_view::npos) << c;
}

TEST(PasswordEntropy, CountsDistinctPasswordsOfSmallPlans) {
  // One letter of 52 and one symbol of 16 in either order: 52 * 16 * 2.
  auto two = generate_password(classes(2, true, true, true));
  ASSERT_TRUE(two.has_value());
  EXPECT_DOUBLE_EQ(two->entropy_bits, std::log2(52.0 * 16 * 2));
  // A single character of its only pool.
  auto one = generate_password(classes(1, false, true, true));
  ASSERT_TRUE(one.has_value());
  // The plan gives the single place to a symbol, and log2(16) is 4.
  EXPECT_DOUBLE_EQ(one->entropy_bits, 4.0);
  EXPECT_NE(gen::symbol_class.find(one->password[0]), std::string_view::npos);
}

TEST(PasswordGeneration, DrawsOnlyFromTheChosenPools) {
  // With one class enabled, the plan gives it all 64 places.
  auto options = classes(64, false, true, false);
  options.exclude_ambiguous = true;
  auto digits_only = generate_password(options);
  ASSERT_TRUE(digits_only.has_value());
  for (char c : digits_only->password) EXPECT_NE(std::string_view("23456789").find(c), std::string_view::npos) << c;

  auto lower_only = defaults();
  lower_only.uppercase = lower_only.digits = lower_only.symbols = false;
  // 256 is the greatest length accepted. With a single class there is just one arrangement, so the
  // entropy is simply the length times log2(26).
  lower_only.length = 256;
  auto letters = generate_password(lower_only);
  ASSERT_TRUE(letters.has_value());
  EXPECT_TRUE(std::ranges::all_of(letters->password, [](char c) { return c >= 'a' && c <= 'z'; }));
  EXPECT_DOUBLE_EQ(letters->entropy_bits, 256 * std::log2(26.0));
}

TEST(PasswordGeneration, ShufflesTheClassesAcrossPositions) {
  // Digits and symbols are appended after the letters before the shuffle; a
  // missing shuffle would end every password with a symbol.
  std::map<char, int> first_kinds;
  for (int i = 0; i < 60; ++i) {
    auto generated = generate_password(defaults());
    ASSERT_TRUE(generated.has_value());
    // Index 19 is the last character of the 20, so despite its name the map counts the kinds found
    // at the end.
    const auto kind = counts_in(generated->password.view().substr(19, 1));
    first_kinds[kind.letters ? 'l' : kind.digits ? 'd' : 's']++;
  }
  // A shuffled password ends in a letter with a chance of 14 in 20. That 60 of them all end in
  // letters, or none does, is less likely than one in a billion.
  EXPECT_GT(first_kinds['l'], 0);
  EXPECT_GT(first_kinds['d'] + first_kinds['s'], 0);
}

TEST(PasswordGeneration, ScoresTheResult) {
  auto generated = generate_password(defaults());
  ASSERT_TRUE(generated.has_value());
  EXPECT_EQ(generated->score, safecore::api::crypto::strength_score(generated->password));
  EXPECT_EQ(generated->score, 4);
}

TEST(PasswordErrors, LengthAndClasses) {
  const FfiError length_error = FfiError::InvalidInput{"length must be between 1 and 256"};
  auto zero = defaults();
  zero.length = 0;
  EXPECT_EQ(error_of(zero), length_error);
  auto too_long = defaults();
  too_long.length = 257;
  EXPECT_EQ(error_of(too_long), length_error);
  // The length is checked before the custom set is looked at.
  zero.custom_charset = "a";
  // The set "a" would be refused too, for having fewer than 2 unique characters, so getting the
  // length error shows which check runs first.
  EXPECT_EQ(error_of(zero), length_error);

  EXPECT_EQ(error_of(classes(20, false, false, false)),
            FfiError(FfiError::InvalidInput{"at least one non-empty character category must be enabled"}));
}

TEST(PasswordCustomSet, TrimsDeduplicatesAndChecks) {
  auto options = defaults();
  // The classes are still enabled here, yet the custom set replaces them: 20 characters from the
  // two left after trimming give 20 * log2(2) = 20 bits.
  options.custom_charset = "  ab \t";
  auto ab = generate_password(options);
  ASSERT_TRUE(ab.has_value());
  EXPECT_TRUE(std::ranges::all_of(ab->password, [](char c) { return c == 'a' || c == 'b'; }));
  EXPECT_DOUBLE_EQ(ab->entropy_bits, 20.0);

  // Inner blanks belong to the set; Unicode white space around it does not.
  EXPECT_EQ(gen::custom_pool("\u00a0\u3000a b\u2003\n").value(), "a b");
  // Repeats are dropped and the first occurrences keep their order.
  EXPECT_EQ(gen::custom_pool("abcabcd").value(), "abcd");
  // The ambiguous filter never applies to a custom set.
  options.custom_charset = "01";
  options.exclude_ambiguous = true;
  auto binary = generate_password(options);
  ASSERT_TRUE(binary.has_value());
  EXPECT_TRUE(std::ranges::all_of(binary->password, [](char c) { return c == '0' || c == '1'; }));
  // Both characters of this set are ambiguous, so a filter would leave nothing to draw from.
  // Twenty draws without a '0' have a chance of about one in a million.
  EXPECT_NE(binary->password.view().find('0'), std::string_view::npos);

  // A set of blanks is refused rather than ignored, although the classes are enabled and could
  // have been used. Uniqueness is counted after trimming, so "  a  " has one character. The last
  // two hold two usable letters and still fail, one for a non-ASCII character and one for a byte
  // that is not valid UTF-8.
  const std::pair<std::string, std::string> refusals[] = {
      {"", "custom_charset is empty after trim"},
      {" \t\n ", "custom_charset is empty after trim"},
      {"aaaa", "custom_charset must contain at least 2 unique chars"},
      {"  a  ", "custom_charset must contain at least 2 unique chars"},
      {"ab\u00e9", "custom_charset must be ASCII only"},
      {"ab\xff", "custom_charset must be ASCII only"},
  };
  for (const auto& [charset, message] : refusals) {
    auto refused = defaults();
    refused.custom_charset = charset;
    EXPECT_EQ(error_of(refused), FfiError(FfiError::InvalidInput{message})) << charset;
  }
}

TEST(PasswordErrors, FailingRandomSourceIsAnInternalError) {
  // Stays in force to the end of the test, covering both the class plan and the custom set, which
  // must report the same error.
  const base::testing::ScopedRandomFailure failing;
  EXPECT_EQ(error_of(defaults()), FfiError(FfiError::Internal{"system rng failed"}));
  auto custom = defaults();
  custom.custom_charset = "xyz";
  EXPECT_EQ(error_of(custom), FfiError(FfiError::Internal{"system rng failed"}));
}

TEST(AmbiguousFilter, RemovesExactlyTheAmbiguousCharacters) {
  EXPECT_EQ(safecore::api::crypto::filter_ambiguous(gen::lowercase_class, false), gen::lowercase_class);
  EXPECT_EQ(safecore::api::crypto::filter_ambiguous(gen::lowercase_class, true), "abcdefghjkmnpqrstuvwxyz");
  EXPECT_EQ(safecore::api::crypto::filter_ambiguous(gen::uppercase_class, true), "ABCDEFGHJKLMNPQRSTUVWXYZ");
  EXPECT_EQ(safecore::api::crypto::filter_ambiguous(gen::digit_class, true), "23456789");
  EXPECT_EQ(safecore::api::crypto::filter_ambiguous(gen::symbol_class, true), gen::symbol_class);
  // Besides look-alike letters and digits, the filter drops the bar, the quotes, the backtick, the
  // space and the tab.
  EXPECT_EQ(safecore::api::crypto::filter_ambiguous("a|b'c`d\"e f\tg0O", true), "abcdefg");
}

TEST(UniformDraw, CoversTheRangeWithoutBias) {
  gen::UniformDraw draw;
  std::array<int, 7> seen{};
  constexpr int draws = 70'000;
  for (int i = 0; i < draws; ++i) {
    auto value = draw.below(7);
    ASSERT_TRUE(value.has_value());
    // Must hold before the value is used as an index into the seven counters.
    ASSERT_LT(*value, 7u);
    ++seen[*value];
  }
  // Each count is about 10000 with a standard deviation near 93.
  for (int count : seen) EXPECT_NEAR(count, draws / 7, 600);
  // A range of one leaves 0 as the sole result.
  EXPECT_EQ(draw.below(1).value(), 0u);
}

}  // namespace generator_password_test
