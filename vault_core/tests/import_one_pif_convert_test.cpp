/*
 * Checks the step that turns the parts of a 1PIF record into the JSON shape that 1PUX uses. Small
 * JSON literals go through the section field converter, the cursor that walks a field array, and
 * the address converter, and the results are compared as written text. The compact sorted dump
 * that nested values turn into is compared with Python's own output. The last tests wrap converted
 * parts in an item and hand it to the 1PUX reader, which accepts it or refuses values of the wrong
 * type.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "base/json/json.hpp"
#include "base/tests/temp_dir.hpp"
#include "vault_core/import/one_pif/convert.hpp"
#include "vault_core/import/one_pux/records.hpp"

namespace import_one_pif_convert_test {

namespace json = base::json;
namespace pif = vault_core::import::one_pif;
namespace px = vault_core::import::one_pux;

// Unwraps the parse result without checking it, so the text passed in must be valid JSON.
json::Value parse(std::string_view text) { return json::parse_value(text).value(); }

// Returns the written JSON, or the bare word skipped when the converter yields nothing. The two
// can't be confused, since a converted field is an object and its text starts with a brace.
std::string converted(std::string_view field) {
  auto out = pif::convert_section_field(parse(field));
  return out ? std::string(json::write_value(*out).view()) : std::string("skipped");
}

// Kinds match exactly: "Date" with a capital is unknown and falls back to string. The "TOTP_"
// prefix of n is case-sensitive too. It turns string and concealed fields into totp but leaves a
// date a date.
TEST(OnePifConvert, SectionFieldByKind) {
  struct Case {
    std::string_view field;
    std::string_view result;
  };
  // n becomes id and t becomes title with no type check, so 3 and ["x"] pass through and a missing
  // one becomes null. Under a string or unknown kind, a value that isn't text becomes its compact
  // JSON: 1 gives "1", and {"zip":"1","city":"C"} gives text with city first. A missing, null or
  // empty v skips the field, while 0 and false are real values and stay.
  const Case cases[] = {
      {R"({"k":"string","n":"user","t":"User","v":"bob"})", R"({"id":"user","title":"User","value":{"string":"bob"}})"},
      {R"({"k":"concealed","n":"pw","t":"P","v":"s3"})", R"({"id":"pw","title":"P","value":{"concealed":"s3"}})"},
      {R"({"k":"date","n":"d","t":"D","v":1700000000})", R"({"id":"d","title":"D","value":{"date":1700000000}})"},
      {R"({"k":"date","n":"d","t":"D","v":"2024-01-01"})", R"({"id":"d","title":"D","value":{"date":"2024-01-01"}})"},
      {R"({"k":"monthYear","n":"m","t":"M","v":202401})", R"({"id":"m","title":"M","value":{"monthYear":202401}})"},
      {R"({"k":"concealed","v":7})", R"({"id":null,"title":null,"value":{"concealed":7}})"},
      {R"({"k":"Date","v":1})", R"({"id":null,"title":null,"value":{"string":"1"}})"},
      {R"({"k":"email","v":"a@b"})", R"({"id":null,"title":null,"value":{"string":"a@b"}})"},
      {R"({"k":"phone","v":"555"})", R"({"id":null,"title":null,"value":{"string":"555"}})"},
      {R"({"k":"URL","v":"https://a"})", R"({"id":null,"title":null,"value":{"string":"https://a"}})"},
      {R"({"k":"menu","v":"x"})", R"({"id":null,"title":null,"value":{"string":"x"}})"},
      {R"({"k":"cctype","v":"visa"})", R"({"id":null,"title":null,"value":{"string":"visa"}})"},
      {R"({"k":"gender","v":"f"})", R"({"id":null,"title":null,"value":{"string":"f"}})"},
      {R"({"k":"address","v":{"zip":"1","city":"C","street":"S"}})",
       R"({"id":null,"title":null,"value":{"address":{"city":"C","street":"S","zip":"1"}}})"},
      // Only the text parts of an address are kept; one with none stays text.
      {R"({"k":"address","v":{"zip":12,"country":"de","region":"x","street":null}})",
       R"({"id":null,"title":null,"value":{"address":{"country":"de"}}})"},
      {R"({"k":"address","v":{"zip":12}})", R"({"id":null,"title":null,"value":{"string":"{\"zip\":12}"}})"},
      {R"({"k":"address","v":"1 Main St"})", R"({"id":null,"title":null,"value":{"string":"1 Main St"}})"},
      {R"({"k":"string","v":{"zip":"1","city":"C"}})",
       R"({"id":null,"title":null,"value":{"string":"{\"city\":\"C\",\"zip\":\"1\"}"}})"},
      {R"({"v":0})", R"({"id":null,"title":null,"value":{"string":"0"}})"},
      {R"({"v":false})", R"({"id":null,"title":null,"value":{"string":"false"}})"},
      {R"({"k":5,"v":"x"})", R"({"id":null,"title":null,"value":{"string":"x"}})"},
      {R"({"k":null,"v":[1,"a"]})", R"({"id":null,"title":null,"value":{"string":"[1,\"a\"]"}})"},
      {R"({"k":"string","n":"TOTP_abc","v":"otpauth://x"})",
       R"({"id":"TOTP_abc","title":null,"value":{"totp":"otpauth://x"}})"},
      {R"({"k":"concealed","n":"TOTP_","v":"JBSW"})", R"({"id":"TOTP_","title":null,"value":{"totp":"JBSW"}})"},
      {R"({"k":"concealed","n":"totp_abc","v":"JBSW"})",
       R"({"id":"totp_abc","title":null,"value":{"concealed":"JBSW"}})"},
      {R"({"k":"date","n":"TOTP_x","v":12})", R"({"id":"TOTP_x","title":null,"value":{"date":12}})"},
      {R"({"n":"TOTP","v":"x"})", R"({"id":"TOTP","title":null,"value":{"string":"x"}})"},
      {R"({"n":3,"t":["x"],"v":"x"})", R"({"id":3,"title":["x"],"value":{"string":"x"}})"},
      {R"({"k":"string","n":"a"})", "skipped"},
      {R"({"k":"string","v":null})", "skipped"},
      {R"({"k":"string","v":""})", "skipped"},
      {R"("v")", "skipped"},
      {R"(["v","x"])", "skipped"},
      {R"(null)", "skipped"},
  };
  // The comparison is on whole text, so it also pins the order of the members. The field is added
  // to the message because one loop runs every row.
  for (const Case& c : cases) EXPECT_EQ(converted(c.field), c.result) << c.field;
}

// Of the seven elements, only a, b and d convert. The number, the empty value, the field without v
// and the null are passed over inside a single call, so a caller never sees a gap and an empty
// result means the end.
TEST(OnePifConvert, CursorSkipsAndKeepsOrder) {
  const json::Value fields =
      parse(R"([{"n":"a","v":"1"},7,{"v":""},{"n":"b","v":"2"},{"n":"c"},null,{"n":"d","v":"3"}])");
  pif::FieldCursor cursor{*fields.if_array()};
  // Joining the ids checks in one comparison which fields came out and in what order.
  std::string ids;
  while (auto f = pif::parse_value(cursor)) ids += f->find("id")->if_string()->view();
  EXPECT_EQ(ids, "abd");
  // The position ends at 7, the array size, so skipped elements are consumed as well.
  EXPECT_EQ(cursor.next, fields.if_array()->size());
  // A call after the end stays empty and does not start over.
  EXPECT_FALSE(pif::parse_value(cursor));
}

// An entry needs to be an object whose url is text. Its label is left out, and an entry that
// already uses u, a numeric url or a bare string gives nothing.
TEST(OnePifConvert, OverviewUrls) {
  const json::Value entries =
      parse(R"([{"url":"https://a","label":"x"},{"url":""},{"u":"https://b"},{"url":3},"https://c",{"url":"z"}])");
  std::vector<std::string> kept;
  for (const json::Value& e : *entries.if_array())
    if (auto u = pif::overview_url(e)) kept.emplace_back(json::write_value(*u).view());
  // The empty address survives this step, so blank ones have to be dropped later.
  EXPECT_EQ(kept, (std::vector<std::string>{R"({"u":"https://a"})", R"({"u":""})", R"({"u":"z"})"}));
}

// Values whose compact form Python must agree with byte for byte.
constexpr std::string_view dump_cases[] = {
    R"({"b":1,"a":{"d":[true,false,null],"c":"x"}})",
    R"({"é":1,"z":2,"Z":3,"":4,"aa":5,"a":6})",
    R"({"\u00e9":"\u20ac","\ud83d\ude00":"\u0001\u001f\u007f\"\\/\b\f\n\r\t"})",
    R"(["\u2028\u2029","\u00a0"])",
    R"([0,-0,1,-1,18446744073709551615,-9223372036854775808])",
    R"([2.0,1.5,-0.0,0.1,1e2,1E-2,123456789.125,1e15,1e16,1.5e16,12345678901234567.0])",
    R"([0.0001,0.00001,1e-7,5e-324,1.7976931348623157e308,2.5e-5,3.14159e-4,1e21,1e22,9007199254740993])",
    R"([-1.25e-10,-123.456,100.0,1234567890123456.7,0.30000000000000004])",
    R"({"nested":[[[{"k":[{}]}]]],"empty":{},"list":[]})",
};

TEST(OnePifConvert, CompactDumpMatchesPythonJson) {
  base::testing::TempDir dir("orbalen-one-pif");
  {
    // The enclosing block closes both streams before the command runs. Without it, Python could
    // read files whose last bytes are still in a buffer.
    std::ofstream script(dir / "dump.py");
    // The script writes bytes straight to the output buffer, so the locale's encoding can't change
    // them. Sorted keys, bare separators and unescaped non-ASCII text define the form that
    // compact_sorted has to match.
    script << "import json, sys\n"
              "for line in open(sys.argv[1], encoding='utf-8'):\n"
              "    v = json.loads(line)\n"
              "    sys.stdout.buffer.write(json.dumps(v, sort_keys=True, separators=(',', ':'), "
              "ensure_ascii=False).encode('utf-8', 'surrogatepass') + b'\\n')\n";
    std::ofstream input(dir / "values.txt");
    // One value per line works because line breaks inside the cases are written as escapes.
    for (std::string_view c : dump_cases) input << c << '\n';
  }
  // The single quotes keep a path with spaces together as one shell argument.
  const std::string command = "python3 '" + (dir / "dump.py").string() + "' '" + (dir / "values.txt").string() + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buf[4096];
  // Reads to the end of the output before pclose, so the child can't stall on a full pipe.
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) output.append(buf, n);
  // The status is also nonzero when the shell finds no python3 or the script raises, so neither
  // passes as a mismatch in the dump.
  ASSERT_EQ(::pclose(pipe), 0) << "python3 is needed (scripts/setup installs it)";
  std::size_t at = 0;
  for (std::string_view c : dump_cases) {
    const std::size_t end = output.find('\n', at);
    // Stops on missing output lines, since npos + 1 would wrap to 0 and start again at the first
    // line.
    ASSERT_NE(end, std::string::npos);
    // For the first case both sides should read {"a":{"c":"x","d":[true,false,null]},"b":1}: keys
    // are sorted at every depth and arrays keep their order.
    EXPECT_EQ(std::string(pif::compact_sorted(parse(c)).view()), output.substr(at, end - at)) << c;
    at = end + 1;
  }
}

// A 1PIF record's parts, converted and put in the 1PUX item form, read as
// the same item written directly in 1PUX.
TEST(OnePifConvert, ConvertedRecordReadsAsThe1PuxItem) {
  // The field named empty has no counterpart in the direct form below, because its blank value
  // makes the cursor skip it.
  const json::Value sections = parse(R"([
    {"title":"s","fields":[{"k":"string","n":"user","t":"User","v":"bob"},
                           {"k":"concealed","n":"pin","t":"PIN","v":"1234"},
                           {"k":"string","n":"TOTP_1","t":"OTP","v":"otpauth://totp/x"},
                           {"k":"date","n":"exp","t":"Expires","v":1700000000},
                           {"k":"address","n":"addr","t":"Address","v":{"zip":"1","city":"C"}},
                           {"k":"string","n":"empty","v":""}]}])");
  const json::Value urls = parse(R"([{"url":"https://a.example"},{"label":"x"},{"url":"https://b.example"}])");
  json::Array converted_sections;
  for (const json::Value& section : *sections.if_array()) {
    pif::FieldCursor cursor{*section.find("fields")->if_array()};
    json::Array fields;
    while (auto f = pif::parse_value(cursor)) fields.push_back(std::move(*f));
    // Only the fields are carried over. The section title "s" is left out here, and the direct
    // form has none either.
    json::Object s;
    s.insert_or_assign("fields", json::Value(std::move(fields)));
    converted_sections.push_back(json::Value(std::move(s)));
  }
  json::Array converted_urls;
  for (const json::Value& u : *urls.if_array())
    if (auto c = pif::overview_url(u)) converted_urls.push_back(std::move(*c));
  json::Object overview;
  overview.insert_or_assign("title", json::Value("Card"));
  overview.insert_or_assign("urls", json::Value(std::move(converted_urls)));
  json::Object details;
  details.insert_or_assign("sections", json::Value(std::move(converted_sections)));
  json::Object item;
  item.insert_or_assign("categoryUuid", json::Value("002"));
  item.insert_or_assign("overview", json::Value(std::move(overview)));
  item.insert_or_assign("details", json::Value(std::move(details)));
  // This side is read from a value built in memory and the other from text, so the comparison
  // covers both ways into PxItem.
  auto from_pif = px::read_item(json::Value(std::move(item)));
  ASSERT_TRUE(from_pif) << from_pif.error().to_string();

  auto direct = vault_core::import::from_text<px::PxItem>(R"({
    "categoryUuid":"002",
    "overview":{"title":"Card","urls":[{"u":"https://a.example"},{"u":"https://b.example"}]},
    "details":{"sections":[{"fields":[
      {"id":"user","title":"User","value":{"string":"bob"}},
      {"id":"pin","title":"PIN","value":{"concealed":"1234"}},
      {"id":"TOTP_1","title":"OTP","value":{"totp":"otpauth://totp/x"}},
      {"id":"exp","title":"Expires","value":{"date":1700000000}},
      {"id":"addr","title":"Address","value":{"address":{"city":"C","zip":"1"}}}]}]}})");
  ASSERT_TRUE(direct) << direct.error().to_string();
  EXPECT_TRUE(*from_pif == *direct);
}

// The converter files a value under its kind without checking the type, so the 1PUX reader is what
// refuses text as a date, a number as concealed, a numeric id and a fractional monthYear.
TEST(OnePifConvert, ConvertedFieldsThatDoNotFitFailTheItemRead) {
  for (std::string_view field : {R"({"k":"date","n":"d","v":"2024"})", R"({"k":"concealed","v":12})",
                                 R"({"n":3,"v":"x"})", R"({"k":"monthYear","v":1.5})"}) {
    SCOPED_TRACE(std::string(field));
    json::Object section;
    // The result is dereferenced unchecked, so each field in the list must convert. The failure
    // has to come from the read below.
    section.insert_or_assign("fields", json::Value(json::Array{*pif::convert_section_field(parse(field))}));
    json::Object details;
    details.insert_or_assign("sections", json::Value(json::Array{json::Value(std::move(section))}));
    json::Object item;
    item.insert_or_assign("details", json::Value(std::move(details)));
    auto r = px::read_item(json::Value(std::move(item)));
    ASSERT_FALSE(r);
    // The item comes from a value and not from text, so there is no line to report and it stays 0.
    EXPECT_EQ(r.error().line, 0u);
  }
}

}  // namespace import_one_pif_convert_test
