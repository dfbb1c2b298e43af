/*
 * Checks how an item payload is written as JSON and read back, both as text and as a parsed JSON
 * value. Round-trip tests take a payload filled with edge values, wrap it around each sample body
 * and compare every form with the original. Tests of defaults and errors are tables instead: a
 * helper splices extra members into a small valid payload, and one runner reads each input, then
 * checks either a part of the text written back or the error kind and message. The tests share
 * only constant data, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "base/json/json.hpp"
#include "sample_bodies.hpp"
#include "vault_core/payloads/item_payload.hpp"

namespace payload_json_test {

using namespace vault_core;
namespace json = base::json;
using K = json::ErrorKind;
using vault_core::testing::uuid;

// A body the reader accepts with only its type and password given. It is a plain char pointer, so
// callers wrap it in std::string before joining it to other literals with +.
const char* const password_body = R"({"type":"password","password":"p"})";

// Builds a payload around the given body whose other values sit at edges: empty strings, repeats,
// negative times and integer limits. A reader or writer that trims, removes duplicates, rounds or
// falls back to a default changes at least one of them, and the round trip fails.
ItemPayload full_payload(ItemBody body) {
  ItemPayload p;
  // The quotes and the newline must be escaped in JSON text, so this title also exercises escaping
  // in both directions.
  p.title = Text("Bank \"main\"\n");
  // An empty subtitle is a value of its own: it is written as "" while an unset one is written as
  // null, and reading must keep the two apart.
  p.subtitle = Text("");
  p.favorite = true;
  p.ai_readable = true;
  p.ai_use_only = true;
  // A repeated tag and an empty one must both survive, in this order; tags are a list, not a set.
  p.tags = {"work", "work", ""};
  // The two flags not named here stay false, so the record carries both values through the round
  // trip.
  p.security_flags = {.require_reauth = true, .local_only = true};
  p.body = std::move(body);
  // The second field has an empty label and value and the largest u32 as its order, 4294967295;
  // one more is rejected as out of range in the custom field cases below.
  p.custom_fields = {{uuid("0190b5d2-7f00-7000-8000-0000000000c1"), "PIN", CustomFieldType::Concealed, "1234", 7},
                     {uuid("0190b5d2-7f00-7000-8000-0000000000c2"), "", CustomFieldType::Multiline, "", 4294967295u}};
  // lead_days is 0 because a reminder read without it gets 30, so a reader that took 0 for absent
  // would show up here. due_at and the anchor's weekday, month and day stay unset, and day 31 is
  // listed twice to show that pick lists are kept as given.
  p.reminder = Reminder{.kind = ReminderKind::Recurring,
                        .interval_days = 30,
                        .lead_days = 0,
                        .last_done_at = -5,
                        .note = "rotate",
                        .anchor = ReminderAnchor{.unit = AnchorUnit::Month,
                                                 .weekdays = {1},
                                                 .days = {1, 31, 31},
                                                 .utc_offset_min = -300,
                                                 .next_at = 1710000000000}};
  // The size is the largest u64 and the time the smallest i64. The latter is spelled as a
  // subtraction because 9223372036854775808 does not fit a signed 64-bit literal, and the minus
  // sign would be applied only afterwards.
  p.attachments = {{uuid("0190b5d2-7f00-7000-8000-0000000000a1"), "scan.pdf", "application/pdf", 18446744073709551615u,
                    -9223372036854775807 - 1}};
  p.password_changed_at = 1710000000123;
  return p;
}

TEST(PayloadJson, BarePayloadWritesEveryMemberInOrder) {
  ItemPayload p;
  p.title = Text("t");
  p.body = PasswordBody{.password = "p"};
  // Comparing the whole text pins the member order as well as the defaults: an unset subtitle or
  // reminder is written as null, empty lists as [], and no top-level member is left out.
  EXPECT_EQ(p.serialize().view(),
            R"({"title":"t","subtitle":null,"favorite":false,"watchtower_ignored":false,"ai_readable":false,)"
            R"("ai_use_only":false,"tags":[],"security_flags":{"require_reauth":false,"block_clipboard":false,)"
            R"("disable_autofill":false,"local_only":false},"body":{"type":"password","password":"p","notes":null},)"
            R"("custom_fields":[],"reminder":null,"attachments":[],"password_changed_at":0})");
}

// Runs each sample body through compact text, raw bytes, the value form and pretty text. All of
// them must give back the same payload, so a change to one path that the others do not follow
// fails here, and the trace names the sample.
TEST(PayloadJson, EveryKindRoundTripsInTextAndValueForms) {
  for (const auto& sample : vault_core::testing::sample_bodies()) {
    SCOPED_TRACE(sample.name);
    const ItemPayload payload = full_payload(sample.full);
    const auto text = payload.serialize();
    EXPECT_EQ(ItemPayload::deserialize(text.view()), payload) << text.view();
    EXPECT_EQ(ItemPayload::deserialize(text.as_bytes()), payload);
    EXPECT_EQ(ItemPayload::from_json_value(payload.to_json_value()), payload);
    // Ties the two writers together: parsing the written text must give the same value as building
    // it directly from the payload.
    EXPECT_EQ(json::parse_value(text.view()), payload.to_json_value());
    // Pretty text reads like compact text.
    EXPECT_EQ(ItemPayload::deserialize(json::to_text(payload, json::Layout::pretty).view()), payload);
    // An independent parser sees the thirteen members in table order.
    const auto parsed = nlohmann::ordered_json::parse(std::string(text.view()));
    // ordered_json keeps members as they stood in the text, whereas plain nlohmann::json sorts
    // them by key and would hide a wrong order.
    std::vector<std::string> keys;
    for (const auto& [key, value] : parsed.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"title", "subtitle", "favorite", "watchtower_ignored", "ai_readable",
                                              "ai_use_only", "tags", "security_flags", "body", "custom_fields",
                                              "reminder", "attachments", "password_changed_at"}));
  }
}

// Looks for exact fragments, since a round trip alone would pass if writer and reader agreed on a
// wrong name or order.
TEST(PayloadJson, NestedRecordsWriteTheirExactForms) {
  const auto p = full_payload(PasswordBody{.password = "p"});
  const std::string text(p.serialize().view());
  // The closing comma is part of the match: a second custom field must follow the first.
  EXPECT_NE(text.find(R"("custom_fields":[{"id":"0190b5d2-7f00-7000-8000-0000000000c1","label":"PIN",)"
                      R"("field_type":"concealed","value":"1234","order":7},)"),
            std::string::npos);
  // Unset options inside the reminder and its anchor are written as null, and the two closing
  // braces show that the anchor comes last.
  EXPECT_NE(text.find(R"("reminder":{"kind":"recurring","due_at":null,"interval_days":30,"lead_days":0,)"
                      R"("last_done_at":-5,"note":"rotate","anchor":{"unit":"month","weekday":null,"month":null,)"
                      R"("day":null,"weekdays":[1],"days":[1,31,31],"utc_offset_min":-300,"next_at":1710000000000}})"),
            std::string::npos);
  // Both 64-bit limits must appear digit for digit; passing them through a double would round
  // 18446744073709551615.
  EXPECT_NE(text.find(R"("attachments":[{"id":"0190b5d2-7f00-7000-8000-0000000000a1","filename":"scan.pdf",)"
                      R"("mime_type":"application/pdf","size_bytes":18446744073709551615,)"
                      R"("created_at":-9223372036854775808}],"password_changed_at":1710000000123})"),
            std::string::npos);

  // Without an anchor the key is left out; empty pick lists are left out but
  // the offset is always written.
  EXPECT_EQ(json::to_text(Reminder{.kind = ReminderKind::Expiry, .due_at = 5}).view(),
            R"({"kind":"expiry","due_at":5,"interval_days":null,"lead_days":30,"last_done_at":null,"note":null})");
  // Single picks and next_at are written as null when unset, unlike the empty weekdays and days
  // lists, which vanish.
  EXPECT_EQ(json::to_text(ReminderAnchor{.unit = AnchorUnit::Week}).view(),
            R"({"unit":"week","weekday":null,"month":null,"day":null,"utc_offset_min":0,"next_at":null})");
  const auto value = json::to_value(Reminder{.kind = ReminderKind::Expiry});
  // The value form must follow the text form: the key is absent, not present with null.
  EXPECT_FALSE(value.if_object()->contains("anchor"));
}

// One input and its expected outcome. A non-empty written_part means the read must succeed; an
// empty one means it must fail, and only then are error and message looked at.
struct ReadCase {
  std::string input;
  std::string written_part;  // a part of the payload written back, when reading succeeds
  K error = K::syntax;
  // It is matched with find, so an empty message fits any text and leaves only the kind checked.
  std::string message = {};  // a part of the message with its position, when reading fails
};

// Splices members in after a title and a body, so they must be empty or start with a comma. For
// example, ,"subtitle":null gives {"title":"t","body":{...},"subtitle":null}. As title and body
// are already there, passing another body makes a duplicate.
std::string with(const std::string& members) {
  return R"({"title":"t","body":)" + std::string(password_body) + members + "}";
}

// Reads each input and checks its outcome. An ASSERT returns from this function only, so the first
// case with the wrong success or failure skips the rest of its table, while a failed EXPECT lets
// the next case run.
void run(const std::vector<ReadCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const auto p = ItemPayload::deserialize(c.input);
    if (!c.written_part.empty()) {
      ASSERT_TRUE(p) << p.error().to_string();
      // The payload is written back rather than compared as a struct, so defaults filled in by the
      // reader become visible in the text.
      const std::string text(p->serialize().view());
      EXPECT_NE(text.find(c.written_part), std::string::npos) << text;
    } else {
      // Must stop here on an unexpected success, because the lines below use the error.
      ASSERT_FALSE(p);
      EXPECT_EQ(p.error().kind, c.error) << p.error().to_string();
      // to_string adds the position for text input, which lets a case pin it: {"title":"t"} is 13
      // characters long, and the missing body is reported at column 13, the closing brace.
      EXPECT_NE(p.error().to_string().find(c.message), std::string::npos) << p.error().to_string();
    }
  }
}

// Unknown members are skipped and names are case-sensitive, so "Title" does not count as title.
// Records may also come as arrays in member order, with defaults for some members left off the
// end.
TEST(PayloadJson, ReadsDefaultsAndRejectsInTheErrorShapes) {
  // For a short array, the length in the error is the index of the first required element that is
  // absent: ["t"] reports 8, not 1, because elements 1 to 7 have defaults and the body is at index
  // 8. An array that is too long reports its real count, such as 14. A second body is a duplicate
  // even when its type is unknown, so the name is checked before the value.
  run({
      {with(""),
       R"("subtitle":null,"favorite":false,"watchtower_ignored":false,"ai_readable":false,"ai_use_only":false,"tags":[],"security_flags":{"require_reauth":false,"block_clipboard":false,"disable_autofill":false,"local_only":false})"},
      {with(R"(,"item_type":{"nested":[1,2.5,null]},"Title":"x")"), R"({"title":"t",)"},
      {with(R"(,"subtitle":null)"), R"("subtitle":null)"},
      {with(R"(,"subtitle":"")"), R"("subtitle":"")"},
      {with(R"(,"security_flags":{})"),
       R"("security_flags":{"require_reauth":false,"block_clipboard":false,"disable_autofill":false,"local_only":false})"},
      {with(R"(,"security_flags":{"local_only":true,"item_type":3})"),
       R"("disable_autofill":false,"local_only":true})"},
      {with(R"(,"security_flags":[true,false,true])"),
       R"({"require_reauth":true,"block_clipboard":false,"disable_autofill":true,"local_only":false})"},
      {with(R"(,"password_changed_at":-5)"), R"("password_changed_at":-5})"},
      {with(
           R"(,"custom_fields":[{"id":"0190B5D27F0070008000000000000001","label":"","field_type":{"otp":null},"value":"","note":"x"}])"),
       R"("custom_fields":[{"id":"0190b5d2-7f00-7000-8000-000000000001","label":"","field_type":"otp","value":"","order":0}])"},
      {with(R"(,"custom_fields":[["urn:uuid:0190b5d2-7f00-7000-8000-000000000001","l","url","v"]])"),
       R"("field_type":"url","value":"v","order":0}])"},
      {with(R"(,"attachments":[["{0190B5D2-7F00-7000-8000-000000000001}","f","m",0,-1]])"),
       R"("attachments":[{"id":"0190b5d2-7f00-7000-8000-000000000001","filename":"f","mime_type":"m","size_bytes":0,"created_at":-1}])"},
      {with(R"(,"reminder":{"kind":"expiry","due_at":null,"unknown":1})"),
       R"("reminder":{"kind":"expiry","due_at":null,"interval_days":null,"lead_days":30,)"},
      {with(R"(,"reminder":{"kind":"recurring","anchor":{"unit":"year","next_at":null,"x":[]}})"),
       R"("anchor":{"unit":"year","weekday":null,"month":null,"day":null,"utc_offset_min":0,"next_at":null}})"},
      {R"(["t",null,false,false,false,false,[],{},)" + std::string(password_body) + "]",
       R"({"title":"t","subtitle":null,)"},

      {R"({"body":{"type":"password","password":"p"}})", "", K::missing_field,
       "missing field `title` at line 1 column"},
      {"{}", "", K::missing_field, "missing field `title`"},
      {R"({"Title":"t","body":{"type":"password","password":"p"}})", "", K::missing_field, "missing field `title`"},
      {R"({"title":"t"})", "", K::missing_field, "missing field `body` at line 1 column 13"},
      {R"({"title":"t","title":"u"})", "", K::duplicate_field, "duplicate field `title`"},
      {with(R"(,"security_flags":{"local_only":true,"local_only":true})"), "", K::duplicate_field,
       "duplicate field `local_only`"},
      {with(R"(,"security_flags":[true,true,true,true,true])"), "", K::invalid_length,
       "invalid length 5, expected struct SecurityFlags with 4 elements"},
      {with(R"(,"security_flags":"none")"), "", K::invalid_type,
       "invalid type: a string, expected struct SecurityFlags"},
      {with(R"(,"security_flags":{"local_only":1})"), "", K::invalid_type,
       "invalid type: a number, expected a boolean"},
      {with(R"(,"tags":null)"), "", K::invalid_type, "invalid type: null, expected a sequence"},
      {with(R"(,"favorite":null)"), "", K::invalid_type, "invalid type: null, expected a boolean"},
      {with(R"(,"custom_fields":null)"), "", K::invalid_type, "invalid type: null, expected a sequence"},
      {with(R"(,"attachments":{})"), "", K::invalid_type, "invalid type: an object, expected a sequence"},
      {with(R"(,"reminder":[])"), "", K::invalid_length, "invalid length 0, expected struct Reminder with 7 elements"},
      {with(R"(,"password_changed_at":1.5)"), "", K::invalid_type,
       "invalid type: a floating-point number, expected i64"},
      {with(R"(,"password_changed_at":"0")"), "", K::invalid_type, "invalid type: a string, expected i64"},
      {with(R"(,"password_changed_at":9223372036854775808)"), "", K::invalid_value,
       "invalid value: an integer out of range, expected i64"},
      {"[]", "", K::invalid_length, "invalid length 0, expected struct ItemPayload with 13 elements at line 1 column"},
      {R"(["t"])", "", K::invalid_length, "invalid length 8, expected struct ItemPayload with 13 elements"},
      {R"(["t",null,false,false,false,false,[],{}])", "", K::invalid_length,
       "invalid length 8, expected struct ItemPayload with 13 elements"},
      {R"(["t",null,false,false,false,false,[],{},)" + std::string(password_body) + R"(,[],null,[],0,1])", "",
       K::invalid_length, "invalid length 14, expected struct ItemPayload with 13 elements"},
      {R"("t")", "", K::invalid_type, "invalid type: a string, expected struct ItemPayload"},
      {"7", "", K::invalid_type, "invalid type: a number, expected struct ItemPayload"},
      {with("") + " x", "", K::trailing_characters, "trailing characters at line 1 column"},
      {"\xef\xbb\xbf" + with(""), "", K::syntax, ""},
      {with(R"(,"body":{"type":"note"})"), "", K::duplicate_field, "duplicate field `body`"},
      {R"({"title":"t","body":{"type":"note"}})", "", K::unknown_variant,
       "unknown variant: a string, expected one of `login`"},
  });
}

TEST(PayloadJson, CustomFieldAndAttachmentErrors) {
  // Kept apart so that a case can leave the id out or replace it with a bad one.
  const std::string id = R"("id":"0190b5d2-7f00-7000-8000-000000000001")";
  // Puts one object in the list. Members go straight after the opening brace, so unlike those
  // given to with() they must not start with a comma.
  auto field = [&](const std::string& members) { return with(R"(,"custom_fields":[{)" + members + "}])"); };
  auto attachment = [&](const std::string& members) { return with(R"(,"attachments":[{)" + members + "}])"); };
  // The kind separates a wrong form from a wrong size: order 4294967296 is an integer past u32 and
  // gives invalid_value, while 1e0 is a floating-point form and gives invalid_type although it
  // equals 1. Likewise a UUID one digit short is a bad value, but a number in its place is a bad
  // type.
  run({
      {field(R"("label":"l","field_type":"text"})"), "", K::missing_field, "missing field `id`"},
      {field(id + R"(,"field_type":"text","value":"v")"), "", K::missing_field, "missing field `label`"},
      {field(id + R"(,"label":"l","field_type":"Text","value":"v")"), "", K::unknown_variant,
       "unknown variant: a string, expected one of `text`, `password`, `email`, `url`, `phone`, `date`, `otp`, `file`, "
       "`concealed`, `multiline`"},
      {field(id + R"(,"label":"l","field_type":{"text":{}},"value":"v")"), "", K::invalid_type, "expected null"},
      {field(id + R"(,"label":"l","field_type":"text","value":"v","order":-1)"), "", K::invalid_value,
       "invalid value: an integer out of range, expected u32"},
      {field(id + R"(,"label":"l","field_type":"text","value":"v","order":4294967296)"), "", K::invalid_value,
       "invalid value: an integer out of range, expected u32"},
      {field(id + R"(,"label":"l","field_type":"text","value":"v","order":1e0)"), "", K::invalid_type,
       "invalid type: a floating-point number, expected u32"},
      {field(id + R"(,"label":"l","label":"m","field_type":"text","value":"v")"), "", K::duplicate_field,
       "duplicate field `label`"},
      {field(R"("id":7,"label":"l","field_type":"text","value":"v")"), "", K::invalid_type,
       "invalid type: a number, expected a UUID string"},
      {field(R"("id":"0190b5d2-7f00-7000-8000-00000000001","label":"l","field_type":"text","value":"v")"), "",
       K::invalid_value, "invalid value: a string, expected a UUID"},
      {field(id + R"(,"label":1,"field_type":"text","value":"v")"), "", K::invalid_type,
       "invalid type: a number, expected a string"},
      {with(R"(,"custom_fields":[["0190b5d2-7f00-7000-8000-000000000001","l","text"]])"), "", K::invalid_length,
       "invalid length 3, expected struct CustomField with 5 elements"},
      {with(R"(,"custom_fields":[true])"), "", K::invalid_type, "invalid type: a boolean, expected struct CustomField"},
      {attachment(id + R"(,"filename":"f","mime_type":"m","size_bytes":1)"), "", K::missing_field,
       "missing field `created_at`"},
      {attachment(id + R"(,"filename":"f","mime_type":"m","size_bytes":-1,"created_at":0)"), "", K::invalid_value,
       "expected u64"},
      {attachment(id + R"(,"filename":"f","mime_type":"m","size_bytes":1,"created_at":9223372036854775808)"), "",
       K::invalid_value, "expected i64"},
      {with(R"(,"attachments":[["0190b5d2-7f00-7000-8000-000000000001","f","m",1]])"), "", K::invalid_length,
       "invalid length 4, expected struct AttachmentRef with 5 elements"},
  });
}

TEST(PayloadJson, ReminderErrors) {
  // Takes the complete object with its braces, unlike the field and attachment helpers above.
  auto reminder = [](const std::string& object) { return with(R"(,"reminder":)" + object); };
  // A null lead_days is rejected although leaving it out gives 30; null is accepted only by
  // members that can be unset, such as due_at. The range cases go one past the limit: 256 for a u8
  // day, 2147483648 for the i32 offset.
  run({
      {reminder(R"({"due_at":5})"), "", K::missing_field, "missing field `kind`"},
      {reminder(R"({"kind":"Expiry"})"), "", K::unknown_variant, "expected one of `expiry`, `recurring`"},
      {reminder(R"({"kind":"expiry","lead_days":null})"), "", K::invalid_type, "invalid type: null, expected u32"},
      {reminder(R"({"kind":"expiry","lead_days":4294967296})"), "", K::invalid_value, "expected u32"},
      {reminder(R"({"kind":"recurring","interval_days":-1})"), "", K::invalid_value, "expected u32"},
      {reminder(R"({"kind":"expiry","due_at":1.0})"), "", K::invalid_type, "expected i64"},
      {reminder(R"({"kind":"expiry","kind":"expiry"})"), "", K::duplicate_field, "duplicate field `kind`"},
      {reminder(R"({"kind":"recurring","anchor":{"day":1}})"), "", K::missing_field, "missing field `unit`"},
      {reminder(R"({"kind":"recurring","anchor":{"unit":"weekly"}})"), "", K::unknown_variant,
       "expected one of `week`, `month`, `quarter`, `half_year`, `year`"},
      {reminder(R"({"kind":"recurring","anchor":{"unit":"week","weekdays":null}})"), "", K::invalid_type,
       "invalid type: null, expected a sequence"},
      {reminder(R"({"kind":"recurring","anchor":{"unit":"month","days":[1,256]}})"), "", K::invalid_value,
       "expected u8"},
      {reminder(R"({"kind":"recurring","anchor":{"unit":"week","utc_offset_min":null}})"), "", K::invalid_type,
       "expected i32"},
      {reminder(R"({"kind":"recurring","anchor":{"unit":"week","utc_offset_min":2147483648}})"), "", K::invalid_value,
       "expected i32"},
      {reminder(R"({"kind":"recurring","anchor":{"unit":"week","weekday":"1"}})"), "", K::invalid_type, "expected u8"},
  });
}

TEST(PayloadJson, NestingDepthCountsThePayloadItself) {
  // Hides the arrays in an unknown member, so the depth limit is shown to hold for skipped data
  // too. Brackets are balanced, as in "x":[[]] for 2, so depth is the only thing that can fail.
  auto nested = [](int arrays) {
    return R"({"title":"t","body":{"type":"password","password":"p"},"x":)" + std::string(arrays, '[') +
           std::string(arrays, ']') + "}";
  };
  EXPECT_TRUE(ItemPayload::deserialize(nested(126)));  // 127 levels
  // With the payload's own object this makes 128 levels, one more than is accepted.
  const auto deep = ItemPayload::deserialize(nested(127));
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().message, "recursion limit exceeded");
}

// Reading from a parsed value must follow the same rules as reading text, both for members given
// and for a required one left out.
TEST(PayloadJson, ValueFormReadsLikeText) {
  const auto value = json::parse_value(with(R"(,"tags":["a"],"reminder":null)"));
  ASSERT_TRUE(value);
  const auto p = ItemPayload::from_json_value(*value);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->tags.size(), 1u);
  const auto missing = ItemPayload::from_json_value(*json::parse_value(R"({"body":{"type":"custom_item"}})"));
  ASSERT_FALSE(missing);
  // Compared in full, not searched for a part, so any position added to the message would fail the
  // test.
  EXPECT_EQ(missing.error().to_string(), "missing field `title`");  // no position in a value
}

}  // namespace payload_json_test
