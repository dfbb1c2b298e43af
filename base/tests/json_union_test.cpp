/*
 * Exercises tagged unions in both directions: choosing a record type from its tag, reading the
 * fields on either side of that tag, and writing the result back. Most tests run tables of
 * documents against exact error text, so a change in wording or in how columns are counted shows
 * up here. The same documents can go straight from text or through a parsed value, and both routes
 * are held to the same outcome. Expected names and their order come from the Union and Record
 * specializations in the shared header.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/tests/json_test_records.hpp"

namespace json_union_test {

using namespace json_test;
using j::ErrorKind;

// Same names and order as the members of the Body union; adding an alternative there means
// updating this and the messages spelled out below.
constexpr std::string_view all_tags = "`login`, `secure_note`, `server`, `project`";

// Fields that come before the tag have to wait until it names the record, and the result must not
// depend on where the tag stood.
TEST(JsonUnion, TagMayStandAnywhereButOnlyOnce) {
  struct Case {
    std::string_view json;
    std::string_view error;  // empty: reads as a server with host "h" and port 22
  };
  // Columns count from 1. A repeated tag is reported at its second key, so in the first duplicate
  // case column 29 is that key's opening quote. A missing field is reported at the closing brace,
  // and a bad tag at its value. A "type" nested inside the unknown field "extra" does not count as
  // the tag.
  const Case cases[] = {
      {R"({"type":"server","host":"h","port":22})", ""},
      {R"({"host":"h","type":"server","port":22})", ""},
      {R"({"host":"h","port":22,"type":"server"})", ""},
      {R"({"host":"h","port":22, "extra":{"type":"login"},"type":"server"})", ""},
      {R"({"type":"server","host":"h","type":"server","port":22})", "duplicate field `type` at line 1 column 29"},
      {R"({"type":"server","host":"h","port":22,"type":"login"})", "duplicate field `type` at line 1 column 39"},
      {R"({"host":"h","port":22})", "missing field `type` at line 1 column 22"},
      {R"({"Type":"server","host":"h"})", "missing field `type` at line 1 column 28"},
      {R"({"type":"Server","host":"h"})",
       "unknown variant: a string, expected one of `login`, `secure_note`, `server`, `project` at line 1 column 9"},
      {R"({"host":"h","type":2})", "invalid type: a number, expected a variant name of ItemBody at line 1 column 20"},
      {R"({"type":"server","port":22})", "missing field `host` at line 1 column 27"},
      {R"("server")", "invalid type: a string, expected enum ItemBody at line 1 column 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.json));
    auto body = j::read<Body>(c.json);
    if (c.error.empty()) {
      ASSERT_TRUE(body) << body.error().to_string();
      // get_if yields null when another alternative is active, so a wrong choice fails the check
      // below instead of throwing.
      const auto* server = std::get_if<ServerBody>(&*body);
      ASSERT_NE(server, nullptr);
      EXPECT_EQ(server->host.view(), "h");
      // An empty optional never equals 22, so this also checks that the port is present.
      EXPECT_EQ(server->port, 22);
    } else {
      ASSERT_FALSE(body);
      EXPECT_EQ(body.error().to_string(), c.error);
    }
  }
}

// Entries read ahead of the tag must still report a repeated key at its own place in the text, not
// at the tag or the end of the object. Column 21 in the first case is the second "url".
TEST(JsonUnion, KeptEntriesKeepTheirOwnDuplicateErrors) {
  auto e = j::read<Body>(R"({"urls":[{"url":"a","url":"b"}],"type":"login"})").error();
  EXPECT_EQ(e.kind, ErrorKind::duplicate_field);
  EXPECT_EQ(e.to_string(), "duplicate field `url` at line 1 column 21");
  auto top = j::read<Body>(R"({"username":"a","username":"b","type":"login"})").error();
  EXPECT_EQ(top.to_string(), "duplicate field `username` at line 1 column 17");
  // Deeper: a nested union inside a kept entry, with the tags last at both levels.
  auto nested = j::read<Body>(R"({"values":[{"value":{"value":"x","value":"y","kind":"literal"}}],"type":"project"})");
  ASSERT_FALSE(nested);
  EXPECT_EQ(nested.error().to_string(), "duplicate field `value` at line 1 column 34");
  // Both 0 and 1 are valid positions, so the repetition is the one thing wrong with this inner
  // tag.
  auto nested_tag = j::read<Body>(R"({"values":[{"value":{"kind":0,"kind":1}}],"type":"project"})");
  EXPECT_EQ(nested_tag.error().message, "duplicate field `kind`");
}

TEST(JsonUnion, ArrayFormPutsTheTagFirst) {
  struct Case {
    std::string_view json;
    std::string_view error;  // empty: accepted
  };
  // The tag takes the first slot and is not counted in the length. A surplus element is reported
  // where it starts, so column 20 is "b"; too few are reported at the closing bracket. An empty
  // array is a missing tag, not a bad length.
  const Case cases[] = {
      {R"(["login"])", ""},
      {R"(["login","me","pw",[["https://x"]],null,"n"])", ""},
      {R"(["server","h",22,"root"])", ""},
      {R"(["secure_note"])", "invalid length 0, expected struct SecureNoteBody with 1 element at line 1 column 15"},
      {R"(["secure_note","a","b"])",
       "invalid length 2, expected struct SecureNoteBody with 1 element at line 1 column 20"},
      {"[]", "missing field `type` at line 1 column 2"},
      {"[1]", "invalid type: a number, expected a variant name of ItemBody at line 1 column 2"},
      {R"(["note"])",
       "unknown variant: a string, expected one of `login`, `secure_note`, `server`, `project` at "
       "line 1 column 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.json));
    auto body = j::read<Body>(c.json);
    if (c.error.empty())
      EXPECT_TRUE(body) << body.error().to_string();
    else
      EXPECT_EQ(body.error().to_string(), c.error);
  }
  // Trailing fields may be left off when they are optional or defaulted. The inner array is a url
  // entry in the same positional form, nested in the list.
  auto login = j::read<Body>(R"(["login","me","pw",[["https://x","exact"]]])");
  ASSERT_TRUE(login);
  const auto& l = std::get<LoginBody>(*login);
  EXPECT_EQ(l.password.view(), "pw");
  ASSERT_EQ(l.urls.size(), 1u);
  EXPECT_EQ(l.urls[0].match, MatchMode::exact);
  EXPECT_FALSE(l.notes);
}

TEST(JsonUnion, NestedTagTakesTextOrPosition) {
  const std::string id = "0190b5c4-7a2e-7c3d-9f00-1234567890ab";
  struct Case {
    // Owns its text, unlike the other tables, because some rows are joined with id at run time and
    // a view would outlive the temporary string.
    std::string json;
    std::string_view error;
    // The variant alternative expected on success, 0 for a literal and 1 for a reference; error
    // rows leave it unused.
    std::size_t index = 0;
  };
  // Covers names and positions, with the tag before or after the fields. Names are case-sensitive,
  // so "Literal" is unknown, and an object is not accepted as a tag.
  const Case cases[] = {
      {R"({"kind":"literal","value":"v"})", "", 0},
      {R"({"value":"v","kind":0})", "", 0},
      {R"({"field":"password","kind":1,"item_id":")" + id + "\"}", "", 1},
      {R"(["ref",")" + id + R"(","host"])", "", 1},
      {R"([1,")" + id + R"(","host"])", "", 1},
      {R"({"kind":2,"value":"v"})", "invalid value: an integer out of range, expected variant index 0 <= i < 2"},
      {R"({"kind":-1,"value":"v"})", "invalid value: an integer out of range, expected variant index 0 <= i < 2"},
      {R"({"kind":1.0,"value":"v"})", "invalid type: a floating-point number, expected variant index"},
      {R"({"kind":{"literal":null},"value":"v"})",
       "invalid type: an object, expected a variant name or index of VariableSource"},
      {R"({"kind":"Literal","value":"v"})", "unknown variant: a string, expected one of `literal`, `ref`"},
      {R"({"value":"v"})", "missing field `kind`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    auto source = j::read<VariableSource>(c.json);
    if (c.error.empty()) {
      ASSERT_TRUE(source) << source.error().to_string();
      EXPECT_EQ(source->index(), c.index);
    } else {
      ASSERT_FALSE(source);
      // Compares the message without its line and column, so these rows need no position.
      EXPECT_EQ(source.error().message, c.error);
    }
  }
}

// A parsed value orders its object keys by bytes, so the tag's place in the source is lost and the
// union has to find it by name.
TEST(JsonUnion, ValueFormReadsByTheSameRules) {
  const std::string_view texts[] = {
      R"({"port":22,"host":"h","type":"server"})",
      R"(["server","h",22])",
      R"({"type":"project","values":[{"value":{"kind":1,"item_id":"0190b5c47a2e7c3d9f001234567890ab","field":"f"}}]})",
  };
  for (auto text : texts) {
    SCOPED_TRACE(std::string(text));
    auto from_text = j::read<Body>(text);
    ASSERT_TRUE(from_text);
    // Going through value() relies on the text being well-formed, which the successful read just
    // above has already shown.
    auto from_value = j::from_value<Body>(j::parse_value(text).value());
    ASSERT_TRUE(from_value) << from_value.error().to_string();
    // Writing both results and comparing the text covers the whole record, including the nested
    // reference, without naming each field.
    EXPECT_EQ(j::to_text(*from_text).view(), j::to_text(*from_value).view());
  }
  // The value route must give the same messages as the text route. An empty array again counts as
  // a missing tag, and a bare boolean is refused before any tag is looked for.
  EXPECT_EQ(j::from_value<Body>(j::parse_value(R"({"host":"h"})").value()).error().message, "missing field `type`");
  EXPECT_EQ(j::from_value<Body>(j::parse_value("[]").value()).error().message, "missing field `type`");
  EXPECT_EQ(j::from_value<Body>(j::parse_value(R"({"type":"server"})").value()).error().message,
            "missing field `host`");
  EXPECT_EQ(j::from_value<Body>(j::Value(true)).error().message, "invalid type: a boolean, expected enum ItemBody");
}

TEST(JsonUnion, WritesTagFirstThenFieldsInOrder) {
  // The empty port is there to show that null is written instead of the key being dropped.
  Body body = ServerBody{"h", std::nullopt, "root"};
  EXPECT_EQ(j::to_text(body).view(), R"({"type":"server","host":"h","port":null,"username":"root"})");
  // The value form keeps keys in byte order, "type" among them.
  EXPECT_EQ(j::write_value(j::to_value(body)).view(), R"({"host":"h","port":null,"type":"server","username":"root"})");
  // The wrapper must leave no trace in the JSON, and reading it back with the tag last must fill
  // the variant inside it.
  WrappedBody wrapped{NoteBody{"c"}};
  EXPECT_EQ(j::to_text(wrapped).view(), R"({"type":"secure_note","content":"c"})");
  auto back = j::read<WrappedBody>(R"({"content":"c","type":"secure_note"})");
  ASSERT_TRUE(back);
  EXPECT_EQ(std::get<NoteBody>(back->value).content.view(), "c");
  // Searches for the list of names instead of matching the full message, so this check does not
  // depend on the wording around it.
  std::string message = j::read<Body>(R"({"type":"x"})").error().message;
  EXPECT_NE(message.find(all_tags), std::string::npos);
}

}  // namespace json_union_test
