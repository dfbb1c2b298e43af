// The reply records: what the core writes reads back the same, the array
// forms and their shortest lengths, and the marks of each field.
#include <gtest/gtest.h>

#include <string>

#include "cli/ipc/replies.hpp"

namespace reply_records_test {

namespace ipc = cli::ipc;
using base::json::ErrorKind;

// Returns a default record after a failed read, because the fatal ASSERT macros can't be used in a
// function that returns a value. R must therefore be default-constructible, and the caller's later
// checks still run.
template <class R>
R read_ok(std::string_view text) {
  auto read = ipc::read_record<R>(text);
  // The streamed text is evaluated only when the check fails, so error() isn't called on a
  // successful read.
  EXPECT_TRUE(read) << text << ": " << read.error().to_string();
  return read ? std::move(*read) : R{};
}

// An accepted text fails the test here and also gives an empty string. Callers compare with ""
// when any refusal will do, or search the message when the named key or type matters.
template <class R>
std::string refusal(std::string_view text) {
  auto read = ipc::read_record<R>(text);
  EXPECT_FALSE(read) << text;
  return read ? std::string() : read.error().message;
}

// Writing then reading gives the same text again: every field is read into
// the member it was written from.
template <class R>
void round_trips(std::string_view text) {
  SCOPED_TRACE(std::string(text));
  // A failed read leaves a default record, so the comparison below will usually report a second
  // failure for the same text.
  const R record = read_ok<R>(text);
  // The comparison is byte for byte, so a sample must be compact, have its keys in the order they
  // are written, and show an empty field just as the writer does, as null or not at all.
  EXPECT_EQ(ipc::write_record(record).view(), text);
}

TEST(ReplyRecords, WhatTheCoreWritesReadsBack) {
  round_trips<ipc::StatusReply>(R"({"running":true,"unlocked":false,"protocol_version":1,"as_ai":true})");
  // Used alone and again inside the list reply, so the nested record has to come out the same as
  // the outer one. Its null `username` must be written, not dropped.
  const std::string summary = R"({"id":"0190","title":"Mail","kind":"login","username":null,"urls":["https://m.test"],)"
                              R"("updated_at":1700000000000,"tags":["w"],"ai_readable":true,"access":"via_project"})";
  round_trips<ipc::CliItemSummary>(summary);
  round_trips<ipc::CliListReply>(R"({"items":[)" + summary + R"(],"count":1})");
  round_trips<ipc::CliCustomField>(R"({"label":"PIN","type":"concealed","value":"1234"})");
  // `body` is free-form JSON held as a value, so its inner object and array have to survive
  // without a record type of their own.
  round_trips<ipc::CliItemDetail>(
      R"({"id":"0190","title":"Mail","kind":"login","username":"me","password":"pw","urls":[],"totp_seed":null,)"
      R"("notes":null,"selected_field":"password","selected_field_value":"pw","body":{"type":"login","x":[1,2]},)"
      R"("tags":[],"ai_readable":false,"ai_use_only":true,"custom_fields":[{"label":"a","type":"text","value":"b"}]})");
  // All nine fields are set here. The next sample sets just two and must come back without the
  // other seven keys, which shows that these are left out when absent, not written as null.
  round_trips<ipc::CliWriteReply>(
      R"({"id":"request:4","title":"t","stage":"dev","key":"K","address":"p/dev/K","warning":"w",)"
      R"("action":"needs_decision","hint":"h","retry_after_seconds":30})");
  round_trips<ipc::CliWriteReply>(R"({"id":"0190","title":"t"})");
  round_trips<ipc::CliGenerateReply>(R"({"password":"x7!","entropy_bits":17.5})");
  round_trips<ipc::ResolveReply>(R"({"value":"s3cret"})");
  round_trips<ipc::FillLoginReply>(R"({"item_id":"0190","title":"t","url":"https://a","queued":true,"note":"n"})");
  // Empty `model` and `app` strings are still written; empty is not the same as absent.
  round_trips<ipc::FillAppReply>(
      R"({"item_id":"0190","title":"t","device":"ios","model":"","app":"","field":"totp","filled":false,"note":"n"})");
  round_trips<ipc::AccessNeedReply>(R"({"query":"db","status":"granted","item_ids":["0190"]})");
  round_trips<ipc::AccessReply>(R"({"status":"waiting","request_id":"request:3","items":[],"needs":[],"hint":"",)"
                                R"("retry_after_seconds":30})");
  const std::string stage = R"({"stage":"dev","protected":false,"granted_until":null,"keys":["DB"]})";
  round_trips<ipc::ProjectStageSummary>(stage);
  const std::string project =
      R"({"id":"0190","title":"web","repo":null,"ai_readable":false,"version":3,"stages":[)" + stage + "]}";
  round_trips<ipc::ProjectSummary>(project);
  round_trips<ipc::ProjectListReply>(R"({"items":[)" + project + R"(],"count":1})");
  const std::string variable =
      R"({"key":"DB","secret":true,"description":null,"value":null,"error":"unset","ref_item_id":null,)"
      R"("ref_field":null,"also_set_in":["prod"]})";
  round_trips<ipc::ProjectVariableReply>(variable);
  // Six of the record's nine fields. The three that aren't set must not appear in the written
  // text.
  const std::string link = R"({"item_id":"0190","label":"box","title":"db","kind":"database","host":"h","port":5432})";
  round_trips<ipc::ProjectLinkReply>(link);
  // Ends with an empty `repo`, which has to be written back as "" and not dropped.
  round_trips<ipc::ProjectGetReply>(
      R"({"project_id":"0190","project":"web","stage":"dev","base_url":null,"protected":false,"granted_until":null,)"
      R"("variables":[)" +
      variable + R"(],"links":[)" + link + R"(],"repo":""})");
  // 9007199254740993 is 2^53 + 1, which a double can't hold, so this fails if the number passes
  // through floating point on the way in or out.
  round_trips<ipc::ProjectGrantReply>(R"({"project":"web","stage":"dev","until":9007199254740993})");
}

// One array-form text and whether its length is enough. `expected` is looked at only for refused
// texts, so accepted ones leave it empty.
struct Length {
  std::string_view text;
  bool accepted;
  std::string_view expected;  // the array-form description in the refusal
};

// Returns void so that ASSERT_EQ can be used. A wrong outcome ends the checks for this record type
// only, and the calling test goes on to the next type.
template <class R>
void check_lengths(std::initializer_list<Length> cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    auto read = ipc::read_record<R>(c.text);
    // This check can fail with either outcome, so the message must test `read` before it asks for
    // an error.
    ASSERT_EQ(read.has_value(), c.accepted) << (read ? "" : read.error().to_string());
    if (!c.accepted) {
      EXPECT_EQ(read.error().kind, ErrorKind::invalid_length);
      EXPECT_NE(read.error().message.find(c.expected), std::string::npos) << read.error().message;
    }
  }
}

// Each pair holds the shortest accepted array and the same array one element shorter, which fixes
// the boundary exactly. The refusal names the full number of fields, not the minimum: a status
// record needs 3 elements, yet the message for 2 says 4.
TEST(ReplyRecords, ShortestArrayForms) {
  check_lengths<ipc::StatusReply>(
      {{"[true,false,1]", true, ""}, {"[true,false]", false, "struct StatusReply with 4 elements"}});
  check_lengths<ipc::CliListReply>({{"[[],0]", true, ""}, {"[[]]", false, "struct CliListReply with 2 elements"}});
  check_lengths<ipc::CliItemSummary>({{R"(["i","t","k",null,[],5])", true, ""},
                                      {R"(["i","t","k",null,[]])", false, "struct CliItemSummary with 9 elements"}});
  // Ten elements are needed although the object form gets by with four keys. A nullable field may
  // be missing as a key, but in an array its place has to be filled with null; only the last five
  // fields may be cut off.
  check_lengths<ipc::CliItemDetail>(
      {{R"(["i","t","k",null,null,[],null,null,null,null])", true, ""},
       {R"(["i","t","k",null,null,[],null,null,null])", false, "struct CliItemDetail with 15 elements"}});
  check_lengths<ipc::CliCustomField>(
      {{R"(["l","t","v"])", true, ""}, {R"(["l","t"])", false, "struct CliCustomField with 3 elements"}});
  check_lengths<ipc::CliWriteReply>({{R"(["i","t"])", true, ""}, {R"(["i"])", false, "CliWriteReply with 9 elements"}});
  check_lengths<ipc::CliGenerateReply>({{R"(["p",1])", true, ""}, {R"(["p"])", false, "with 2 elements"}});
  // A record with one field takes the singular "1 element" in the message.
  check_lengths<ipc::ResolveReply>({{R"(["v"])", true, ""}, {"[]", false, "struct ResolveReply with 1 element"}});
  check_lengths<ipc::FillLoginReply>(
      {{R"(["i","t","u",true,"n"])", true, ""}, {R"(["i","t","u",true])", false, "FillLoginReply with 5 elements"}});
  check_lengths<ipc::FillAppReply>({{R"(["i","t","d","m","a","f",true,"n"])", true, ""},
                                    {R"(["i","t","d","m","a","f",true])", false, "FillAppReply with 8 elements"}});
  // `hint` is required and stands fifth, so the fields before it need a place even though the
  // object form may omit them. Only `retry_after_seconds` can be cut off.
  check_lengths<ipc::AccessReply>({{R"(["granted",null,[],[],""])", true, ""},
                                   {R"(["granted",null,[],[]])", false, "struct AccessReply with 6 elements"}});
  check_lengths<ipc::AccessNeedReply>(
      {{R"(["q","s"])", true, ""}, {R"(["q"])", false, "struct AccessNeedReply with 3 elements"}});
  check_lengths<ipc::ProjectListReply>({{"[[],0]", true, ""}, {"[[]]", false, "ProjectListReply with 2 elements"}});
  // Two elements are enough here, as the four fields after `title` have defaults.
  check_lengths<ipc::ProjectSummary>(
      {{R"(["i","t"])", true, ""}, {R"(["i"])", false, "struct ProjectSummary with 6 elements"}});
  check_lengths<ipc::ProjectStageSummary>(
      {{R"(["dev",false])", true, ""}, {R"(["dev"])", false, "struct ProjectStageSummary with 4 elements"}});
  check_lengths<ipc::ProjectGetReply>(
      {{R"(["i","p","s"])", true, ""}, {R"(["i","p"])", false, "struct ProjectGetReply with 9 elements"}});
  check_lengths<ipc::ProjectVariableReply>(
      {{R"(["K"])", true, ""}, {"[]", false, "struct ProjectVariableReply with 8 elements"}});
  check_lengths<ipc::ProjectLinkReply>(
      {{R"(["i"])", true, ""}, {"[]", false, "struct ProjectLinkReply with 9 elements"}});
  check_lengths<ipc::ProjectGrantReply>(
      {{R"(["p","s",1])", true, ""}, {R"(["p","s"])", false, "struct ProjectGrantReply with 3 elements"}});
}

TEST(ReplyRecords, MarksOfTheItemRecords) {
  const auto status = read_ok<ipc::StatusReply>(R"({"running":true,"unlocked":false,"protocol_version":1})");
  EXPECT_FALSE(status.as_ai);
  // `as_ai` may be left out but not given as null.
  EXPECT_NE(refusal<ipc::StatusReply>(R"({"running":true,"unlocked":false,"protocol_version":1,"as_ai":null})"), "");
  // The largest u32 value; 4294967296 is refused in the envelope tests.
  EXPECT_EQ(
      read_ok<ipc::StatusReply>(R"({"running":true,"unlocked":true,"protocol_version":4294967295})").protocol_version,
      4294967295u);

  // `count` is taken as sent and not checked against the items: 5 is accepted beside two of them.
  // The items also show array forms nested in an object.
  const auto list = read_ok<ipc::CliListReply>(R"({"items":[["i","t","k",null,[],1],["j","u","k","me",[],2]],)"
                                               R"("count":5})");
  EXPECT_EQ(list.count, 5u);
  ASSERT_EQ(list.items.size(), 2u);
  EXPECT_EQ(list.items[1].username, "me");
  EXPECT_FALSE(list.items[0].access);
  // 1.7e12 is a whole number, but its exponent makes it a float in JSON, and the time field takes
  // integers only.
  EXPECT_NE(refusal<ipc::CliItemSummary>(R"(["i","t","k",null,[],1.7e12])"), "");

  // The smallest accepted object. Missing nullable fields read as absent, a missing `body` as JSON
  // null, missing lists as empty and missing flags as false.
  const auto bare = read_ok<ipc::CliItemDetail>(R"({"id":"i","title":"t","kind":"login","urls":[]})");
  EXPECT_FALSE(bare.username || bare.password || bare.totp_seed || bare.notes || bare.selected_field ||
               bare.selected_field_value);
  EXPECT_TRUE(bare.body.is_null());
  EXPECT_TRUE(bare.tags.empty() && bare.custom_fields.empty());
  EXPECT_FALSE(bare.ai_readable || bare.ai_use_only);
  // Both `title` and `urls` are missing, and the message has to name `title`.
  EXPECT_NE(refusal<ipc::CliItemDetail>(R"({"id":"i","kind":"login"})").find("`title`"), std::string::npos);
  // A list with a default may be left out, but null is not accepted in its place.
  EXPECT_NE(refusal<ipc::CliItemDetail>(R"({"id":"i","title":"t","kind":"login","urls":[],"tags":null})"), "");

  EXPECT_NE(refusal<ipc::CliWriteReply>(R"({"id":"i","title":"t","retry_after_seconds":30.0})"), "");
  // Integers are accepted for a floating-point field; the reverse, 30.0 for an integer field, is
  // refused just above.
  EXPECT_EQ(read_ok<ipc::CliGenerateReply>(R"({"password":"p","entropy_bits":64})").entropy_bits, 64.0);
  EXPECT_NE(refusal<ipc::CliGenerateReply>(R"({"password":"p","entropy_bits":null})"), "");
  EXPECT_NE(refusal<ipc::FillAppReply>(R"(["i","t","d","m","a","f","true","n"])").find("a string"), std::string::npos);
  EXPECT_NE(refusal<ipc::FillAppReply>(R"({"item_id":"i","title":"t","device":"d","model":"m","app":"a",)"
                                       R"("field":"f","filled":true})")
                .find("`note`"),
            std::string::npos);
}

TEST(ReplyRecords, MarksOfTheAccessAndProjectRecords) {
  // `status` and `hint` are the only required keys. `hint` has to be sent even when it is empty,
  // as the refusal below shows.
  const auto granted = read_ok<ipc::AccessReply>(R"({"status":"granted","hint":""})");
  EXPECT_FALSE(granted.request_id || granted.retry_after_seconds);
  EXPECT_TRUE(granted.items.empty() && granted.needs.empty());
  EXPECT_NE(refusal<ipc::AccessReply>(R"({"status":"granted"})").find("`hint`"), std::string::npos);
  EXPECT_NE(refusal<ipc::AccessReply>(R"({"status":"granted","hint":"","needs":null})"), "");
  // The retry delay is unsigned, so a negative number is refused rather than wrapped.
  EXPECT_NE(refusal<ipc::AccessReply>(R"({"status":"waiting","hint":"","retry_after_seconds":-30})"), "");

  // `protected` is required in a stage summary, but the project reply below defaults it to false.
  // Sharing one rule between the two records would break one of these checks.
  EXPECT_NE(refusal<ipc::ProjectStageSummary>(R"({"stage":"dev"})").find("`protected`"), std::string::npos);
  EXPECT_FALSE(read_ok<ipc::ProjectGetReply>(R"({"project_id":"i","project":"p","stage":"s"})").is_protected);
  EXPECT_EQ(read_ok<ipc::ProjectGetReply>(R"({"project_id":"i","project":"p","stage":"s","repo":""})").repo, "");
  // `project_id` is not a field of this record and is skipped. A double would round `until` to
  // 9007199254740992, so the exact value shows it is read as an integer.
  EXPECT_EQ(
      read_ok<ipc::ProjectGrantReply>(R"({"project_id":"i","project":"p","stage":"s","until":9007199254740993})").until,
      9007199254740993);

  // The port is limited to 16 bits: 65535 fits and 65536 is refused. Null reads as no port, not as
  // port 0.
  EXPECT_EQ(read_ok<ipc::ProjectLinkReply>(R"({"item_id":"i","port":65535})").port, 65535);
  EXPECT_NE(refusal<ipc::ProjectLinkReply>(R"({"item_id":"i","port":65536})"), "");
  EXPECT_FALSE(read_ok<ipc::ProjectLinkReply>(R"({"item_id":"i","port":null})").port);
  // A missing `label` becomes an empty string, not an absent value.
  EXPECT_EQ(read_ok<ipc::ProjectLinkReply>(R"({"item_id":"i"})").label, "");

  // Only `key` is required, so a variable without a value can still carry its error and the other
  // stages that set it.
  const auto unset = read_ok<ipc::ProjectVariableReply>(R"({"key":"K","error":"unset","also_set_in":["prod"]})");
  EXPECT_FALSE(unset.secret || unset.value);
  EXPECT_EQ(unset.also_set_in, std::vector<std::string>{"prod"});
  const auto summary = read_ok<ipc::ProjectSummary>(R"({"id":"i","title":"t"})");
  EXPECT_FALSE(summary.ai_readable);
  EXPECT_EQ(summary.version, 0u);
  EXPECT_TRUE(summary.stages.empty());
  EXPECT_NE(refusal<ipc::ProjectSummary>(R"({"id":"i"})").find("`title`"), std::string::npos);
}

}  // namespace reply_records_test
