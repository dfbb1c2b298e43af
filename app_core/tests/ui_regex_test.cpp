#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app_core/text/ui_regex.hpp"

namespace ui_regex_test {

using app_core::text::UiRegex;

UiRegex compiled(const char* pattern) {
  auto regex = UiRegex::compile(pattern);
  EXPECT_TRUE(regex.has_value()) << pattern;
  return *regex;
}

struct Case {
  const char* pattern;
  std::string text;
  bool matches;
};

// The classes mean what the web's regex dialect says, not ICU's Unicode
// defaults: ASCII digits and word characters, ECMAScript white space, and
// a dot that stops only at \n, \r, U+2028 and U+2029.
TEST(UiRegex, ClassesKeepTheirNarrowMeanings) {
  const std::vector<Case> cases = {
      {R"(^\d$)", "7", true},
      {R"(^\d$)", "\u0663", false},  // ARABIC-INDIC DIGIT THREE
      {R"(^\D$)", "\u0663", true},
      {R"(^\w+$)", "abc_09", true},
      {R"(^\w$)", "é", false},
      {R"(^\s$)", "\u00a0", true},
      {R"(^\s$)", "\ufeff", true},
      {R"(^\s$)", "\u0085", false},  // NEXT LINE is no ECMAScript space
      {R"(^\S$)", "\u0085", true},
      {R"(^.$)", "\u0085", true},
      {R"(^.$)", "\u2028", false},
      {R"(^.$)", "\n", false},
      {R"(^[\d]+$)", "123", true},
      {R"(^[\s_]+$)", " _\t", true},
      {R"(\bcat\b)", "a cat!", true},
      {R"(\bcat\b)", "écat", true},  // é is not a word character here
      {R"(\bcat\b)", "bobcat", false},
      {R"(^[a&&b]+$)", "a&b", true},  // literal & in a class, no intersection
      {R"(^[[x]+$)", "[x", true},     // literal [ in a class
      {R"((?<=\$)\d+)", "cost $42", true},
      {R"((a)\1)", "aa", true},
  };
  for (const auto& c : cases) EXPECT_EQ(compiled(c.pattern).search(c.text), c.matches) << c.pattern;
}

TEST(UiRegex, GroupsReplacementsAndPrefixes) {
  auto match =
      compiled(R"(lan unreachable ([^:]+:\d+): (.*))").first_match("x lan unreachable 10.0.0.2:8443: gone\nmore");
  ASSERT_TRUE(match.has_value());
  EXPECT_EQ((*match)[1], "10.0.0.2:8443");
  EXPECT_EQ((*match)[2], "gone");
  EXPECT_FALSE(compiled(R"(\d)").first_match("none").has_value());
  auto optional_group = compiled(R"(a(b)?c)").first_match("ac");
  ASSERT_TRUE(optional_group.has_value());
  EXPECT_EQ((*optional_group)[1], "");
  EXPECT_EQ(compiled(R"(\s*\(os error \d+\))").replace_all("a (os error 1) b (os error 22)", ""), "a b");
  EXPECT_EQ(compiled("x*").replace_all("abc", "-"), "-a-b-c-");
  EXPECT_EQ(compiled(R"(^\s*中)").match_prefix("  中文"), std::optional<std::size_t>(5));
  EXPECT_FALSE(compiled(R"(^b)").match_prefix("ab").has_value());
  auto ignoring_case = UiRegex::compile("^HTTP", true);
  ASSERT_TRUE(ignoring_case.has_value());
  EXPECT_TRUE(ignoring_case->search("http://x"));
  EXPECT_FALSE(UiRegex::compile("(unclosed").has_value());
}

}  // namespace ui_regex_test
