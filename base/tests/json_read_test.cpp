/*
 * Checks how JSON texts and in-memory values become typed records, and which error kind, message
 * and position a refused input gives. Most tests walk a table of short inputs under SCOPED_TRACE,
 * so a failure names the input that caused it. Sample, UrlEntry, MatchMode, Kind and Body come in
 * through the included test records header; AtLeastTwo is added here, and its Record
 * specialization has to stand before the first read of that type. Small helpers build the inputs:
 * one completes a Sample around given entries, others nest arrays to an exact depth for the limit
 * tests.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/tests/json_test_records.hpp"

namespace json_read_test {
struct AtLeastTwo {
  std::optional<base::SecretString> a, b, c;
};
}  // namespace json_read_test

template <>
struct base::json::Record<json_read_test::AtLeastTwo> {
  using T = json_read_test::AtLeastTwo;
  static constexpr std::string_view name = "AtLeastTwo";
  // Sets the shortest array form that reads, which the fields alone would not show since none of
  // them is required. It does not touch the object form: {} still reads.
  static constexpr std::size_t min_elements = 2;
  static constexpr auto fields = std::make_tuple(optional("a", &T::a), optional("b", &T::b), optional("c", &T::c));
};

namespace json_read_test {

using namespace json_test;
using j::ErrorKind;

// The innermost array is empty, so the nesting is exactly `depth` levels: 3 gives [[[]]].
std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// A Sample with its required fields (unless given) and the entries spliced in.
std::string sample_with(std::string_view entries) {
  // "small" is left out when the entries bring their own, because a repeated known key is an
  // error. "text" is supplied in either case, so entries must not contain it. For example,
  // "small":0 gives {"text":"t","small":0}.
  std::string text =
      entries.find("\"small\"") == std::string_view::npos ? R"({"text":"t","small":1)" : R"({"text":"t")";
  // Without this check an empty argument would leave a trailing comma, which the parser refuses.
  if (!entries.empty()) text += "," + std::string(entries);
  return text + "}";
}

TEST(JsonRead, AbsentKeysTakeTheirPresenceRule) {
  // Just the two required keys are given, and in the reverse of their field order, so this also
  // shows that key order does not matter.
  auto s = j::read<Sample>(R"({"small":7,"text":""})");
  ASSERT_TRUE(s) << s.error().to_string();
  EXPECT_EQ(s->text.view(), "");  // an empty text is a value
  EXPECT_EQ(s->small, 7);
  EXPECT_EQ(s->text_or_empty.view(), "");
  EXPECT_FALSE(s->maybe);
  EXPECT_FALSE(s->flag);
  EXPECT_FALSE(s->port);
  EXPECT_TRUE(s->tags.empty());
  EXPECT_EQ(s->mode, MatchMode::host);  // the member's own default
  EXPECT_TRUE(s->id.is_nil());
  EXPECT_TRUE(s->extra.is_null());
}

TEST(JsonRead, NullRulesPerValueKind) {
  struct Case {
    std::string_view entry;
    bool accepted;
  };
  const Case cases[] = {
      {R"("maybe":null)", true},
      {R"("port":null)", true},
      {R"("anchor":null)", true},
      {R"("extra":null)", true},  // a raw value may be null
      {R"("text_or_empty":null)", false},
      {R"("flag":null)", false},
      {R"("when":null)", false},
      {R"("tags":null)", false},
      {R"("entry":null)", false},
      {R"("mode":null)", false},
      {R"("id":null)", false},
      {R"("bytes":null)", false},
      {R"("tags":["a",null])", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.entry));
    auto s = j::read<Sample>(sample_with(c.entry));
    EXPECT_EQ(s.has_value(), c.accepted);
    // EXPECT_EQ above does not stop the test, so !s is checked again before error() is called on
    // what may be a successful read.
    if (!c.accepted && !s) {
      EXPECT_EQ(s.error().kind, ErrorKind::invalid_type);
      // The part after "expected " differs from field to field, so the table compares the common
      // beginning alone.
      EXPECT_TRUE(s.error().message.starts_with("invalid type: null, expected ")) << s.error().message;
    }
  }
  auto required_null = j::read<Sample>(R"({"text":null,"small":1})");
  ASSERT_FALSE(required_null);
  EXPECT_EQ(required_null.error().message, "invalid type: null, expected a string");
}

TEST(JsonRead, IntegersOnlyAsIntegerTokensWithinTheirWidth) {
  struct Case {
    std::string_view entry;
    std::string_view message;  // empty: accepted
  };
  // A token without fraction or exponent is an integer as long as it fits 64 bits, signed or
  // unsigned; beyond that it is reported as floating-point. So 9223372036854775808, which still
  // fits uint64, is "out of range" for i64, while 18446744073709551616 (2^64) is a type error.
  // Whole values written as 1.0 or 1e2 are refused too.
  const Case cases[] = {
      {R"("small":0)", ""},
      {R"("small":255)", ""},
      {R"("small":-0)", ""},
      {R"("small":256)", "invalid value: an integer out of range, expected u8"},
      {R"("small":-1)", "invalid value: an integer out of range, expected u8"},
      {R"("small":1.0)", "invalid type: a floating-point number, expected u8"},
      {R"("small":1e2)", "invalid type: a floating-point number, expected u8"},
      {R"("small":"1")", "invalid type: a string, expected u8"},
      {R"("small":true)", "invalid type: a boolean, expected u8"},
      {R"("when":9223372036854775807)", ""},
      {R"("when":-9223372036854775808)", ""},
      {R"("when":9223372036854775808)", "invalid value: an integer out of range, expected i64"},
      {R"("when":-9223372036854775809)", "invalid type: a floating-point number, expected i64"},
      {R"("when":18446744073709551616)", "invalid type: a floating-point number, expected i64"},
      {R"("port":65535)", ""},
      {R"("port":65536)", "invalid value: an integer out of range, expected u16"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.entry));
    auto s = j::read<Sample>(sample_with(c.entry));
    if (c.message.empty()) {
      EXPECT_TRUE(s) << s.error().to_string();
    } else {
      ASSERT_FALSE(s);
      EXPECT_EQ(s.error().message, c.message);
    }
  }
  EXPECT_EQ(j::read<Sample>(sample_with(R"("when":-9223372036854775808)"))->when, INT64_MIN);
  // The limits of other widths: the largest uint64 reads and one more does not, and the same holds
  // for the low end of int8.
  EXPECT_EQ(j::read<std::uint64_t>("18446744073709551615").value(), UINT64_MAX);
  EXPECT_FALSE(j::read<std::uint64_t>("18446744073709551616"));
  EXPECT_EQ(j::read<std::int8_t>("-128").value(), -128);
  EXPECT_FALSE(j::read<std::int8_t>("-129"));
  EXPECT_FALSE(j::read<std::int32_t>("2147483648"));
}

TEST(JsonRead, UuidInEveryTextForm) {
  constexpr std::string_view canonical = "0190b5c4-7a2e-7c3d-9f00-1234567890ab";
  for (std::string_view form :
       {"0190b5c4-7a2e-7c3d-9f00-1234567890ab", "0190B5C47A2E7C3D9F001234567890AB",
        "{0190B5C4-7A2E-7C3D-9F00-1234567890AB}", "urn:uuid:0190b5c4-7a2e-7c3d-9f00-1234567890ab"}) {
    SCOPED_TRACE(std::string(form));
    auto s = j::read<Sample>(sample_with(R"("id":")" + std::string(form) + "\""));
    ASSERT_TRUE(s) << s.error().to_string();
    EXPECT_EQ(s->id.to_string(), canonical);
    // Whatever form was read, writing gives the lower-case hyphenated one.
    EXPECT_NE(j::to_text(*s).view().find(R"("id":"0190b5c4-7a2e-7c3d-9f00-1234567890ab")"), std::string_view::npos);
  }
  // One digit short with hyphens, one digit short without, and a final letter that is not
  // hexadecimal. The JSON type is right in these, so the error is invalid_value; the number
  // further down is a type error instead.
  for (std::string_view bad :
       {R"("id":"0190b5c4-7a2e-7c3d-9f00-1234567890a")", R"("id":"0190b5c47a2e7c3d9f001234567890a")",
        R"("id":"0190b5c4-7a2e-7c3d-9f00-1234567890ag")"}) {
    SCOPED_TRACE(std::string(bad));
    auto s = j::read<Sample>(sample_with(bad));
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().kind, ErrorKind::invalid_value);
  }
  auto number = j::read<Sample>(sample_with(R"("id":5)"));
  ASSERT_FALSE(number);
  EXPECT_EQ(number.error().message, "invalid type: a number, expected a UUID string");
}

TEST(JsonRead, EnumerationFromTextOrOneEntryObject) {
  struct Case {
    std::string_view json;
    std::optional<MatchMode> expected;
  };
  // The object form needs exactly one entry, whose value is null or an empty object. No entry, two
  // entries, a number, a filled object or an array as the value are all refused, and names match
  // by case.
  const Case cases[] = {
      {R"("exact")", MatchMode::exact},
      {R"({"regex":null})", MatchMode::regex},
      {R"({ "never" : { } })", MatchMode::never},
      {R"("Exact")", std::nullopt},
      {"3", std::nullopt},
      {"null", std::nullopt},
      {"true", std::nullopt},
      {R"(["exact"])", std::nullopt},
      {"{}", std::nullopt},
      {R"({"exact":null,"host":null})", std::nullopt},
      {R"({"exact":1})", std::nullopt},
      {R"({"exact":{"a":null}})", std::nullopt},
      {R"({"exact":[]})", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.json));
    auto m = j::read<MatchMode>(c.json);
    EXPECT_EQ(m.has_value(), c.expected.has_value());
    if (m && c.expected) {
      EXPECT_EQ(*m, *c.expected);
    }
  }
  // The message says "a string" and lists the known names; the text that was refused is not
  // repeated in it.
  auto unknown = j::read<MatchMode>(R"("Exact")");
  EXPECT_EQ(
      unknown.error().message,
      "unknown variant: a string, expected one of `base_domain`, `host`, `starts_with`, `exact`, `regex`, `never`");
  EXPECT_EQ(j::read<MatchMode>("2").error().message, "invalid type: a number, expected enum MatchMode");
  // A kind enumeration takes only null as the entry's value.
  EXPECT_EQ(j::read<Kind>(R"({"wifi":null})").value(), Kind::wifi);
  EXPECT_FALSE(j::read<Kind>(R"({"wifi":{}})"));
  EXPECT_FALSE(j::read<Kind>(R"("Wifi")"));
  EXPECT_FALSE(j::read<Kind>("4"));
}

TEST(JsonRead, KeysAreExactAndUnknownOnesSkipped) {
  // Taking "Small" for "small" would fail on the string "no", and looking inside the skipped
  // "other" would find 900, which does not fit u8. A result of 3 shows that neither happened.
  auto s = j::read<Sample>(
      R"({"junk":[1,{"a":[null,true,"x"]},-2.5e3],"Small":"no","text":"t","small":3,"other":{"small":900}})");
  ASSERT_TRUE(s) << s.error().to_string();
  EXPECT_EQ(s->small, 3);
  // "Text" is skipped as an unknown key, so the failure is a missing field and not a misspelt one.
  auto wrong_case = j::read<Sample>(R"({"Text":"t","small":1})");
  ASSERT_FALSE(wrong_case);
  EXPECT_EQ(wrong_case.error().message, "missing field `text`");
}

TEST(JsonRead, MissingFieldReportsTheFirstInFieldOrderAtTheObjectEnd) {
  auto e = j::read<Sample>("{\n  \"flag\": true\n}").error();
  EXPECT_EQ(e.kind, ErrorKind::missing_field);
  EXPECT_EQ(e.to_string(), "missing field `text` at line 3 column 1");
  auto second = j::read<Sample>(R"({"text":"t"})").error();
  EXPECT_EQ(second.message, "missing field `small`");
}

TEST(JsonRead, DuplicateKnownKeyFailsAtOnce) {
  // The duplicate stops reading before the malformed rest is seen.
  auto e = j::read<Sample>(R"({"text":"a","small":1,"text":"b" nonsense)").error();
  EXPECT_EQ(e.kind, ErrorKind::duplicate_field);
  // The first two members with their commas fill columns 2 to 22 after the brace, so column 23 is
  // the opening quote of the second "text" key.
  EXPECT_EQ(e.to_string(), "duplicate field `text` at line 1 column 23");
  // An unknown key may repeat.
  EXPECT_TRUE(j::read<Sample>(R"({"x":1,"x":2,"text":"a","small":1})"));
}

TEST(JsonRead, PositionalFormWithLengthErrors) {
  auto full = j::read<UrlEntry>(R"(["https://a.example","exact"])");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->url.view(), "https://a.example");
  EXPECT_EQ(full->match, MatchMode::exact);
  // An element left off the end leaves the member at its default, here base_domain.
  EXPECT_EQ(j::read<UrlEntry>(R"(["u"])")->match, MatchMode::base_domain);

  struct Case {
    bool sample;  // else a LoginUrl
    std::string_view json;
    std::string_view error;  // with position
  };
  // A short array is reported at its closing bracket: in ["t","",null,false] that is column 19. A
  // long one is reported at its first surplus element, column 13 in both examples, yet the length
  // still counts the elements after it, giving 5 in the second.
  const Case cases[] = {
      {false, "[]", "invalid length 0, expected struct LoginUrl with 2 elements at line 1 column 2"},
      {false, R"(["u","host",3])", "invalid length 3, expected struct LoginUrl with 2 elements at line 1 column 13"},
      {false, R"(["u","host",3,[4,5],{}])",
       "invalid length 5, expected struct LoginUrl with 2 elements at line 1 column 13"},
      // Sample: "text" at 0 and "small" at 4 are required.
      {true, "[]", "invalid length 0, expected struct Sample with 14 elements at line 1 column 2"},
      {true, R"(["t","",null,false])", "invalid length 4, expected struct Sample with 14 elements at line 1 column 19"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.json));
    // The record's name in messages is LoginUrl although the C++ type is UrlEntry.
    auto e = c.sample ? j::read<Sample>(c.json).error() : j::read<UrlEntry>(c.json).error();
    EXPECT_EQ(e.kind, ErrorKind::invalid_length);
    EXPECT_EQ(e.to_string(), c.error);
  }
  // Five elements are the shortest Sample that reads, as "small" is the fifth; the other nine of
  // the fourteen may be left off.
  auto sample = j::read<Sample>(R"(["t","",null,true,9])");
  ASSERT_TRUE(sample) << sample.error().to_string();
  EXPECT_TRUE(sample->flag);
  EXPECT_EQ(sample->small, 9);
  // A positional null obeys the same rules as a keyed one.
  EXPECT_FALSE(j::read<Sample>(R"(["t",null,null,true,9])"));
}

TEST(JsonRead, ByteStringsAreArraysOfOctets) {
  auto s = j::read<Sample>(sample_with(R"("bytes":[0,1,127,255])"));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->bytes, (base::SecretBytes{0, 1, 127, 255}));
  // Octets must be integers from 0 to 255 inside an array. A string is refused as well, whatever
  // its characters.
  for (std::string_view bad : {R"("bytes":[256])", R"("bytes":[-1])", R"("bytes":"AAEC")", R"("bytes":[1.0])"}) {
    SCOPED_TRACE(std::string(bad));
    EXPECT_FALSE(j::read<Sample>(sample_with(bad)));
  }
  EXPECT_EQ(j::read<std::vector<std::uint8_t>>("[7, 8]").value(), (std::vector<std::uint8_t>{7, 8}));
}

TEST(JsonRead, NestingDepthLimit) {
  EXPECT_TRUE(j::parse_value(nested_arrays(127)));
  // The error falls on column 128, the bracket that opens the level beyond the limit, so reading
  // stops there and not at the end of the text.
  auto deep = j::parse_value(nested_arrays(128));
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().kind, ErrorKind::recursion_limit);
  EXPECT_EQ(deep.error().to_string(), "recursion limit exceeded at line 1 column 128");
  // The same limit while skipping an unknown key and inside a raw value; the
  // record's own object counts as the first level.
  EXPECT_TRUE(j::read<Sample>(sample_with(R"("junk":)" + nested_arrays(126))));
  EXPECT_FALSE(j::read<Sample>(sample_with(R"("junk":)" + nested_arrays(127))));
  EXPECT_TRUE(j::read<Sample>(sample_with(R"("extra":)" + nested_arrays(126))));
  EXPECT_EQ(j::read<Sample>(sample_with(R"("extra":)" + nested_arrays(127))).error().kind, ErrorKind::recursion_limit);
}

TEST(JsonRead, ReadersTakeTheirOwnDepthLimit) {
  const std::string at_128 = nested_arrays(128);
  // The second argument replaces the default limit of 127: now 128 levels read and 129 do not.
  j::TextSource wide(at_128, 128);
  j::Value value;
  ASSERT_TRUE(wide.read_value(value));
  const std::string at_129 = nested_arrays(129);
  j::TextSource too_deep(at_129, 128);
  EXPECT_EQ(too_deep.read_value(value).error().kind, ErrorKind::recursion_limit);
}

// A value built in memory may nest deeper than any text the parser takes;
// reading it refuses what the text path would, also in skipped and raw values.
j::Value nested_value(std::size_t depth) {
  // The starting empty array is the first level and each pass wraps one more around it, so the
  // loop begins at 1. A depth of 3 gives [[[]]], and 0 gives the same as 1.
  j::Value v = j::Array{};
  for (std::size_t i = 1; i < depth; ++i) v = j::Array{std::move(v)};
  return v;
}

TEST(JsonRead, ValueReaderKeepsTheDepthLimit) {
  j::Value value;
  // The two depths lie on either side of the default limit, so `fits` is true for 127 and false
  // for 128.
  for (const std::size_t depth : {std::size_t{127}, std::size_t{128}}) {
    SCOPED_TRACE(depth);
    const j::Value deep = nested_value(depth);
    const bool fits = depth <= j::default_max_depth;
    j::ValueSource whole(deep);
    EXPECT_EQ(bool(whole.read_value(value)), fits);
    // Each check gets a new ValueSource over the same tree, so none depends on how far an earlier
    // one got. Skipping has to count levels just as reading does.
    j::ValueSource skipped(deep);
    EXPECT_EQ(bool(skipped.skip()), fits);
    j::ValueSource wide(deep, 128);
    EXPECT_TRUE(wide.read_value(value));
  }
  // The record's own object is the first level.
  j::Value record = j::parse_value(sample_with("")).value();
  record.if_object()->insert_or_assign("junk", nested_value(126));
  EXPECT_TRUE(j::from_value<Sample>(record));
  // Replaces the earlier "junk". The record is level 1, so 126 arrays reach the limit of 127 and
  // 127 arrays pass it.
  record.if_object()->insert_or_assign("junk", nested_value(127));
  auto r = j::from_value<Sample>(record);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::recursion_limit);
  // A value in memory has no lines or columns, so the message ends without a position.
  EXPECT_EQ(r.error().to_string(), "recursion limit exceeded");
}

TEST(JsonRead, PositionalFormMinimumLength) {
  struct Case {
    std::string_view json;
    std::string_view error;  // empty: reads
  };
  // A null counts as an element, which is why ["a",null] reaches the minimum of two. Column 5 is
  // the closing bracket of the short array, and column 15 is the fourth, surplus element.
  const Case cases[] = {
      {"[]", "invalid length 0, expected struct AtLeastTwo with 3 elements at line 1 column 2"},
      {R"(["a"])", "invalid length 1, expected struct AtLeastTwo with 3 elements at line 1 column 5"},
      {R"(["a",null])", ""},
      {R"(["a",null,"c"])", ""},
      {R"(["a",null,"c","d"])", "invalid length 4, expected struct AtLeastTwo with 3 elements at line 1 column 15"},
      {R"({})", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.json));
    auto r = j::read<AtLeastTwo>(c.json);
    // If a text that should fail is read after all, the comparison is made with "read", so the
    // mismatch is reported without calling error() on a success.
    if (c.error.empty())
      EXPECT_TRUE(r) << r.error().to_string();
    else
      EXPECT_EQ(r ? std::string("read") : r.error().to_string(), c.error);
  }
}

TEST(JsonRead, SyntaxRules) {
  struct Case {
    std::string_view json;
    ErrorKind kind;
  };
  // The kind depends on where the text goes wrong. If it stops while more bytes could still
  // complete the value, as in "1." or "nul", it is end_of_input; if a wrong byte is there, as in
  // "1.x" or "nulx", it is syntax. Trailing characters means that a complete value was followed by
  // something other than white space.
  const Case cases[] = {
      {"\xEF\xBB\xBF\"a\"", ErrorKind::syntax},
      {"\"a\" \"b\"", ErrorKind::trailing_characters},
      {"\"a\"x", ErrorKind::trailing_characters},
      {"", ErrorKind::end_of_input},
      {"  ", ErrorKind::end_of_input},
      {"\"abc", ErrorKind::end_of_input},
      {"[1,", ErrorKind::end_of_input},
      {"[1,]", ErrorKind::syntax},
      {"{\"a\":1,}", ErrorKind::syntax},
      {"{\"a\" 1}", ErrorKind::syntax},
      {"{1:1}", ErrorKind::syntax},
      {"[1 2]", ErrorKind::syntax},
      {"01", ErrorKind::syntax},
      {"1.", ErrorKind::end_of_input},
      {"1.x", ErrorKind::syntax},
      {"-", ErrorKind::end_of_input},
      {"+1", ErrorKind::syntax},
      {"nul", ErrorKind::end_of_input},
      {"nulx", ErrorKind::syntax},
      {"\"\x01\"", ErrorKind::syntax},
      {"\"\\x\"", ErrorKind::syntax},
      {"\"\\ud800\"", ErrorKind::syntax},
      {"\"\\ud800\\u0041\"", ErrorKind::syntax},
      {"\"\\udc00\"", ErrorKind::syntax},
      {"\"\xC0\xAF\"", ErrorKind::syntax},          // overlong "/"
      {"\"\xED\xA0\x80\"", ErrorKind::syntax},      // an encoded surrogate
      {"\"\xF4\x90\x80\x80\"", ErrorKind::syntax},  // above U+10FFFF
      {"\"\xE2\x82\"", ErrorKind::syntax},          // truncated sequence
      {"\"\x80\"", ErrorKind::syntax},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.json));
    auto v = j::parse_value(c.json);
    ASSERT_FALSE(v);
    EXPECT_EQ(v.error().kind, c.kind) << v.error().to_string();
  }
  EXPECT_EQ(j::parse_value("[1] 2").error().message, "trailing characters");
  // White space is allowed on both sides of the value, so it does not count as trailing
  // characters.
  EXPECT_TRUE(j::parse_value(" \t\r\n[1]\n \t"));
}

TEST(JsonRead, StringEscapesDecode) {
  auto v = j::read<SecretString>(R"("a\"\\\/\b\f\n\r\t\u0000\u00e9\u20AC\ud83d\ude00")");
  ASSERT_TRUE(v) << v.error().to_string();
  // The length is given because the text holds a NUL, at which a plain literal would end after 9
  // bytes. It adds up as ten single bytes, then 2, 3 and 4 bytes for the three escaped characters;
  // the surrogate pair becomes one four-byte sequence.
  EXPECT_EQ(v->view(), std::string_view("a\"\\/\b\f\n\r\t\0\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", 19));
  EXPECT_EQ(j::read<SecretString>("\"\xF0\x9F\x98\x80 raw\"")->view(), "\xF0\x9F\x98\x80 raw");
}

TEST(JsonRead, ErrorPositionsCountLinesAndColumns) {
  auto e = j::read<Sample>("{\n  \"text\": \"t\",\n  \"small\": \"x\"\n}").error();
  // Columns start again at 1 on each line. On the third, two spaces, the quoted key, the colon and
  // a space take 11 columns, so the value's opening quote is at 12.
  EXPECT_EQ(e.to_string(), "invalid type: a string, expected u8 at line 3 column 12");
  auto from_value = j::from_value<Sample>(j::parse_value(R"({"text":"t","small":"x"})").value()).error();
  EXPECT_EQ(from_value.to_string(), "invalid type: a string, expected u8");  // no position in the value form
}

TEST(JsonRead, TopLevelTypeErrorNamesTheRecord) {
  EXPECT_EQ(j::read<Sample>("\"text\"").error().message, "invalid type: a string, expected struct Sample");
  EXPECT_EQ(j::read<Sample>("null").error().message, "invalid type: null, expected struct Sample");
  EXPECT_EQ(j::read<std::vector<SecretString>>("{}").error().message, "invalid type: an object, expected a sequence");
}

TEST(JsonRead, StreamOfValuesFromOneText) {
  j::TextSource source("{\"a\":1}\n[2]\n\"three\"\n");
  std::vector<j::Value> values;
  // at_end() has to pass over the final newline; otherwise the loop would try a fourth read and
  // fail with end of input.
  while (!source.at_end()) {
    j::Value v;
    ASSERT_TRUE(source.read_value(v));
    values.push_back(std::move(v));
  }
  ASSERT_EQ(values.size(), 3u);
  EXPECT_EQ(values[2], j::Value("three"));
}

// Nested objects share the reader's key room, and a text that failed
// half-way leaves nothing behind for the next: each text read through one
// kept reader reads as it does alone, value or error alike.
TEST(JsonRead, OneReaderKeptForManyTextsReadsEachAsAlone) {
  // Good and broken texts alternate on purpose of the check below: one stops in the middle of an
  // object, one repeats a key, one has words after its value, one nests deeply. The last is sound
  // again and would show anything the failures left behind.
  const std::string_view texts[] = {
      R"({"type":"project","repo":"r","values":[{"stage":"dev","value":{"kind":"literal","value":"x"}}]})",
      R"({"type":"project","values":[{"value":{"kind":1,"item_id":"0190b5c47a2e7c3d9f001234567890ab","field":"f"}},)",
      R"({"type":"login","username":"u","username":"v"})",
      R"({"values":[{"value":{"value":"a","kind":"literal"},"stage":"s"}],"type":"project"})",
      R"({"type":"secure_note"} trailing)",
      R"({"type":"server","host":"h","port":22})",
      R"([[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]])",
      R"({"type":"project","repo":"second","values":[]})",
  };
  // The reader starts on an empty text and gets its real input from read_with on each pass.
  j::TextSource kept(std::string_view{});
  for (const auto text : texts) {
    auto alone = j::read<Body>(text);
    auto through_kept = j::read_with<Body>(kept, text);
    ASSERT_EQ(alone.has_value(), through_kept.has_value()) << text;
    // Records are compared through their written text, errors through to_string(), which includes
    // the position. Line and column counts must therefore start afresh for each text.
    if (alone)
      EXPECT_EQ(j::to_text(*through_kept).view(), j::to_text(*alone).view()) << text;
    else
      EXPECT_EQ(through_kept.error().to_string(), alone.error().to_string()) << text;
  }
}

}  // namespace json_read_test
