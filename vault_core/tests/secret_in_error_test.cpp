// A secret that lands in the wrong place of a record (a password in a number
// slot, a token as a tag) must never reach the error text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json/json.hpp"
#include "vault_core/payloads/item_payload.hpp"

namespace secret_in_error_test {

using namespace vault_core;
namespace json = base::json;

// Two rules hold for this value. It contains no '@', or put would never finish, and no quote or
// backslash, so a pattern that places it inside a JSON string keeps the syntax it was written
// with.
constexpr std::string_view secret = "Hunter2-Secret-Zq";

// Replaces every '@', searching from the start again after each replacement. {"type":"@"} becomes
// {"type":"Hunter2-Secret-Zq"}, and a pattern with two marks gets the secret twice.
std::string put(std::string pattern) {
  for (auto at = pattern.find('@'); at != std::string::npos; at = pattern.find('@')) pattern.replace(at, 1, secret);
  return pattern;
}

// Looks for the two ends of the secret separately, so a shortened quote is caught too:
// "Hunter2-Se" fails the first check although the full secret is not in the text.
void expect_clean(const json::JsonError& error) {
  const auto text = error.to_string();
  EXPECT_EQ(text.find("Hunter2"), std::string::npos) << text;
  EXPECT_EQ(text.find("Secret-Zq"), std::string::npos) << text;
}

// Each text is read twice, straight from the source and through a parsed value, because either
// path can fail with an error of its own. A body may succeed as a value; a payload must be refused
// both ways.
TEST(SecretInError, NeverQuotedInAnyWrongPosition) {
  // '@' stands for the secret.
  const std::vector<std::string> bodies = {
      R"({"type":"@"})",
      R"({"type":"login","password":@})",
      R"({"type":"server","host":"h","port":"@"})",
      R"({"type":"server","host":"h","port":@})",
      R"({"type":"wifi","ssid":"s","hidden":"@"})",
      R"(["wifi","s",null,null,"@"])",
      R"(["server","h","@"])",
      R"(["password","p",null,"@"])",
      R"(["@"])",
      R"("@")",
      R"({"type":"login","urls":[{"url":"a","match_mode":"@"}]})",
      R"({"type":"login","urls":[{"url":"a","match_mode":{"@":null}}]})",
      R"({"type":"login","urls":["@"]})",
      R"({"type":"login","urls":[["a","@"]]})",
      R"({"type":"login","urls":[["a","exact","@"]]})",
      R"({"type":"login","username":"a","@":1,"username":"b"})",
      R"({"type":"project","variables":[{"key":"k","values":[{"value":{"kind":"@","value":"x"}}]}]})",
      R"({"type":"project","variables":[{"key":"k","values":[{"value":{"kind":"ref","item_id":"@","field":"f"}}]}]})",
      R"({"type":"project","environments":[{"stage":"s","links":[{"item_id":"@"}]}]})",
      R"({"type":"credit_card","number":"4111","expiry_month":"@"})",
      R"({"type":"reward_program","program":"p","points":"@"})",
      R"({"type":"api_token","token":"t","scopes":"@"})",
      R"({"type":"secure_note","content":"@"} "@")",
      R"({"type":"secure_note","content":"@\q"})",
      R"({"type":"secure_note","content":"@)",
      R"({"type":"secure_note","content":"@",})",
      R"({"type":"secure_note","content":"@"   @})",
  };
  for (const auto& pattern : bodies) {
    const auto text = put(pattern);
    // Ties a failure to its pattern, still with the '@' in it, until the end of this pass of the
    // loop.
    SCOPED_TRACE(pattern);
    json::TextSource source(text);
    auto body = ItemBody::deserialize(source);
    if (body) {
      // A body that reads well is not yet a pass: in {"type":"secure_note","content":"@"} "@" the
      // object is complete, and the second string only comes up when finish looks for the end of
      // the text. A pattern refused by neither step ends the test here.
      const auto end = source.finish();
      ASSERT_FALSE(end);
      expect_clean(end.error());
    } else {
      expect_clean(body.error());
    }
    // The value form keeps the last of two equal keys, so a few of these read there.
    if (auto value = json::parse_value(text)) {
      // Success is accepted on this path; only a refusal has a text to check.
      if (const auto from_value = ItemBody::from_value(*value); !from_value) expect_clean(from_value.error());
    } else {
      // The parser's own error matters as well: an unquoted @ puts the bare secret where a JSON
      // value belongs.
      expect_clean(value.error());
    }
  }

  const std::vector<std::string> payloads = {
      R"({"title":"@"} x)",
      R"({"title":@,"body":{"type":"custom_item"}})",
      R"({"title":"t","body":{"type":"custom_item"},"password_changed_at":"@"})",
      R"({"title":"t","body":{"type":"custom_item"},"tags":["a","@",3]})",
      R"(["t",null,false,false,false,false,[],{},{"type":"custom_item"},[],null,[],0,"@"])",
      R"(["@",null,false,"@"])",
      R"({"title":"t","body":{"type":"custom_item"},"custom_fields":[{"id":"@","label":"l","field_type":"text","value":"v"}]})",
      R"({"title":"t","body":{"type":"custom_item"},"custom_fields":[{"id":"0190b5d2-7f00-7000-8000-000000000001","label":"l","field_type":"@","value":"v"}]})",
      R"({"title":"t","body":{"type":"custom_item"},"custom_fields":[["0190b5d2-7f00-7000-8000-000000000001","l","text","v","@"]]})",
      R"({"title":"t","body":{"type":"custom_item"},"attachments":[{"id":"0190b5d2-7f00-7000-8000-000000000001","filename":"f","mime_type":"m","size_bytes":"@","created_at":0}]})",
      R"({"title":"t","body":{"type":"custom_item"},"reminder":{"kind":"@"}})",
      R"({"title":"t","body":{"type":"custom_item"},"reminder":{"kind":"recurring","anchor":{"unit":"@"}}})",
      R"({"title":"t","body":{"type":"custom_item"},"reminder":{"kind":"expiry","note":["@"]}})",
      R"({"title":"t","body":{"type":"custom_item"},"security_flags":{"local_only":"@"}})",
  };
  for (const auto& pattern : payloads) {
    const auto text = put(pattern);
    SCOPED_TRACE(pattern);
    // Takes the whole text in one call, with no separate finish, so this call itself has to refuse
    // the stray x after the first pattern's object.
    const auto payload = ItemPayload::deserialize(text);
    ASSERT_FALSE(payload);
    expect_clean(payload.error());
    if (auto value = json::parse_value(text)) {
      // Reached only by texts that parse as JSON, so the refusal must come from the payload's
      // rules, as with the number 3 among the tags.
      const auto from_value = ItemPayload::from_json_value(*value);
      ASSERT_FALSE(from_value);
      expect_clean(from_value.error());
    }
  }
  // The same check for a kind read alone, with no record around it.
  const auto kind = json::read<ItemKind>(put(R"("@")"));
  ASSERT_FALSE(kind);
  expect_clean(kind.error());
  // The tag is passed as plain text, without JSON quotes, so the secret goes in directly.
  const auto tag = ItemBody::variant_from_tag(secret);
  ASSERT_FALSE(tag);
  expect_clean(tag.error());
}

}  // namespace secret_in_error_test
