// The lenient argument readers, the approval labels and the body prepared
// for "body_json".
#include <gtest/gtest.h>

#include <string>

#include "base/json/value.hpp"
#include "cli/mcp/arguments.hpp"

namespace mcp_tools_arguments_test {

namespace json = base::json;
using cli::ipc::Lang;

// Bad text marks the test as failed but still yields a default value, so the remaining cases run.
json::Value parsed(std::string_view text) {
  auto value = json::parse_value(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value ? std::move(*value) : json::Value();
}

TEST(McpToolsArguments, ItemReferenceTakesTheFirstStringKey) {
  struct Case {
    std::string_view args;
    std::optional<std::string> item;
    std::string label;
  };
  // The two readers differ on blanks. With {"item":"","id":"abc"} the reference is "", since the
  // first key holding a string wins even when empty, while the label skips it and shows "abc". A
  // number is passed over by both. "item_id" is preferred to "selector", whatever their order in
  // the text, and a blank "id" is returned untrimmed.
  const Case cases[] = {
      {R"({"item":5,"id":"abc"})", "abc", "abc"}, {R"({"item":"","id":"abc"})", "", "abc"},
      {R"({"item":""})", "", "an item"},          {R"({"selector":" x ","item_id":"y"})", "y", "y"},
      {R"({"id":"  "})", "  ", "an item"},        {R"([1])", std::nullopt, "an item"},
      {R"({})", std::nullopt, "an item"},
  };
  for (const Case& c : cases) {
    const json::Value args = parsed(c.args);
    EXPECT_EQ(cli::mcp::arg_item(args), c.item) << c.args;
    EXPECT_EQ(cli::mcp::item_label(args, Lang::en), c.label) << c.args;
  }
  EXPECT_EQ(cli::mcp::item_label(parsed(R"({"item":""})"), Lang::zh), "条目");
}

TEST(McpToolsArguments, StringListsTrimOrKeep) {
  // The number 3 is dropped by both readers. Blank entries are dropped by the trimming one alone.
  const json::Value array = parsed(R"([" a ", "", "  ", 3, "b"])");
  EXPECT_EQ(cli::mcp::arg_trimmed_strings(array), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(cli::mcp::arg_strings(array), (std::vector<std::string>{" a ", "", "  ", "b"}));
  EXPECT_TRUE(cli::mcp::arg_strings(parsed(R"("a")")).empty());
  // U+3000 and U+00A0 count as white space.
  EXPECT_EQ(cli::mcp::arg_trimmed_strings(parsed("[\"\u3000c\u00a0\"]")), (std::vector<std::string>{"c"}));
}

TEST(McpToolsArguments, NeedsSkipBlankEntriesAndShareTheReason) {
  // The first entry has a reason but no usable name, so it does not count, and a bare string is
  // not an entry. The third has no reason of its own and takes the shared one.
  const json::Value needs = parsed(R"([{"name":"  ","reason":"x"}, "plain", {"host":" db1 "}])");
  const auto entries = cli::mcp::parse_needs(needs, std::string("deploy"));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].host, "db1");
  EXPECT_EQ(entries[0].reason, "deploy");
  EXPECT_FALSE(entries[0].name);
  EXPECT_FALSE(entries[0].username);
  // An entry's own reason wins over the shared one and is trimmed.
  const auto own = cli::mcp::parse_needs(parsed(R"([{"username":"ci","reason":" mine "}])"), std::string("shared"));
  ASSERT_EQ(own.size(), 1u);
  EXPECT_EQ(own[0].reason, "mine");
}

TEST(McpToolsArguments, NeedLabelsJoinTheUntouchedValues) {
  // No trimming here, unlike parse_needs: an empty name joined to "db1" keeps the separating space
  // and gives " db1". A label that ends up empty is left out.
  const json::Value needs = parsed(R"([{"name":"GitHub","username":"ci"}, {"host":""}, {"name":"","host":"db1"}])");
  EXPECT_EQ(cli::mcp::need_labels(needs), (std::vector<std::string>{"GitHub ci", " db1"}));
}

TEST(McpToolsArguments, ProjectTargetAndKeyLabels) {
  // A missing name shows as "?" so that the stage still has something before its slash; a blank
  // stage disappears together with the slash.
  EXPECT_EQ(cli::mcp::project_target_label(parsed(R"({"stage":"prod"})")), "?/prod");
  EXPECT_EQ(cli::mcp::project_target_label(parsed(R"({"name":" shop "})")), "shop");
  EXPECT_EQ(cli::mcp::project_target_label(parsed(R"({"name":"shop","stage":" "})")), "shop");
  EXPECT_EQ(cli::mcp::arg_key(parsed(R"({"key":" K "})")), "K");
  EXPECT_FALSE(cli::mcp::arg_key(parsed(R"({"key":" "})")));
}

TEST(McpToolsArguments, BodyWordsUnderKnownKeysBecomeValues) {
  struct Case {
    std::string_view body;
    std::string_view expected;
  };
  // Words are converted under certain keys, at any depth shown here, so "note" keeps its " 22 ". A
  // port is trimmed and may have one leading plus; a blank one becomes null, and text that is no
  // unsigned 64-bit number stays text: 18446744073709551615 converts, twenty nines do not. Flags
  // accept true and false in either case, but not "yes". The type argument replaces a "type" in
  // the body, and a body that is not an object counts as empty.
  const Case cases[] = {
      {R"({"port":" 22 ","hidden":"TRUE","note":" 22 "})",
       R"({"hidden":true,"note":" 22 ","port":22,"type":"server"})"},
      {R"({"port":"+443"})", R"({"port":443,"type":"server"})"},
      {R"({"port":"-1"})", R"({"port":"-1","type":"server"})"},
      {R"({"port":"4 43"})", R"({"port":"4 43","type":"server"})"},
      {R"({"port":""})", R"({"port":null,"type":"server"})"},
      {R"({"port":"   "})", R"({"port":null,"type":"server"})"},
      {R"({"port":"+"})", R"({"port":"+","type":"server"})"},
      {R"({"port":"99999999999999999999"})", R"({"port":"99999999999999999999","type":"server"})"},
      {R"({"port":"18446744073709551615"})", R"({"port":18446744073709551615,"type":"server"})"},
      {R"({"secret":" False ","protected":"yes"})", R"({"protected":"yes","secret":false,"type":"server"})"},
      {R"({"hidden":" "})", R"({"hidden":null,"type":"server"})"},
      {R"({"port":22,"hidden":true})", R"({"hidden":true,"port":22,"type":"server"})"},
      {R"({"type":"login","a":[{"b":{"port":"8080"}}]})", R"({"a":[{"b":{"port":8080}}],"type":"server"})"},
      {R"("text")", R"({"type":"server"})"},
      {R"([{"port":"1"}])", R"({"type":"server"})"},
      {R"(null)", R"({"type":"server"})"},
      {R"({})", R"({"type":"server"})"},
  };
  for (const Case& c : cases) {
    const json::Value body = parsed(c.body);
    EXPECT_EQ(cli::mcp::body_json("server", &body).view(), c.expected) << c.body;
  }
  // A null pointer stands for a body that was not given and yields the type alone.
  EXPECT_EQ(cli::mcp::body_json("login", nullptr).view(), R"({"type":"login"})");
}

TEST(McpToolsArguments, ReadersTreatOtherTypesAsAbsent) {
  // A value of the wrong type is not converted: the number 1 is no text and "v" is no boolean.
  // Arguments that are not an object have no keys at all.
  const json::Value args = parsed(R"({"s":"v","n":1,"b":true,"z":null})");
  EXPECT_EQ(cli::mcp::arg_text(args, "s"), "v");
  EXPECT_FALSE(cli::mcp::arg_text(args, "n"));
  EXPECT_FALSE(cli::mcp::arg_str(args, "z"));
  EXPECT_EQ(cli::mcp::arg_bool(args, "b"), true);
  EXPECT_FALSE(cli::mcp::arg_bool(args, "s"));
  EXPECT_FALSE(cli::mcp::arg_text(parsed(R"(["s"])"), "s"));
}

}  // namespace mcp_tools_arguments_test
