// The stored form of a project's environments and variables: exact compact
// JSON, the reading rules and their error texts, and wiping on release.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/json.hpp"
#include "vault_core/types/item_body.hpp"

namespace project_records_test {

using namespace vault_core;
namespace json = base::json;
using K = json::ErrorKind;

// The text object from to_text is a temporary, so its view is copied into a std::string before the
// statement ends. Returning the view itself would leave the caller with a dangling pointer.
template <class T>
std::string compact(const T& value) {
  return std::string(json::to_text(value).view());
}

// Reads a record and writes it back.
template <class T>
std::string round_trip(std::string_view text) {
  // A failed read becomes an ordinary string with the prefix "error: ", so a row of a case table
  // that is refused shows the parser's message in the mismatch instead of dereferencing an empty
  // result.
  auto read = json::read<T>(text);
  if (!read) return "error: " + read.error().message;
  return compact(*read);
}

// Gives the error of a read that should fail. Text that is accepted yields a default-constructed
// error, so the mistake surfaces when the caller compares the kind and the message.
template <class T>
json::JsonError read_error(std::string_view text) {
  auto read = json::read<T>(text);
  if (read) return {};
  return read.error();
}

// The JSON literals below spell this id out again, so changing it here means changing them too.
constexpr std::string_view id_text = "0190b5d2-7f00-7000-8000-00000000000a";

TEST(ProjectRecords, AWholeBodyIsWrittenInItsExactCompactForm) {
  base::Uuid id = *base::parse_uuid(id_text);
  // The second environment sets just its stage and the second variable just its key. This shows
  // that unset members are written out as null, false or an empty list rather than left away. The
  // second value of DATABASE_URL has no stage and is expected as "stage":null.
  const ProjectBody body{.repo = "git@example.com:app.git",
                         .environments = {{.stage = "production",
                                           .base_url = "https://app.example",
                                           .links = {{.item_id = id, .label = "db"}},
                                           .is_protected = true},
                                          {.stage = "dev"}},
                         .variables = {{.key = "DATABASE_URL",
                                        .secret = true,
                                        .description = "main database",
                                        .values = {{.stage = "production", .value = LiteralSource{"postgres://prod"}},
                                                   {.value = RefSource{id, "password"}}}},
                                       {.key = "EMPTY"}},
                         .notes = std::nullopt};
  // Adjacent raw literals join into one string without line breaks or spaces. The comparison is by
  // text, so the order of the keys is part of the stored form: moving a member in the writer
  // breaks this test even though the JSON would mean the same.
  const std::string expected =
      R"({"type":"project","repo":"git@example.com:app.git","environments":[)"
      R"({"stage":"production","base_url":"https://app.example","links":[{"item_id":"0190b5d2-7f00-7000-8000-00000000000a","label":"db"}],"protected":true},)"
      R"({"stage":"dev","base_url":null,"links":[],"protected":false}],"variables":[)"
      R"({"key":"DATABASE_URL","secret":true,"description":"main database","values":[)"
      R"({"stage":"production","value":{"kind":"literal","value":"postgres://prod"}},)"
      R"({"stage":null,"value":{"kind":"ref","item_id":"0190b5d2-7f00-7000-8000-00000000000a","field":"password"}}]},)"
      R"({"key":"EMPTY","secret":false,"description":null,"values":[]}],"notes":null})";
  // The "type":"project" at the front comes from the ItemBody wrapper. ProjectBody has no such
  // member in the initializer above, and another test reads a bare ProjectBody without it.
  base::SecretString out;
  ItemBody(body).serialize(out);
  EXPECT_EQ(out.view(), expected);

  // Reading the expected text, not the writer's output, ties the reader to the same fixed form. A
  // member that the reader dropped would show in the equality check, which the writing half cannot
  // notice.
  json::TextSource source(expected);
  auto read = ItemBody::deserialize(source);
  ASSERT_TRUE(read) << read.error().to_string();
  EXPECT_EQ(*read, ItemBody(body));
}

TEST(ProjectRecords, AbsentKeysTakeTheirDefaultsAndAreWrittenBack) {
  // The round trip runs while the table is being built, so `actual` is already a finished string
  // when the loop starts. The views point at string literals and stay valid for the whole program.
  struct Case {
    std::string_view name;
    std::string actual;
    std::string_view expected;
  };
  // Ids are accepted in upper case, in braces, as a URN or as 32 digits without hyphens, and come
  // back in lower case with hyphens. Key names are case-sensitive: "Stage" counts as unknown and
  // is dropped, so it neither replaces "stage" nor collides with it. In the positional form an
  // array lists members in order, so ["s",["literal","x"]] is stage, then value. A numeric kind is
  // an index: 1 selects `ref`.
  const std::vector<Case> cases = {
      {"environment of only a stage", round_trip<ProjectEnvironment>(R"({"stage":"s"})"),
       R"({"stage":"s","base_url":null,"links":[],"protected":false})"},
      {"link without label", round_trip<ProjectLink>(R"({"item_id":"0190b5d2-7f00-7000-8000-00000000000a"})"),
       R"({"item_id":"0190b5d2-7f00-7000-8000-00000000000a","label":""})"},
      {"variable of only a key", round_trip<ProjectVariable>(R"({"key":"K"})"),
       R"({"key":"K","secret":false,"description":null,"values":[]})"},
      {"value without stage", round_trip<VariableValue>(R"({"value":{"kind":"literal","value":"x"}})"),
       R"({"stage":null,"value":{"kind":"literal","value":"x"}})"},
      {"value with null stage", round_trip<VariableValue>(R"({"stage":null,"value":{"kind":"literal","value":"x"}})"),
       R"({"stage":null,"value":{"kind":"literal","value":"x"}})"},
      {"empty literal", round_trip<VariableSource>(R"({"kind":"literal","value":""})"),
       R"({"kind":"literal","value":""})"},
      {"kind after the fields",
       round_trip<VariableSource>(R"({"field":"f","item_id":"0190b5d2-7f00-7000-8000-00000000000a","kind":"ref"})"),
       R"({"kind":"ref","item_id":"0190b5d2-7f00-7000-8000-00000000000a","field":"f"})"},
      {"upper-case id", round_trip<ProjectLink>(R"({"item_id":"0190B5D2-7F00-7000-8000-00000000000A","label":"l"})"),
       R"({"item_id":"0190b5d2-7f00-7000-8000-00000000000a","label":"l"})"},
      {"braced id",
       round_trip<VariableSource>(R"({"kind":"ref","item_id":"{0190B5D2-7F00-7000-8000-00000000000A}","field":"f"})"),
       R"({"kind":"ref","item_id":"0190b5d2-7f00-7000-8000-00000000000a","field":"f"})"},
      {"urn id", round_trip<ProjectLink>(R"({"item_id":"urn:uuid:0190b5d2-7f00-7000-8000-00000000000a"})"),
       R"({"item_id":"0190b5d2-7f00-7000-8000-00000000000a","label":""})"},
      {"unknown keys dropped",
       round_trip<ProjectEnvironment>(
           R"({"x":{"deep":[1,{"y":null}]},"stage":"s","Stage":"t","links":[{"item_id":"0190b5d27f00700080000000000000aa","extra":true}]})"),
       R"({"stage":"s","base_url":null,"links":[{"item_id":"0190b5d2-7f00-7000-8000-0000000000aa","label":""}],"protected":false})"},
      {"unknown key in a source", round_trip<VariableSource>(R"({"kind":"literal","note":"n","value":"v"})"),
       R"({"kind":"literal","value":"v"})"},
      // Not written by the system, but read: positional forms and the tag's position.
      {"positional value", round_trip<VariableValue>(R"(["s",["literal","x"]])"),
       R"({"stage":"s","value":{"kind":"literal","value":"x"}})"},
      {"tag by position",
       round_trip<VariableSource>(R"({"kind":1,"item_id":"0190b5d2-7f00-7000-8000-00000000000a","field":"f"})"),
       R"({"kind":"ref","item_id":"0190b5d2-7f00-7000-8000-00000000000a","field":"f"})"},
  };
  for (const auto& c : cases) {
    // The rows share one assertion line, so the trace is what tells which row failed.
    SCOPED_TRACE(std::string(c.name));
    EXPECT_EQ(c.actual, c.expected);
  }
}

TEST(ProjectRecords, ReadingFailuresNameTheKeyOrTheWantedThing) {
  // Both the error kind and the full message are fixed here, because callers can branch on the
  // first and people read the second. A reworded message therefore needs a change in this table.
  struct Case {
    std::string_view name;
    json::JsonError error;
    K kind;
    std::string_view message;
  };
  // A default covers an absent key, not an explicit null: "protected":null is a type error, while
  // a missing "protected" reads as false. When two fields are missing, the one declared first is
  // named, so {"kind":"ref"} reports `item_id` and not `field`. Repeating a key fails even if both
  // values are equal. Type and variant errors describe the sort of value found, such as "a
  // string", without quoting it.
  const std::vector<Case> cases = {
      {"environment without stage", read_error<ProjectEnvironment>(R"({"base_url":"u"})"), K::missing_field,
       "missing field `stage`"},
      {"variable without key", read_error<ProjectVariable>(R"({"secret":true})"), K::missing_field,
       "missing field `key`"},
      {"link without item id", read_error<ProjectLink>(R"({"label":"l"})"), K::missing_field,
       "missing field `item_id`"},
      {"value without value", read_error<VariableValue>(R"({"stage":"s"})"), K::missing_field, "missing field `value`"},
      {"source without kind", read_error<VariableSource>(R"({"value":"x"})"), K::missing_field, "missing field `kind`"},
      {"reference lacking both fields", read_error<VariableSource>(R"({"kind":"ref"})"), K::missing_field,
       "missing field `item_id`"},
      {"literal lacking its value", read_error<VariableSource>(R"({"kind":"literal"})"), K::missing_field,
       "missing field `value`"},
      {"protected null", read_error<ProjectEnvironment>(R"({"stage":"s","protected":null})"), K::invalid_type,
       "invalid type: null, expected a boolean"},
      {"links null", read_error<ProjectEnvironment>(R"({"stage":"s","links":null})"), K::invalid_type,
       "invalid type: null, expected a sequence"},
      {"label null", read_error<ProjectLink>(R"({"item_id":"0190b5d2-7f00-7000-8000-00000000000a","label":null})"),
       K::invalid_type, "invalid type: null, expected a string"},
      {"stage a number", read_error<ProjectEnvironment>(R"({"stage":5})"), K::invalid_type,
       "invalid type: a number, expected a string"},
      {"secret a string", read_error<ProjectVariable>(R"({"key":"k","secret":"yes"})"), K::invalid_type,
       "invalid type: a string, expected a boolean"},
      {"environment not an object", read_error<ProjectEnvironment>(R"("prod")"), K::invalid_type,
       "invalid type: a string, expected struct ProjectEnvironment"},
      {"link not an object", read_error<ProjectEnvironment>(R"({"stage":"s","links":[true]})"), K::invalid_type,
       "invalid type: a boolean, expected struct ProjectLink"},
      {"variable not an object", read_error<ProjectBody>(R"({"variables":[null]})"), K::invalid_type,
       "invalid type: null, expected struct ProjectVariable"},
      {"value not an object", read_error<ProjectVariable>(R"({"key":"k","values":["x"]})"), K::invalid_type,
       "invalid type: a string, expected struct VariableValue"},
      {"environments not a list", read_error<ProjectBody>(R"({"environments":{}})"), K::invalid_type,
       "invalid type: an object, expected a sequence"},
      {"source not an object", read_error<VariableValue>(R"({"value":"plain"})"), K::invalid_type,
       "invalid type: a string, expected enum VariableSource"},
      {"id not a string", read_error<ProjectLink>(R"({"item_id":7})"), K::invalid_type,
       "invalid type: a number, expected a UUID string"},
      {"same key twice", read_error<ProjectEnvironment>(R"({"stage":"s","stage":"s"})"), K::duplicate_field,
       "duplicate field `stage`"},
      {"kind twice", read_error<VariableSource>(R"({"kind":"literal","value":"x","kind":"literal"})"),
       K::duplicate_field, "duplicate field `kind`"},
      {"field twice",
       read_error<VariableSource>(
           R"({"kind":"ref","field":"a","item_id":"0190b5d2-7f00-7000-8000-00000000000a","field":"a"})"),
       K::duplicate_field, "duplicate field `field`"},
      {"wrong-case tag", read_error<VariableSource>(R"({"kind":"Literal","value":"x"})"), K::unknown_variant,
       "unknown variant: a string, expected one of `literal`, `ref`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    // Expectations that do not abort let the remaining rows run, so one changed message does not
    // hide the others.
    EXPECT_EQ(c.error.kind, c.kind);
    EXPECT_EQ(c.error.message, c.message);
  }
}

TEST(ProjectRecords, AMalformedIdFailsWithoutQuotingIt) {
  // The bad id contains the word "secret" so that the last check can detect an echo: if the
  // message quoted its input, the word would be found there. Stored text must not leak into errors
  // that may be shown or logged.
  const auto error = read_error<ProjectLink>(R"({"item_id":"not-a-uuid-secret"})");
  EXPECT_EQ(error.kind, K::invalid_value);
  EXPECT_NE(error.message.find("expected a UUID"), std::string::npos);
  EXPECT_EQ(error.message.find("secret"), std::string::npos);
}

// Blocks handed back through the wiping allocator while a test runs.
struct Released {
  // Serves as an address to compare with. The block is on its way back to the allocator when it is
  // recorded, so this pointer must not be read later.
  const void* data;
  std::size_t size;
  // Taken during the release, the last moment at which the bytes can be inspected.
  bool zero;
};
// The observer is a plain function without a context argument, so it reaches the running test's
// list through this pointer. Null means that nothing is being recorded.
std::vector<Released>* released = nullptr;

// Looks at the bytes before they go back. A block of size 0 counts as zero, since all_of is true
// for an empty range. The list it appends to is an ordinary std::vector, so recording does not
// itself go through the wiping allocator.
void note_release(const void* data, std::size_t size) {
  if (released == nullptr) return;
  const auto* p = static_cast<const std::uint8_t*>(data);
  released->push_back({data, size, std::all_of(p, p + size, [](std::uint8_t b) { return b == 0; })});
}

class ReleasedRecords : public ::testing::Test {
 protected:
  // The pointer is set before the observer is installed, and TearDown undoes both in reverse, so
  // the observer does not outlive the list it writes to.
  void SetUp() override {
    released = &blocks;
    base::testing::set_wipe_observer(note_release);
  }
  void TearDown() override {
    base::testing::set_wipe_observer(nullptr);
    released = nullptr;
  }
  // GoogleTest builds a new fixture object for each test, so the list starts empty.
  std::vector<Released> blocks;
};

TEST_F(ReleasedRecords, AFailedListReleasesWhatItReadAndStopsAtTheFirstBadElement) {
  // The third variable fails; the fifth would fail differently if it were read.
  const std::string text =
      R"({"variables":[)"
      R"({"key":"FIRST_KEY_TEXT","description":"first description","values":[{"stage":"first stage","value":{"kind":"literal","value":"first secret value"}}]},)"
      R"({"key":"SECOND_KEY_TEXT","values":[{"value":{"kind":"ref","item_id":"0190b5d2-7f00-7000-8000-00000000000a","field":"second field name"}}]},)"
      R"({"key":"THIRD","secret":true,"secret":true},)"
      R"({"key":"FOURTH"},)"
      R"({"secret":false}]})";
  // A failed result carries the error and not the partly built body. The two variables that had
  // been read are therefore already destroyed when the blocks are examined below.
  const auto read = json::read<ProjectBody>(text);
  ASSERT_FALSE(read);
  // The fifth element has no key and would give missing_field. Getting duplicate_field instead
  // shows that reading ended at the third.
  EXPECT_EQ(read.error().kind, K::duplicate_field);
  EXPECT_EQ(read.error().message, "duplicate field `secret`");
  // Every text of the first two variables (seven, plus their lists) came back wiped.
  std::size_t text_blocks = 0;
  // The loop counts each recorded block, whether it held a text or a list, so the bound after it
  // is a minimum and not an exact number.
  for (const auto& block : blocks) {
    EXPECT_TRUE(block.zero);
    ++text_blocks;
  }
  EXPECT_GE(text_blocks, 7u);
}

TEST_F(ReleasedRecords, AReleasedLiteralLeavesZerosInItsWholeCapacity) {
  // Address and capacity are kept outside the inner scope because the value has to be destroyed
  // before its released block can be looked up.
  const void* storage = nullptr;
  std::size_t capacity = 0;
  {
    VariableValue value{.stage = "production", .value = LiteralSource{"hunter2-but-longer-than-inline"}};
    auto& text = std::get<LiteralSource>(value.value).value;
    // Reserving may move the text to a new block, so the address is taken after it. The literal
    // has 30 characters; cutting it to 3 leaves most of them in the buffer, where a wipe limited
    // to the current length would miss them.
    text.reserve(200);
    text.resize(3);  // the old characters stay beyond the length until wiped
    storage = text.data();
    capacity = text.capacity();
  }
  // Other blocks may be released as well, such as the one the text left when it grew, so the right
  // one is found by its address.
  const auto it = std::find_if(blocks.begin(), blocks.end(), [&](const Released& b) { return b.data == storage; });
  ASSERT_NE(it, blocks.end());
  // The block may be larger than the capacity, for instance by room for a terminator, hence "at
  // least".
  EXPECT_GE(it->size, capacity);
  EXPECT_TRUE(it->zero);
}

}  // namespace project_records_test
