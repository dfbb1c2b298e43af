// The result shapers and the `cli` text of vault_status.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "base/json/value.hpp"
#include "base/tests/temp_dir.hpp"
#include "cli/mcp/results.hpp"
#include "cli/mcp/write_results.hpp"

namespace mcp_tools_results_test {

namespace ipc = cli::ipc;
namespace mcp = cli::mcp;
namespace json = base::json;

// Writes the object as one line of JSON text, so a whole result is compared with a single literal
// and an extra or missing member fails the test. The expected literals list their keys in
// alphabetical order.
std::string compact(const json::Object& object) { return std::string(json::write_value(json::Value(object)).view()); }

TEST(McpToolsResults, ShellWordsAreQuotedUnlessPlain) {
  struct Case {
    std::string_view text;
    std::string_view quoted;
  };
  // A path of plain letters and slashes stays bare. In the second case the quote inside "it's"
  // closes the quoted run, is written as \' and opens a new run, while the space and $HOME stay
  // literal. A tilde in mid-word is enough to quote, and an empty text becomes '' because
  // otherwise the word would vanish from the command line.
  const Case cases[] = {
      {"/usr/local/bin/orbalen", "/usr/local/bin/orbalen"},
      {"/opt/my apps/it's $HOME/orbalen", R"('/opt/my apps/it'\''s $HOME/orbalen')"},
      {"/a/b~c", "'/a/b~c'"},
      {"", "''"},
  };
  for (const Case& c : cases) EXPECT_EQ(mcp::shell_quote(c.text), c.quoted) << c.text;
}

TEST(McpToolsResults, InvocationIsOrbalenOnlyWhenPathLeadsToThisProgram) {
  base::testing::TempDir dir("orbalen-invocation");
  // The folder name holds a quote, a dollar sign and a space, so an unquoted path could not pass
  // the checks below.
  const auto folder = dir / "it's $x dir";
  std::filesystem::create_directories(folder);
  const auto program = folder / "orbalen";
  std::ofstream(program) << "#!/bin/sh\n";
  std::filesystem::create_directories(dir / "other");
  std::ofstream(dir / "other" / "orbalen") << "#!/bin/sh\n";
  // canonical needs the file to exist, so it runs after the program is written; it also resolves
  // links in the temporary path.
  const std::string real = std::filesystem::canonical(program).string();
  const std::string other = (dir / "other").string();
  EXPECT_EQ(mcp::cli_invocation_for(real, (other + ":" + folder.string()).c_str()), "orbalen");
  // This search path holds a different file of the same name, so the bare name would start the
  // wrong program and the full quoted path is expected.
  EXPECT_EQ(mcp::cli_invocation_for(real, other.c_str()), mcp::shell_quote(real));
  EXPECT_NE(mcp::shell_quote(real).find(R"('\''s $x dir/orbalen')"), std::string::npos);
  // A null search path, as getenv gives for an unset variable, also leads to the full path.
  EXPECT_EQ(mcp::cli_invocation_for(real, nullptr), mcp::shell_quote(real));
  // With no known program path there is nothing to quote, so the bare name is the fallback.
  EXPECT_EQ(mcp::cli_invocation_for(std::nullopt, other.c_str()), "orbalen");
}

TEST(McpToolsResults, GeneratedPasswordKeepsANullStrength) {
  // JSON has no NaN, so an unknown strength must come out as null with its key kept; the text part
  // is the password alone.
  const auto output = mcp::generate_output({base::SecretString("pw"), std::nan("")});
  EXPECT_EQ(output.text.view(), "pw");
  EXPECT_EQ(compact(output.structured), R"({"entropy_bits":null,"password":"pw"})");
}

TEST(McpToolsResults, OkResultCarriesTextAndStructure) {
  const json::Value result = mcp::ok_result(mcp::write_output("updated", "GitHub", "i1"));
  // The raw strings holding the texts use the delimiter j because "(i1)" is followed by a quote,
  // and that pair would end a plain raw string early.
  EXPECT_EQ(json::write_value(result).view(),
            R"j({"content":[{"text":"updated: GitHub (i1)","type":"text"}],"isError":false,)j"
            R"("structuredContent":{"action":"updated","id":"i1","title":"GitHub"}})");
}

TEST(McpToolsResults, ListHintOnlyForAZeroCount) {
  ipc::CliItemSummary item{"i", "t", "login", std::nullopt, {}, 5, {}, false, std::nullopt};
  // The count says 3 although two items are given: the hint follows the count, not the length of
  // the array.
  const json::Object three = mcp::list_output({{item, item}, 3, std::nullopt, std::nullopt, std::nullopt}, 0,
                                              mcp::ListingTool::list, ipc::Lang::en);
  EXPECT_FALSE(three.contains("hint"));
  EXPECT_EQ(
      compact(*three.find("items")->if_array()->at(0).if_object()),
      R"({"ai_readable":false,"id":"i","kind":"login","tags":[],"title":"t","updated_at":5,"urls":[],"username":null})");
  // The reverse case: one item is present, but the count of 0 still brings the hint.
  EXPECT_TRUE(
      mcp::list_output({{item}, 0, std::nullopt, std::nullopt, std::nullopt}, 0, mcp::ListingTool::list, ipc::Lang::zh)
          .contains("hint"));
}

// A cut listing says how much is left out and how to narrow it, with the
// cursor of the rest; the last page has neither.
TEST(McpToolsResults, ACutListingCarriesItsTotalCursorAndHint) {
  ipc::CliItemSummary item{"i", "t", "login", std::nullopt, {}, 5, {}, false, std::nullopt};
  const ipc::CliListPage first{{item, item}, 2, 2, "ab-5", 5};
  const json::Object listed = mcp::list_output(first, 0, mcp::ListingTool::list, ipc::Lang::en);
  EXPECT_EQ(*listed.find("total")->if_unsigned(), 5u);
  // The cursor joins the offset of the next page and the listing's stamp with a dot: 2 and "ab-5"
  // give "2.ab-5".
  EXPECT_EQ(listed.find("next_cursor")->if_string()->view(), "2.ab-5");
  EXPECT_TRUE(listed.find("hint")->if_string()->view().starts_with("Showing 2 of 5 items."));
  const json::Object found = mcp::list_output(first, 0, mcp::ListingTool::search, ipc::Lang::zh);
  EXPECT_TRUE(found.find("hint")->if_string()->view().starts_with("显示了 5 条结果里的 2 条。"));
  // The page starts at offset 4 and holds one item, so it reaches the total of 5 and nothing is
  // left to point to.
  const json::Object last =
      mcp::list_output({{item}, 1, std::nullopt, "ab-5", 5}, 4, mcp::ListingTool::list, ipc::Lang::en);
  EXPECT_FALSE(last.contains("next_cursor"));
  EXPECT_FALSE(last.contains("hint"));
  EXPECT_EQ(*last.find("total")->if_unsigned(), 5u);
}

TEST(McpToolsResults, ACursorReadsBackOnlyInTheFormItWasWritten) {
  const auto read = mcp::read_cursor(mcp::cursor_text({120, "0123abcd-300"}));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->offset, 120u);
  EXPECT_EQ(read->stamp, "0123abcd-300");
  // In turn: empty, no dot, no stamp, no offset, a letter before the digits, a sign, a number past
  // 32 bits, and a space before the dot.
  for (std::string_view bad : {"", "120", "120.", ".ab", "x1.ab", "-1.ab", "99999999999.ab", "1 .ab"})
    EXPECT_FALSE(mcp::read_cursor(bad)) << bad;
}

TEST(McpToolsResults, WriteOutputsFollowTheReply) {
  struct Case {
    ipc::CliWriteReply reply;
    std::string text;
    std::string structured;
  };
  // The first reply names its own action, so its hint becomes the second line of the text. The
  // other two name none and fall back to "created (ai-readable)"; a warning adds a "Note:" line
  // and a member of its own.
  const Case cases[] = {
      {{"i1", "T", {}, {}, {}, {}, "needs_decision", "ask", 30},
       "needs_decision: T\nask",
       R"({"action":"needs_decision","hint":"ask","id":"i1","retry_after_seconds":30,"title":"T"})"},
      {{"i1", "T", {}, {}, {}, {}, {}, {}, {}},
       "created (ai-readable): T (i1)",
       R"j({"action":"created (ai-readable)","id":"i1","title":"T"})j"},
      {{"i1", "T", {}, {}, {}, "w", {}, {}, {}},
       "created (ai-readable): T (i1)\nNote: w",
       R"j({"action":"created (ai-readable)","id":"i1","title":"T","warning":"w"})j"},
  };
  for (const Case& c : cases) {
    const auto output = mcp::created_output(c.reply, ipc::Lang::en);
    ASSERT_TRUE(output);
    EXPECT_EQ(output->text.view(), c.text);
    EXPECT_EQ(compact(output->structured), c.structured);
  }
  // Neither an action nor an address is set here, so the output says "updated" and uses the title
  // "shop" as the address, while stage and key are still passed on in the structure.
  const ipc::CliWriteReply project{"p", "shop", "prod", "K", {}, {}, {}, {}, {}};
  const auto written = mcp::project_write_output(project, ipc::Lang::zh);
  ASSERT_TRUE(written);
  EXPECT_EQ(written->text.view(), "updated: shop");
  EXPECT_EQ(compact(written->structured),
            R"({"action":"updated","address":"shop","id":"p","key":"K","stage":"prod","title":"shop"})");
}

}  // namespace mcp_tools_results_test
