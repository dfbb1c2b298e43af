// The pretty JSON of the commands against Python's json.dumps(value,
// indent=2, ensure_ascii=False) of the same values, byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "base/json/value.hpp"
#include "cli/json_output.hpp"
#include "cli/tests/python_pretty.hpp"

namespace front_json_test {

using cli::testing::python_pretty;

// Each compact text takes two paths: through parse_value and pretty_json, and straight into
// python_pretty. The expected layout is therefore never typed by hand, and a new case needs just
// one line.
TEST(FrontJson, AnyValueMatchesPython) {
  // Keys sorted: a value's objects hold their keys in byte order.
  const char* cases[] = {
      "[]",
      "{}",
      "null",
      "\"plain\"",
      "[[],{},[[]],{\"a\":{}}]",
      "{\"a\":[1,-2,18446744073709551615,-9223372036854775808],\"b\":{\"c\":true,\"d\":false,\"e\":null}}",
      "{\"esc\":\"q\\\" b\\\\ s/ \\n\\r\\t\\b\\f \\u0001\\u001f \\u007f\",\"wide\":\"密码 ✓ \\ud83d\\ude00\"}",
      "[0.5,1e+100,-0.25]",
      "{\"\":\"\",\"z\":[\"\",\"x\"]}",
  };
  // The cases cover empty containers at several depths, the largest unsigned and the smallest
  // signed 64-bit integers, control characters with and without a short escape, an empty key, and
  // a surrogate pair that has to come out as one character.
  for (const char* compact : cases) {
    SCOPED_TRACE(compact);
    auto value = base::json::parse_value(compact);
    // This has to be an ASSERT: the next line dereferences the value, which must not happen when
    // parsing failed.
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(std::string(cli::pretty_json(*value).view()), python_pretty(compact));
  }
}

// Sets just the members that have no useful default, so the tests below can tell absent from
// given. The quotes in the title make every test built on it go through escaping.
cli::ipc::CliItemDetail bare_item() {
  cli::ipc::CliItemDetail item;
  item.id = "0190a1b2-0000-7000-8000-000000000001";
  item.title = "GitHub \"work\"";
  item.kind = "login";
  item.body = base::json::Value(base::json::Object{});
  return item;
}

// An absent username, password or note is written as null and an empty list as [], so readers find
// those keys in every reply. Only custom_fields vanishes when there are none.
TEST(FrontJson, ItemDetailWithoutCustomFieldsKeepsNulls) {
  auto item = bare_item();
  EXPECT_EQ(std::string(cli::item_detail_json(item).view()),
            python_pretty("{\"id\":\"0190a1b2-0000-7000-8000-000000000001\",\"title\":\"GitHub \\\"work\\\"\","
                          "\"kind\":\"login\",\"username\":null,\"password\":null,\"urls\":[],\"totp_seed\":null,"
                          "\"notes\":null,\"selected_field\":null,\"selected_field_value\":null,\"body\":{},"
                          "\"tags\":[],\"ai_readable\":false,\"ai_use_only\":false}"));
}

TEST(FrontJson, ItemDetailWithEveryMember) {
  auto item = bare_item();
  item.username = "octo";
  // The C++ string holds a real line break, which the expected text shows as the escape \n; the
  // accented letter stays unescaped.
  item.password = base::SecretString("p\u00e4ss\n");
  item.urls = {"https://github.com", "https://gist.github.com"};
  item.totp_seed = base::SecretString("JBFHX9CSUMMI2IFV");
  // Present but empty: it must print as "" and not as the null that an unset note gives.
  item.notes = base::SecretString("");
  item.selected_field = "password";
  item.selected_field_value = base::SecretString("p\u00e4ss\n");
  // A nested body shows that its objects and lists are indented from their depth inside the item,
  // not from column zero.
  item.body = *base::json::parse_value("{\"fields\":[{\"k\":\"v\"},[]],\"n\":3}");
  item.tags = {"dev", "工作"};
  item.ai_readable = true;
  item.ai_use_only = true;
  // The second field has an empty label and an empty value and is still listed.
  item.custom_fields = {{"PIN", "hidden", base::SecretString("1234")}, {"", "text", base::SecretString("")}};
  EXPECT_EQ(std::string(cli::item_detail_json(item).view()),
            python_pretty("{\"id\":\"0190a1b2-0000-7000-8000-000000000001\",\"title\":\"GitHub \\\"work\\\"\","
                          "\"kind\":\"login\",\"username\":\"octo\",\"password\":\"p\u00e4ss\\n\","
                          "\"urls\":[\"https://github.com\",\"https://gist.github.com\"],"
                          "\"totp_seed\":\"JBFHX9CSUMMI2IFV\",\"notes\":\"\",\"selected_field\":\"password\","
                          "\"selected_field_value\":\"p\u00e4ss\\n\",\"body\":{\"fields\":[{\"k\":\"v\"},[]],\"n\":3},"
                          "\"tags\":[\"dev\",\"工作\"],\"ai_readable\":true,\"ai_use_only\":true,"
                          "\"custom_fields\":[{\"label\":\"PIN\",\"type\":\"hidden\",\"value\":\"1234\"},"
                          "{\"label\":\"\",\"type\":\"text\",\"value\":\"\"}]}"));
}

// Here absence follows another rule than in the item detail: request_id and retry_after_seconds
// are left out instead of written as null. The empty hint was set, so it stays, and so do the two
// empty lists.
TEST(FrontJson, AccessReplyLeavesOutAbsentMembers) {
  cli::ipc::AccessReply reply;
  reply.status = "pending";
  reply.hint = "";
  EXPECT_EQ(std::string(cli::access_reply_json(reply).view()),
            python_pretty("{\"status\":\"pending\",\"items\":[],\"needs\":[],\"hint\":\"\"}"));
}

TEST(FrontJson, AccessReplyWithEveryMember) {
  cli::ipc::AccessReply reply;
  reply.status = "granted";
  reply.request_id = "r-1";
  cli::ipc::CliItemSummary bare;
  bare.id = "a";
  bare.title = "A";
  bare.kind = "login";
  bare.updated_at = -1;
  // Starts as a copy, so the two summaries share id, title and kind and differ in what is set
  // below. The bare one prints username as null but has no access key at all.
  cli::ipc::CliItemSummary full = bare;
  full.username = "u";
  full.urls = {"https://a"};
  // Too large for 32 bits, while the bare item's -1 checks that the number is signed.
  full.updated_at = 1760000000123;
  full.tags = {"t"};
  full.ai_readable = true;
  full.access = "this_unlock";
  reply.items = {bare, full};
  reply.needs = {{"db", "matched", {"a", "b"}}, {"q", "none", {}}};
  reply.hint = "Use get";
  // The largest unsigned 32-bit value; printed through a signed type of that size it would come
  // out as -1.
  reply.retry_after_seconds = 4294967295u;
  EXPECT_EQ(
      std::string(cli::access_reply_json(reply).view()),
      python_pretty("{\"status\":\"granted\",\"request_id\":\"r-1\",\"items\":["
                    "{\"id\":\"a\",\"title\":\"A\",\"kind\":\"login\",\"username\":null,\"urls\":[],"
                    "\"updated_at\":-1,\"tags\":[],\"ai_readable\":false},"
                    "{\"id\":\"a\",\"title\":\"A\",\"kind\":\"login\",\"username\":\"u\",\"urls\":[\"https://a\"],"
                    "\"updated_at\":1760000000123,\"tags\":[\"t\"],\"ai_readable\":true,\"access\":\"this_unlock\"}],"
                    "\"needs\":[{\"query\":\"db\",\"status\":\"matched\",\"item_ids\":[\"a\",\"b\"]},"
                    "{\"query\":\"q\",\"status\":\"none\",\"item_ids\":[]}],"
                    "\"hint\":\"Use get\",\"retry_after_seconds\":4294967295}"));
}

}  // namespace front_json_test
