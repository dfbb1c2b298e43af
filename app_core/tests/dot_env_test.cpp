/*
 * Feeds tables of inputs to the .env parser, the value unquoter, the secret guess and the space
 * trimmer, and compares the results. Parse rows go through expect_parse, which checks whether a
 * result exists, then the count, then each variable by position. The unquoting and secret tables
 * call their function directly in a loop. Rows print their name or input on failure, so a failing
 * one can be told from its neighbours.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app_core/services/dot_env.hpp"
#include "app_core/text/ui_space.hpp"

namespace dot_env_test {

using app_core::services::guess_env_secret;
using app_core::services::parse_dot_env;
using app_core::services::unquote_env_value;

struct Var {
  std::string key;
  std::string value;
  bool secret;
};

// The expected variables stand in order of first appearance in the text, because expect_parse
// compares them by index.
struct ParseCase {
  const char* name;
  std::string text;
  std::optional<std::vector<Var>> expected;  // none: not .env text
};

void expect_parse(const ParseCase& c) {
  const auto parsed = parse_dot_env(c.text);
  // A mismatch returns from this helper only, so the caller's loop still tries the remaining rows.
  // Past this check c.expected can be dereferenced whenever parsed holds a value.
  ASSERT_EQ(parsed.has_value(), c.expected.has_value()) << c.name;
  if (!parsed) return;
  // Equal sizes keep the index below in range for both lists.
  ASSERT_EQ(parsed->variables.size(), c.expected->size()) << c.name;
  for (std::size_t i = 0; i < parsed->variables.size(); ++i) {
    const auto& got = parsed->variables[i];
    const auto& want = (*c.expected)[i];
    EXPECT_EQ(got.key, want.key) << c.name;
    EXPECT_EQ(got.value.view(), want.value) << c.name << " " << want.key;
    EXPECT_EQ(got.secret, want.secret) << c.name << " " << want.key;
  }
}

// One bad line rejects the whole text instead of being skipped. Two different names are needed:
// "A=1\nA=2" counts as one name and gives none, while "A=1\nB=2\nA=3" gives A=1 and B=2 with the
// later A dropped.
TEST(DotEnv, LinesCommentsAndRejections) {
  const std::vector<ParseCase> cases = {
      {"one assignment is not enough", "A=1", std::nullopt},
      {"blank and comment lines between", "A=1\n\n# note\nB=2", std::vector<Var>{{"A", "1", false}, {"B", "2", false}}},
      {"CRLF line ends", "A=1\r\nB=2\r\n", std::vector<Var>{{"A", "1", false}, {"B", "2", false}}},
      {"export prefix", "export A=1\nexport\tB = 2", std::vector<Var>{{"A", "1", false}, {"B", "2", false}}},
      {"indented lines", "  A=1\n\tB=2  ", std::vector<Var>{{"A", "1", false}, {"B", "2", false}}},
      {"a line of prose", "A=1\nthis is prose\nB=2", std::nullopt},
      {"lower-case names", "a=1\nb=2", std::nullopt},
      {"underscore-led name", "A=1\n_B=2", std::nullopt},
      {"first occurrence wins", "A=1\nB=2\nA=3", std::vector<Var>{{"A", "1", false}, {"B", "2", false}}},
      {"a repeated name still needs a second one", "A=1\nA=2", std::nullopt},
      {"a lone CR inside a line", "A=1\rB=2\nC=3", std::nullopt},
      {"a line separator inside a line", "A=1\u2028B=2\nC=3", std::nullopt},
      {"empty values", "A=\nB=\"\"", std::vector<Var>{{"A", "", false}, {"B", "", false}}},
      {"an equals sign in the value", "A=x=y\nB=2", std::vector<Var>{{"A", "x=y", false}, {"B", "2", false}}},
      {"ECMAScript spaces trimmed", "\ufeffA=1\u00a0\nB=2\u3000",
       std::vector<Var>{{"A", "1", false}, {"B", "2", false}}},
      {"only comments", "# a\n# b", std::nullopt},
      {"empty text", "", std::nullopt},
  };
  for (const auto& c : cases) expect_parse(c);
}

struct UnquoteCase {
  std::string raw;
  std::string value;
};

TEST(DotEnv, ValuesAreUnquotedInOnePass) {
  // Double quotes resolve escapes, single quotes keep them literally, and text after the closing
  // quote is dropped. In the raw text "C:\\new" the pair becomes one backslash and the n stays a
  // letter; a second pass would turn that result into a line break. A quote that never closes
  // makes the value a plain one, which is cut at a space followed by #, but not at a tab followed
  // by #.
  const std::vector<UnquoteCase> cases = {
      {R"("say \"hi\"\nnext\\end")", "say \"hi\"\nnext\\end"},
      {R"('say \"hi\"\nnext\\end')", R"(say \"hi\"\nnext\\end)"},
      {R"("C:\\new")", R"(C:\new)"},
      {R"("C:\new")", "C:\new"},
      {R"("a\rb")", "a\rb"},
      {R"("\$(touch x) \`id\`")", "$(touch x) `id`"},
      {R"("keep \t and \x")", R"(keep \t and \x)"},
      {R"("quoted" # comment)", "quoted"},
      {R"('single' trailing)", "single"},
      {"plain # comment", "plain"},
      {"plain   # comment", "plain"},
      {"glued#hash", "glued#hash"},
      {"tab\t#not a comment", "tab\t#not a comment"},
      {R"("never closed)", R"("never closed)"},
      {R"("never closed # cut)", R"("never closed)"},
      {R"(")", R"(")"},
      {R"("")", ""},
      {"  spaced value  ", "spaced value"},
      {R"("  inner spaces  ")", "  inner spaces  "},
      {R"("中文 \"引号\"")", "中文 \"引号\""},
      {R"("ends with backslash\")", R"("ends with backslash\")"},
  };
  for (const auto& c : cases) EXPECT_EQ(unquote_env_value(c.raw).view(), c.value) << c.raw;
}

TEST(DotEnv, SecretGuessesFromNameOrCredentialUrl) {
  struct Guess {
    const char* name;
    const char* value;
    bool secret;
  };
  // KEY counts as a part between underscores, so MY_API_KEY_ID matches and MONKEY and KEYBOARD do
  // not, while OAUTHOR matches inside a longer word. A URL needs both user and password before the
  // host, and the row with a capital in its scheme is expected not to match.
  const std::vector<Guess> cases = {
      {"DB_PASSWORD", "x", true},
      {"GITHUB_TOKEN_OLD", "x", true},
      {"STRIPE_KEY", "x", true},
      {"KEY", "x", true},
      {"KEYBOARD", "x", false},
      {"OAUTHOR", "x", true},
      {"SENTRY_DSN", "x", true},
      {"PORT", "8080", false},
      {"APP_NAME", "demo", false},
      {"MONKEY", "x", false},
      {"MY_API_KEY_ID", "x", true},
      {"HOST", "localhost", false},
      {"DATABASE_URL", "postgres://user:pw@db.example/app", true},
      {"DATABASE_URL", "postgres://db.example/app", false},
      {"DATABASE_URL", "postgres://user@db.example/app", false},
      {"DATABASE_URL", "Postgres://user:pw@db.example/app", false},
  };
  for (const auto& c : cases) EXPECT_EQ(guess_env_secret(c.name, c.value), c.secret) << c.name << " " << c.value;
  // The parser has to apply the same guess itself: TOKEN is marked by its name, APP is not.
  const auto parsed = parse_dot_env("TOKEN=abc\nAPP=x");
  ASSERT_TRUE(parsed);
  EXPECT_TRUE(parsed->variables[0].secret);
  EXPECT_FALSE(parsed->variables[1].secret);
}

TEST(UiSpace, TrimsTheEcmaScriptSet) {
  using app_core::text::trim_ui_space;
  EXPECT_EQ(trim_ui_space(" \t\u00a0x y\u2028\ufeff"), "x y");
  // U+0085 is white space in Unicode but not in ECMAScript, so it must survive trimming.
  EXPECT_EQ(trim_ui_space("\u0085x\u0085"), "\u0085x\u0085");
  EXPECT_EQ(trim_ui_space("   "), "");
  // A byte that is not valid UTF-8 is kept as it is, and the space after it is still trimmed.
  EXPECT_EQ(trim_ui_space("\xff "), "\xff");
  EXPECT_TRUE(app_core::text::contains_ui_space("a\u3000b"));
  EXPECT_FALSE(app_core::text::contains_ui_space("a\u0085b"));
}

}  // namespace dot_env_test
