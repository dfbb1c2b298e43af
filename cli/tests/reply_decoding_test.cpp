// The reply envelope's reading rules, by failure role, key and position.
#include <gtest/gtest.h>

#include <string>

#include "cli/ipc/replies.hpp"

namespace reply_decoding_test {

namespace ipc = cli::ipc;
using base::json::ErrorKind;

// The three keys a status record can't do without, for splicing in as a whole `data` value.
// `as_ai` is left out because it is optional.
constexpr std::string_view status = R"({"running":true,"unlocked":false,"protocol_version":1})";

// The members land right after the `1` of `protocol_version`, still inside `data`, so they must
// begin with a comma. That prefix is 71 bytes long: the comma sits at column 72 and the first
// spliced key at 73, which the expected columns below rely on.
std::string with_data(std::string_view members) {
  return R"({"ok":true,"data":{"running":true,"unlocked":false,"protocol_version":1)" + std::string(members) + "}}";
}

// Arrays inside one another with nothing in the innermost, so nested(2) is `[[]]` and the depth
// equals the count of opening brackets.
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Lines and columns count from 1. An empty fragment is found in every message, so such a row
// checks just the kind and the position.
struct Refused {
  std::string payload;
  ErrorKind kind;
  std::string_view fragment;  // the role or the key the message names
  std::size_t line;
  std::size_t column;
};

TEST(ReplyDecoding, RefusedPayloadsNameRoleKeyAndPosition) {
  // The column tells which byte is blamed. A wrong type or range points at the start of the value,
  // a repeated key at its opening quote, a missing key at the closing brace: `{"id":"cli"}` is 12
  // bytes long and lacks `ok`, hence 12. Unknown keys such as `x` are still held to JSON syntax.
  // For the u32 field, -1 is a bad value, while 1.0, 1e0 and -0 count as the wrong type.
  const Refused cases[] = {
      {"", ErrorKind::end_of_input, "EOF", 1, 1},
      {" \t\r\n", ErrorKind::end_of_input, "EOF", 2, 1},
      {R"({"ok":null})", ErrorKind::invalid_type, "expected a boolean", 1, 7},
      {R"({"ok":"true"})", ErrorKind::invalid_type, "a string", 1, 7},
      {R"({"ok":1})", ErrorKind::invalid_type, "a number", 1, 7},
      {R"({"id":"cli"})", ErrorKind::missing_field, "`ok`", 1, 12},
      {R"({"ok":true,"ok":true})", ErrorKind::duplicate_field, "`ok`", 1, 12},
      {R"({"id":null,"ok":true,"id":null})", ErrorKind::duplicate_field, "`id`", 1, 22},
      {R"({"data":null,"ok":false,"data":null})", ErrorKind::duplicate_field, "`data`", 1, 25},
      {R"({"error":null,"ok":false,"error":"x"})", ErrorKind::duplicate_field, "`error`", 1, 26},
      {R"({"id":7,"ok":true})", ErrorKind::invalid_type, "a number", 1, 7},
      {R"({"ok":false,"error":"x","data":{"running":1}})", ErrorKind::invalid_type, "a number", 1, 43},
      {"\xEF\xBB\xBF" + std::string(R"({"ok":false})"), ErrorKind::syntax, "", 1, 1},
      {"\f{\"ok\":false}", ErrorKind::syntax, "", 1, 1},
      {R"({"ok":false} {"ok":false})", ErrorKind::trailing_characters, "trailing characters", 1, 14},
      {R"({"ok":false}x)", ErrorKind::trailing_characters, "trailing characters", 1, 13},
      {R"("ok")", ErrorKind::invalid_type, "struct EnvelopeOut", 1, 1},
      {R"(["cli",true])", ErrorKind::invalid_length, "struct EnvelopeOut with 4 elements", 1, 12},
      {R"(["cli",true,null,null,1])", ErrorKind::invalid_length, "invalid length 5", 1, 23},
      {R"({"ok":false,})", ErrorKind::syntax, "trailing comma", 1, 13},
      {R"({"ok" false})", ErrorKind::syntax, "expected `:`", 1, 7},
      {R"({"ok":false "id":null})", ErrorKind::syntax, "expected `,` or `}`", 1, 13},
      {R"({ok:false})", ErrorKind::syntax, "key must be a string", 1, 2},
      {R"({"ok":tru})", ErrorKind::syntax, "", 1, 10},
      {R"({"ok":false,"x":01})", ErrorKind::syntax, "invalid number", 1, 18},
      {R"({"ok":false,"x":"\q"})", ErrorKind::syntax, "invalid escape", 1, 19},
      {"{\"ok\":false,\"x\":\"\x01\"}", ErrorKind::syntax, "control character", 1, 18},
      {"{\"ok\":false,\"error\":\"\xC3\x28\"}", ErrorKind::syntax, "UTF-8", 1, 23},
      {with_data(R"(,"protocol_version":4294967296)"), ErrorKind::duplicate_field, "protocol_version", 1, 73},
      {R"({"ok":true,"data":{"running":true,"unlocked":false,"protocol_version":4294967296}})",
       ErrorKind::invalid_value, "u32", 1, 71},
      {R"({"ok":true,"data":{"running":true,"unlocked":false,"protocol_version":-1}})", ErrorKind::invalid_value, "u32",
       1, 71},
      {R"({"ok":true,"data":{"running":true,"unlocked":false,"protocol_version":1.0}})", ErrorKind::invalid_type, "u32",
       1, 71},
      {R"({"ok":true,"data":{"running":true,"unlocked":false,"protocol_version":1e0}})", ErrorKind::invalid_type, "u32",
       1, 71},
      {R"({"ok":true,"data":{"running":true,"unlocked":false,"protocol_version":-0}})", ErrorKind::invalid_type, "u32",
       1, 71},
      {with_data(R"(,"as_ai":null)"), ErrorKind::invalid_type, "null", 1, 81},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.payload);
    // StatusReply fixes what `data` must look like, and `data` is checked even when `ok` is false,
    // as the row with `"running":1` shows.
    auto decoded = ipc::decode_reply<ipc::StatusReply>(c.payload);
    // The error can be read only from a failed result, so an accepted payload ends the test here
    // and the rows after it don't run.
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error().kind, c.kind) << decoded.error().to_string();
    EXPECT_NE(decoded.error().message.find(c.fragment), std::string::npos) << decoded.error().message;
    EXPECT_EQ(decoded.error().line, c.line) << decoded.error().to_string();
    EXPECT_EQ(decoded.error().column, c.column) << decoded.error().to_string();
  }
  // A known field nesting 200 levels stops at the 128th, the envelope's own
  // object and the record's counted.
  const std::string deep_body =
      R"({"ok":true,"data":{"id":"i","title":"t","kind":"k","urls":[],"body":)" + nested(200) + "}}";
  auto deep = ipc::decode_reply<ipc::CliItemDetail>(deep_body);
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().kind, ErrorKind::recursion_limit);
  // The body starts at column 69. Two objects are already open, so the 126th bracket is the 128th
  // level, and 69 + 125 = 194.
  EXPECT_EQ(deep.error().column, 194u) << deep.error().to_string();
}

TEST(ReplyDecoding, AcceptedEnvelopes) {
  auto plain = ipc::decode_reply<ipc::StatusReply>(R"({"ok":true,"data":)" + std::string(status) + "}");
  ASSERT_TRUE(plain) << plain.error().to_string();
  EXPECT_FALSE(plain->id);
  ASSERT_TRUE(plain->data);
  EXPECT_EQ(plain->data->protocol_version, 1u);

  // Keys match by exact case, so `Ok` and `OK` are unknown. Unknown keys may repeat and may nest
  // past the limit that stops known fields, and `error` after them is still read.
  const std::string deep_unknown = R"({"ok":false,"Ok":1,"OK":2,"Ok":3,"x":)" + nested(200) + R"(,"error":"e"})";
  auto skipped = ipc::decode_reply<ipc::StatusReply>(deep_unknown);
  ASSERT_TRUE(skipped) << skipped.error().to_string();
  EXPECT_EQ(skipped->error, "e");

  // The four JSON whitespace characters may stand on both sides of the envelope, and a null
  // `error` reads as absent.
  auto spaced = ipc::decode_reply<ipc::StatusReply>(" \t\r\n{\"ok\":false,\"error\":null}\n\r\t ");
  ASSERT_TRUE(spaced);
  EXPECT_FALSE(spaced->error);

  // The array form goes by position: id, ok, data, error. The inner record may use it too, here
  // without its optional last element.
  auto array = ipc::decode_reply<ipc::StatusReply>(R"(["cli",true,[true,true,1],null])");
  ASSERT_TRUE(array) << array.error().to_string();
  EXPECT_EQ(array->id, "cli");
  EXPECT_TRUE(array->data->unlocked);

  // A surrogate pair joins into one code point: d83d and de00 give U+1F600, four bytes in UTF-8.
  auto escaped = ipc::decode_reply<ipc::StatusReply>(R"({"ok":false,"error":"\u00e9\ud83d\ude00"})");
  ASSERT_TRUE(escaped);
  EXPECT_EQ(escaped->error, "\xC3\xA9\xF0\x9F\x98\x80");

  // Success here means the envelope was readable, not that the request worked; a refusal may carry
  // data beside its error.
  auto failed_with_data =
      ipc::decode_reply<ipc::StatusReply>(R"({"ok":false,"error":"vault_locked","data":)" + std::string(status) + "}");
  ASSERT_TRUE(failed_with_data);
  EXPECT_EQ(failed_with_data->error, "vault_locked");
}

// With no envelope around it, each bracket is one level, so 127 pass and the 128th is refused.
TEST(ReplyDecoding, UntypedValuesCountEveryLevel) {
  EXPECT_TRUE(ipc::parse_json_value(nested(127)));
  auto deep = ipc::parse_json_value(nested(128));
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().kind, ErrorKind::recursion_limit);
  // Untyped values keep the last of two equal keys, whereas a record refuses a repeated known key.
  auto twice = ipc::parse_json_value(R"({"a":1,"a":2})");
  ASSERT_TRUE(twice);
  EXPECT_EQ(*twice->find("a"), base::json::Value(2));
}

}  // namespace reply_decoding_test
