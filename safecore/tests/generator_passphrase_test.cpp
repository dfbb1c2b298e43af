// Passphrases: the built-in word list, options, entropy figures and errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "base/random.hpp"
#include "generated/safecore/api/crypto/functions.hpp"
#include "safecore/generator/passphrase.hpp"
#include "safecore/generator/wordlist.hpp"

namespace generator_passphrase_test {

using safecore::FfiError;
using safecore::api::crypto::generate_passphrase;
using safecore::api::crypto::PassphraseOptions;
namespace gen = safecore::generator;

// The defaults let a test spell out just what it varies; options(5, " :: ", false, true) sets the
// separator and the number.
PassphraseOptions options(std::uint32_t words, std::string separator = "-", bool capitalize = false,
                          bool include_number = false) {
  return {.word_count = words,
          .separator = std::move(separator),
          .capitalize = capitalize,
          .include_number = include_number};
}

// Gives one part more than there are separators, so "a-b" yields "a" and "b", and a text without
// the separator comes back whole. The separator must not be empty: it would match at position 0,
// remove nothing and loop forever. The test with an empty separator therefore counts capitals
// instead.
std::vector<std::string> split(std::string_view text, std::string_view separator) {
  std::vector<std::string> parts;
  for (;;) {
    const auto at = text.find(separator);
    parts.emplace_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + separator.size());
  }
}

bool in_list(std::string_view word) {
  const auto words = gen::eff_long_words();
  return std::ranges::find(words, word) != words.end();
}

TEST(EffWordList, HoldsTheLongListInOrder) {
  const auto words = gen::eff_long_words();
  // An assertion, because front() and back() below are undefined on an empty list.
  ASSERT_EQ(words.size(), 7776u);
  EXPECT_EQ(words.front(), "abacus");
  EXPECT_EQ(words.back(), "zoom");
  // Duplicates would shrink the set; the entropy figure of log2(7776) bits a word holds only if
  // all entries differ.
  EXPECT_EQ(std::set<std::string_view>(words.begin(), words.end()).size(), 7776u);
  // These four words are why splitting a phrase at "-" can give more parts than words.
  EXPECT_EQ(std::ranges::count_if(words, [](std::string_view w) { return w.find('-') != w.npos; }), 4);
  for (std::string_view word : words) {
    EXPECT_TRUE(word.size() >= 3 && word.size() <= 9) << word;
    EXPECT_TRUE(std::ranges::all_of(word, [](char c) { return (c >= 'a' && c <= 'z') || c == '-'; })) << word;
  }
  // The same storage on every call: split once.
  EXPECT_EQ(gen::eff_long_words().data(), words.data());
}

TEST(EffWordList, SplitTrimsLinesAndDropsEmptyOnes) {
  // Covers a carriage return before the newline, a leading tab, a line of blanks alone and a last
  // line with no newline.
  const auto words = gen::split_word_lines("  alpha \r\n\n\tbeta\n   \ngamma");
  EXPECT_EQ(words, (std::vector<std::string_view>{"alpha", "beta", "gamma"}));
  EXPECT_TRUE(gen::split_word_lines("\n \n").empty());
}

TEST(Passphrase, DefaultShapeAndEntropy) {
  auto phrase = generate_passphrase(options(4));
  ASSERT_TRUE(phrase.has_value());
  const auto words = split(phrase->password.view(), "-");
  ASSERT_GE(words.size(), 4u);  // a hyphenated list word adds a part
  // Each word adds log2(7776), about 12.925 bits, and four of them give 51.70.
  EXPECT_NEAR(phrase->entropy_bits, 51.70, 0.005);
  EXPECT_DOUBLE_EQ(phrase->entropy_bits, 4 * std::log2(7776.0));

  auto numbered = generate_passphrase(options(4, "-", false, true));
  ASSERT_TRUE(numbered.has_value());
  EXPECT_NEAR(numbered->entropy_bits, 55.02, 0.005);
  // The number adds log2(10) for its ten digits and nothing for which word carries it.
  EXPECT_DOUBLE_EQ(numbered->entropy_bits - phrase->entropy_bits, 3.321928094887362);
}

TEST(Passphrase, SeparatorCapitalisationAndNumber) {
  auto joined = generate_passphrase(options(6, "", true));
  ASSERT_TRUE(joined.has_value());
  const std::string_view text = joined->password.view();
  // List words are all lower case, so capitals can come only from the option: one for each of the
  // six words, hyphenated ones included.
  EXPECT_EQ(std::ranges::count_if(text, [](char c) { return c >= 'A' && c <= 'Z'; }), 6);
  EXPECT_TRUE(text[0] >= 'A' && text[0] <= 'Z');
  EXPECT_EQ(text.find(' '), text.npos);

  // The draws are random, so several rounds are tried. No list word contains " :: ", which makes
  // the count of parts exact here.
  for (int round = 0; round < 20; ++round) {
    auto numbered = generate_passphrase(options(5, " :: ", false, true));
    ASSERT_TRUE(numbered.has_value());
    const auto words = split(numbered->password.view(), " :: ");
    ASSERT_EQ(words.size(), 5u);
    int with_digit = 0;
    for (const std::string& word : words) {
      // List words hold no digits, so a final digit must be the added number. With that one
      // character cut off, the rest must be a list word again.
      if (!word.empty() && word.back() >= '0' && word.back() <= '9') {
        ++with_digit;
        EXPECT_TRUE(in_list(std::string_view(word).substr(0, word.size() - 1))) << word;
      } else {
        EXPECT_TRUE(in_list(word)) << word;
      }
    }
    EXPECT_EQ(with_digit, 1);
  }
}

TEST(Passphrase, DrawsFromTheWholeListWithRepetition) {
  // Twelve draws from two words must repeat some, and each is worth log2(2) = 1 bit, hence 12.0
  // below.
  const std::vector<std::string_view> two = {"yes", "no"};
  auto phrase =
      gen::draw_passphrase({.word_count = 12, .separator = ",", .capitalize = false, .include_number = false}, two);
  ASSERT_TRUE(phrase.has_value());
  const auto words = split(phrase->text.view(), ",");
  EXPECT_EQ(words.size(), 12u);
  EXPECT_DOUBLE_EQ(phrase->entropy_bits, 12.0);
  EXPECT_TRUE(std::ranges::all_of(words, [](const std::string& w) { return w == "yes" || w == "no"; }));
}

TEST(Passphrase, Refusals) {
  const FfiError count_error = FfiError::InvalidInput{"word_count must be between 1 and 12"};
  // 0 and 13 lie just outside the limits; 12 and 1, below, are the limits themselves.
  EXPECT_EQ(generate_passphrase(options(0)).error(), count_error);
  EXPECT_EQ(generate_passphrase(options(13)).error(), count_error);
  EXPECT_TRUE(generate_passphrase(options(12)).has_value());
  EXPECT_TRUE(generate_passphrase(options(1)).has_value());

  // The word list is a parameter of this inner function, so an empty one can be passed here; the
  // refusal is a GeneratorError, not an FfiError.
  EXPECT_EQ(gen::draw_passphrase({.word_count = 4}, {}).error(), gen::GeneratorError::wordlist_empty);

  // Random draws fail for as long as this object lives, so it comes after the calls that must
  // succeed.
  const base::testing::ScopedRandomFailure failing;
  EXPECT_EQ(generate_passphrase(options(4)).error(), FfiError(FfiError::Internal{"system rng failed"}));
}

}  // namespace generator_passphrase_test
