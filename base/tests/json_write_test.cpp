/*
 * Checks the JSON writer byte by byte, because its output is compared as exact text. Records go
 * straight to text through to_text or a j::Writer, or by way of to_value and write_value, which
 * sorts the keys. Several tests then read the text back and write it again, so that reader and
 * writer are held to the same form. The writer's target may be a SecretString, a plain string or a
 * stream.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "base/tests/json_test_records.hpp"

namespace json_write_test {

using namespace json_test;

TEST(JsonWrite, EscapesExactlyTheControlsQuoteAndBackslash) {
  std::string all_controls;
  for (int c = 0; c < 0x20; ++c) all_controls.push_back(static_cast<char>(c));
  const std::string expected_controls =
      "\"\\u0000\\u0001\\u0002\\u0003\\u0004\\u0005\\u0006\\u0007\\b\\t\\n\\u000b\\f\\r\\u000e\\u000f"
      "\\u0010\\u0011\\u0012\\u0013\\u0014\\u0015\\u0016\\u0017\\u0018\\u0019\\u001a\\u001b\\u001c\\u001d\\u001e"
      "\\u001f\"";
  EXPECT_EQ(j::to_text(SecretString(all_controls)).view(), expected_controls);
  // The slash, the byte 0x7F and the multi-byte characters pass through unchanged; the newline,
  // the quotes and the backslash are escaped.
  EXPECT_EQ(j::to_text(SecretString("line\n\"quoted\" caf\xC3\xA9 a/b \\ \x7F \xF0\x9F\x98\x80")).view(),
            "\"line\\n\\\"quoted\\\" caf\xC3\xA9 a/b \\\\ \x7F \xF0\x9F\x98\x80\"");
  // Keys are escaped the same way.
  j::Object o;
  o.insert_or_assign("k\"\x1f", j::Value(1));
  EXPECT_EQ(j::write_value(j::Value(std::move(o))).view(), "{\"k\\\"\\u001f\":1}");
}

TEST(JsonWrite, TextThatIsNotUtf8IsAnErrorAndNeverWrittenAsItIs) {
  // A lone continuation, a cut sequence, an overlong form, a surrogate, above U+10FFFF.
  for (std::string_view bad : {"\xff", "a\xc3", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80"}) {
    const SecretString text(bad);
    auto checked = j::try_to_text(text);
    ASSERT_FALSE(checked) << "checked form wrote it";
    EXPECT_EQ(checked.error().message, "invalid UTF-8 in a string to write");
    j::Object o;
    // The same bytes serve as key and value, so the check after reading back can demand that both
    // were replaced alike.
    o.insert_or_assign(bad, j::Value(text));
    // The object is copied here because the unchecked write below still needs it and moves it
    // away.
    EXPECT_FALSE(j::try_write_value(j::Value(o))) << "as a key and a value";
    // The unchecked forms write U+FFFD for each byte, which the reader takes back.
    const SecretString written = j::write_value(j::Value(std::move(o)));
    auto read = j::parse_value(written.view());
    ASSERT_TRUE(read) << read.error().to_string();
    const j::Member& member = *read->if_object()->begin();
    // At least one replacement character must be in the key; equality with the value alone would
    // also hold if the bytes had simply been dropped.
    EXPECT_NE(member.key.view().find("\xEF\xBF\xBD"), std::string_view::npos);
    EXPECT_EQ(member.key.view(), member.value.if_string()->view());
  }
  EXPECT_EQ(j::try_to_text(SecretString("caf\xC3\xA9 \xF0\x9F\x98\x80"))->view(), "\"caf\xC3\xA9 \xF0\x9F\x98\x80\"");
}

TEST(JsonWrite, CompactRecordHasEveryKeyInFieldOrder) {
  Sample s;
  s.text = std::string_view("t");
  // The largest value a u8 field can hold, written as a number and not as a character.
  s.small = 255;
  s.when = -5;
  s.tags = {"a", ""};
  s.bytes = {0, 255};
  auto text = j::to_text(s);
  // Fields left unset still appear with their defaults, such as null for maybe and port. The
  // exception is anchor, which is absent from this text until it is given a value.
  EXPECT_EQ(text.view(),
            R"({"text":"t","text_or_empty":"","maybe":null,"flag":false,"small":255,"port":null,"when":-5,)"
            R"("tags":["a",""],"entry":{"url":"","match_mode":"base_domain"},"mode":"host",)"
            R"("id":"00000000-0000-0000-0000-000000000000","bytes":[0,255],"extra":null})");
  // The left-out optional appears when present, its empty list still left out.
  s.anchor = Anchor{std::nullopt, {}};
  EXPECT_TRUE(j::to_text(s).view().ends_with(R"("extra":null,"anchor":{"day":null}})"));
  s.anchor->days = {1, 15};
  // With days filled, the list follows day inside anchor; the empty list one step earlier wrote no
  // key at all.
  EXPECT_TRUE(j::to_text(s).view().ends_with(R"("anchor":{"day":null,"days":[1,15]}})"));
}

TEST(JsonWrite, LeftOutFieldsAndTheCompleteForm) {
  // One record with its two expected texts: sparse leaves out fields at their defaults, complete
  // writes them all.
  struct Case {
    Sparse record;
    std::string_view sparse;
    std::string_view complete;
  };
  // An optional holding an empty string counts as present: the first case drops label, the second
  // writes "label":"". In the third, the list is written because it has one element, though that
  // element's own days list is empty.
  const Case cases[] = {
      {{"n", std::nullopt, false, 0, {}},
       R"({"name":"n"})",
       R"({"name":"n","label":null,"flag":false,"count":0,"anchors":[]})"},
      {{"n", "", true, 7, {}},
       R"({"name":"n","label":"","flag":true,"count":7})",
       R"({"name":"n","label":"","flag":true,"count":7,"anchors":[]})"},
      // The complete form reaches nested records too.
      {{"n", std::nullopt, false, 0, {Anchor{}}},
       R"({"name":"n","anchors":[{"day":null}]})",
       R"({"name":"n","label":null,"flag":false,"count":0,"anchors":[{"day":null,"days":[]}]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sparse));
    EXPECT_EQ(j::to_text(c.record).view(), c.sparse);
    base::SecretString complete;
    j::Writer w(complete, j::Layout::compact);
    // Must be set before the write below, since the record is written in that one call.
    w.set_every_field(true);
    j::write(w, c.record);
    EXPECT_EQ(complete.view(), c.complete);
    // Either form reads back to the same record.
    for (std::string_view text : {c.sparse, c.complete}) {
      auto back = j::read<Sparse>(text);
      ASSERT_TRUE(back) << back.error().to_string();
      // Writing the read record in sparse form gives one common text to compare, whether it came
      // from the sparse or the complete input.
      EXPECT_EQ(j::to_text(*back).view(), c.sparse);
    }
  }
  // The value form leaves out what the text form leaves out.
  EXPECT_EQ(j::write_value(j::to_value(cases[0].record)).view(), R"({"name":"n"})");
}

TEST(JsonWrite, PrettyLayoutIsByteExact) {
  // The keys come in as b, a, c and leave as a, b, c, because the tree keeps them sorted. Each
  // level indents by two spaces, and empty arrays and objects stay closed on one line.
  auto v = j::parse_value(R"({"b":[1,[],{},{"x":null}],"a":{"s":"q\"","t":true},"c":[]})").value();
  EXPECT_EQ(j::write_value(v, j::Layout::pretty).view(),
            "{\n"
            "  \"a\": {\n"
            "    \"s\": \"q\\\"\",\n"
            "    \"t\": true\n"
            "  },\n"
            "  \"b\": [\n"
            "    1,\n"
            "    [],\n"
            "    {},\n"
            "    {\n"
            "      \"x\": null\n"
            "    }\n"
            "  ],\n"
            "  \"c\": []\n"
            "}");
  // At the top level, empty containers and plain values have no line break, not even a final one.
  EXPECT_EQ(j::write_value(j::Value(j::Array{}), j::Layout::pretty).view(), "[]");
  EXPECT_EQ(j::write_value(j::Value(j::Object{}), j::Layout::pretty).view(), "{}");
  EXPECT_EQ(j::write_value(j::Value("s"), j::Layout::pretty).view(), "\"s\"");
  // A record written directly is not sorted: the tag "type" comes before "content".
  Body body = NoteBody{"hi"};
  EXPECT_EQ(j::to_text(body, j::Layout::pretty).view(), "{\n  \"type\": \"secure_note\",\n  \"content\": \"hi\"\n}");
}

TEST(JsonWrite, NumbersInTheirShortestForm) {
  // A double with a whole value keeps its ".0", so 5.0 reads back as floating and not as an
  // integer. Negative zero keeps its sign, and infinity, for which JSON has no number, becomes
  // null.
  const std::pair<j::Value, std::string_view> cases[] = {
      {j::Value(std::int64_t{INT64_MIN}), "-9223372036854775808"},
      {j::Value(std::uint64_t{UINT64_MAX}), "18446744073709551615"},
      {j::Value(0), "0"},
      {j::Value(2.5), "2.5"},
      {j::Value(5.0), "5.0"},
      {j::Value(-0.0), "-0.0"},
      {j::Value(1e300), "1e+300"},
      {j::Value(std::numeric_limits<double>::infinity()), "null"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(j::write_value(value).view(), text);
}

TEST(JsonWrite, IntoStreamsAndPlainStrings) {
  UrlEntry entry{"https://example.org/", MatchMode::never};
  std::ostringstream stream;
  {
    // The inner block ends the writer's life before the stream is read, so the check does not
    // depend on when the writer passes its output on.
    j::Writer w(stream, j::Layout::compact);
    j::write(w, entry);
  }
  EXPECT_EQ(stream.str(), R"({"url":"https://example.org/","match_mode":"never"})");
  // Appending keeps what the buffer already holds.
  SecretString out("prefix:");
  // The prefix is not JSON; it shows that write_compact adds at the end and leaves earlier bytes
  // alone.
  j::write_compact(entry, out);
  EXPECT_EQ(out.view(), R"(prefix:{"url":"https://example.org/","match_mode":"never"})");
  // Large output passes through the buffered path intact.
  std::vector<UrlEntry> many(5000, entry);
  // Each entry takes 51 bytes even in compact form, so 5000 of them give more than 250,000 bytes.
  std::string plain;
  {
    j::Writer w(plain, j::Layout::pretty);
    j::write(w, many);
  }
  auto back = j::read<std::vector<UrlEntry>>(plain);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->size(), 5000u);
  // The count alone would miss damage inside an entry, so the whole text is written again and
  // compared.
  EXPECT_EQ(j::to_text(*back, j::Layout::pretty).view(), plain);
}

TEST(JsonWrite, RoundTripsThroughTextAndValue) {
  ProjectBody project;
  project.repo = std::string_view("git@example.org:r.git");
  // The two values cover a missing and a present stage, and both kinds of source.
  project.values.push_back({std::nullopt, LiteralSource{"literal"}});
  project.values.push_back(
      {SecretString("prod"), RefSource{base::parse_uuid("01167cb177e1be9a41931349a72c7754").value(), "password"}});
  Body body = project;
  for (auto layout : {j::Layout::compact, j::Layout::pretty}) {
    auto text = j::to_text(body, layout);
    auto back = j::read<Body>(text);
    ASSERT_TRUE(back) << back.error().to_string();
    // Both sides are written in compact form, so the layout the text was read from must leave no
    // trace in the record.
    EXPECT_EQ(j::to_text(*back).view(), j::to_text(body).view());
  }
  auto value = j::to_value(body);
  auto from_value = j::from_value<Body>(value);
  ASSERT_TRUE(from_value);
  EXPECT_EQ(j::to_value(*from_value), value);
  // Sorting puts the tags behind other fields: "type" after "repo", "kind" after "field" and
  // "item_id". from_value has just read this tree, so it must find a tag wherever it stands. The
  // id was parsed without hyphens and is written with them.
  EXPECT_EQ(j::write_value(value).view(),
            R"({"repo":"git@example.org:r.git","type":"project","values":[{"stage":null,"value":{"kind":"literal",)"
            R"("value":"literal"}},{"stage":"prod","value":{"field":"password","item_id":)"
            R"("0190b5c4-7a2e-7c3d-9f00-1234567890ab","kind":"ref"}}]})");
}

}  // namespace json_write_test
