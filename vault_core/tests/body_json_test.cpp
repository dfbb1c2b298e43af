/*
 * Pins down how item bodies are written to and read from JSON. Most tests are tables of inputs:
 * read_body reads a text as one whole body, and run compares either the body written back by
 * text_of or the kind and message of the error. Because accepted input is compared in its written
 * form, a case also shows the defaults filled in and the unknown keys dropped. The positional
 * array form and the in-memory value form are held to the same rules as the text.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "base/json/json.hpp"
#include "sample_bodies.hpp"
#include "vault_core/types/item_body.hpp"

namespace body_json_test {

using namespace vault_core;
namespace json = base::json;
using vault_core::testing::sample_bodies;

// Serializing appends to a buffer, so each call starts with an empty one. The copy into a plain
// string is for comparing and printing.
std::string text_of(const ItemBody& body) {
  base::SecretString out;
  body.serialize(out);
  return std::string(out.view());
}

// Accepts a text only if it holds one body and nothing more. Reading the body stops right behind
// it, so the call to finish is what refuses the "x" in {"type":"login"} x. An error in the body is
// returned before the end is looked at.
std::expected<ItemBody, json::JsonError> read_body(std::string_view text) {
  json::TextSource source(text);
  auto body = ItemBody::deserialize(source);
  if (!body) return body;
  if (auto end = source.finish(); !end) return std::unexpected(end.error());
  return body;
}

// The positional form of a written body: the tag, then the values in field order.
std::string array_form(const std::string& object_text) {
  // The ordered parser is needed because position is the meaning here; one that sorts keys would
  // shuffle the values. {"type":"password","password":"p","notes":null} becomes
  // ["password","p",null]. Only the outer object is flattened, and objects nested in it keep their
  // keys.
  const auto object = nlohmann::ordered_json::parse(object_text);
  auto array = nlohmann::ordered_json::array();
  for (const auto& [key, value] : object.items()) array.push_back(value);
  return array.dump();
}

TEST(BodyJson, EveryKindRoundTripsInTextValueAndArrayForms) {
  const auto samples = sample_bodies();
  // Demands one sample for each kind, so a new kind without a sample fails here.
  ASSERT_EQ(samples.size(), item_kind_count);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const auto& sample = samples[i];
    SCOPED_TRACE(sample.name);
    EXPECT_EQ(item_kind_name(sample.full.kind()), sample.name);
    // The samples stand in the order of the enum, which ties the number of a kind to its place in
    // the list.
    EXPECT_EQ(static_cast<std::size_t>(sample.full.kind()), i);
    for (const ItemBody* body : {&sample.full, &sample.minimal}) {
      const auto text = text_of(*body);
      EXPECT_EQ(read_body(text), *body) << text;
      EXPECT_EQ(ItemBody::from_value(body->to_value()), *body);
      // The array carries no keys, so this passes only if reader and writer agree on the order of
      // the fields.
      EXPECT_EQ(read_body(array_form(text)), *body) << array_form(text);
      // Both forms hold the same keys and values.
      auto parsed = json::parse_value(text);
      ASSERT_TRUE(parsed);
      EXPECT_EQ(*parsed, body->to_value());
    }
    // The minimal body is compared as exact text, which fixes how absent values are written and
    // not merely that they can be read again.
    EXPECT_EQ(text_of(sample.minimal), sample.minimal_text);

    // Keys in field order, "type" first, every key present; valid JSON to an
    // independent parser.
    const auto full_text = text_of(sample.full);
    std::vector<std::string> keys;
    // Parsed with the other JSON library, so a mistake shared by our own reader and writer would
    // still show.
    const auto parsed_full = nlohmann::ordered_json::parse(full_text);
    for (const auto& [key, value] : parsed_full.items()) keys.push_back(key);
    EXPECT_EQ(keys, sample.keys);

    // The value form iterates its keys in ascending byte order.
    const auto value = sample.full.to_value();
    std::vector<std::string> value_keys;
    for (const auto& member : *value.if_object()) value_keys.emplace_back(member.key.view());
    // A sorted copy, as "type" stands first in the text but takes its alphabetical place among the
    // keys of the value form.
    auto sorted = sample.keys;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(value_keys, sorted);
  }
}

TEST(BodyJson, WritesEscapesExactly) {
  const ItemBody note = SecureNoteBody{.content = Text("a\nb\"c\\d\x1f\x01\x7f/\xc3\xa9\b\f\r\t")};
  EXPECT_EQ(text_of(note),
            "{\"type\":\"secure_note\",\"content\":\"a\\nb\\\"c\\\\d\\u001f\\u0001\x7f/\xc3\xa9\\b\\f\\r\\t\"}");
}

TEST(BodyJson, AppendsToTheCallersBuffer) {
  // The buffer starts with an outer object still open. The result has one closing brace only, that
  // of the body, so what was there stays and nothing is added behind it.
  base::SecretString out("{\"body\":");
  ItemBody(PasswordBody{.password = "p"}).serialize(out);
  EXPECT_EQ(out.view(), R"({"body":{"type":"password","password":"p","notes":null})");
}

TEST(BodyJson, ReaderStopsJustBehindTheBody) {
  json::TextSource source(R"( {"type":"custom_item"} , 5)");
  ASSERT_TRUE(ItemBody::deserialize(source));
  // One leading space and the 22 characters of the object make 23. The space and comma behind the
  // body stay unread for whoever reads the surrounding text.
  EXPECT_EQ(source.offset(), 23u);
}

// One input with its expected outcome. A non-empty written means that the input is accepted, which
// works because a written body is never an empty string. The input is only pointed to, so text
// built at run time has to outlive the call to run.
struct ReadCase {
  const char* input;
  // Either the body written back, or an error kind with a part of its message.
  std::string written;
  // The defaults let an accepted case leave these two out; run looks at them only when an error is
  // expected.
  json::ErrorKind error = json::ErrorKind::syntax;
  std::string message = {};
};

ReadCase ok(const char* input, std::string written) { return {input, std::move(written)}; }
// The empty written text is what sends the case into the error branch of run.
ReadCase fails(const char* input, json::ErrorKind kind, std::string message) {
  return {input, "", kind, std::move(message)};
}

// Goes through the table with the input as trace, so a failure names its case. The kind of error
// must match exactly, the message only in part.
void run(const std::vector<ReadCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const auto body = read_body(c.input);
    if (!c.written.empty()) {
      ASSERT_TRUE(body) << body.error().to_string();
      EXPECT_EQ(text_of(*body), c.written);
    } else {
      ASSERT_FALSE(body) << text_of(*body);
      EXPECT_EQ(body.error().kind, c.error) << body.error().to_string();
      // An empty expected message is found in any text, so such a case checks the kind alone.
      EXPECT_NE(body.error().message.find(c.message), std::string::npos) << body.error().message;
    }
  }
}

using K = json::ErrorKind;
// The tags in the order of the kinds. An unknown tag must be answered with this whole list, so
// adding, renaming or moving a kind means changing it here too.
const std::string all_tags =
    "`login`, `password`, `secure_note`, `credit_card`, `identity`, `wifi`, `api_token`, `database`, `server`, "
    "`ssh_key`, `software_license`, `bank_account`, `passport`, `driver_license`, `email_account`, `membership`, "
    "`reward_program`, `custom_item`, `project`";

// The tag decides which fields apply, yet it may come last: {"username":"a","type":"login"} reads
// the same as with the tag in front. Fields met before the tag therefore have to be kept until it
// is known, and a duplicate among them, even one nested inside urls, must still be reported.
TEST(BodyJson, UnionTagRules) {
  // Tags and keys are case-sensitive: "Type" counts as a missing tag and "Login" as an unknown
  // one. Unknown keys such as "x" are skipped whatever they hold. In the array form the tag isn't
  // counted, which is why ["secure_note"] has length 0.
  run({
      ok(R"({"type":"login","username":"a"})",
         R"({"type":"login","username":"a","password":null,"urls":[],"totp":null,"notes":null})"),
      ok(R"({"username":"a","type":"login"})",
         R"({"type":"login","username":"a","password":null,"urls":[],"totp":null,"notes":null})"),
      ok(R"({"notes":"n","type":"password","password":"p"})", R"({"type":"password","password":"p","notes":"n"})"),
      ok(R"(["login"])", R"({"type":"login","username":null,"password":null,"urls":[],"totp":null,"notes":null})"),
      ok(R"( { "type" : "custom_item" , "x" : [1, {"y": null}] } )", R"({"type":"custom_item","notes":null})"),
      fails(R"({"Type":"login"})", K::missing_field, "missing field `type`"),
      fails(R"({})", K::missing_field, "missing field `type`"),
      fails(R"([])", K::missing_field, "missing field `type`"),
      fails(R"({"type":"login","type":"login"})", K::duplicate_field, "duplicate field `type`"),
      fails(R"({"type":"login","username":"a","type":"password"})", K::duplicate_field, "duplicate field `type`"),
      fails(R"({"urls":[{"url":"a","url":"b"}],"type":"login"})", K::duplicate_field, "duplicate field `url`"),
      fails(R"({"username":"a","username":"b","type":"login"})", K::duplicate_field, "duplicate field `username`"),
      fails(R"({"type":"Login"})", K::unknown_variant, all_tags),
      fails(R"({"type":"note"})", K::unknown_variant, all_tags),
      fails(R"({"type":3})", K::invalid_type, "invalid type: a number"),
      fails(R"([0])", K::invalid_type, "invalid type: a number"),
      fails(R"("login")", K::invalid_type, "invalid type: a string"),
      fails(R"(null)", K::invalid_type, "invalid type: null"),
      fails(R"(["secure_note"])", K::invalid_length, "invalid length 0, expected struct SecureNoteBody with 1 element"),
      fails(R"({"type":"login"} x)", K::trailing_characters, "trailing characters"),
      fails(R"({"type":"login")", K::end_of_input, ""),
  });
}

// An address may be an object or an array, and its mode a name or an object with that name as its
// single key, holding null or {}. The address text itself isn't checked, so "not a url" and an
// empty string both pass.
TEST(BodyJson, LoginAddressesAndMatchModes) {
  // The head and tail hold the parts of a login that don't change, so the cases show only the urls
  // array.
  const std::string head = R"({"type":"login","username":null,"password":null,"urls":)";
  const std::string tail = R"(,"totp":null,"notes":null})";
  // Leaving a value out differs from giving null. Without urls the list is empty and without
  // match_mode the mode is base_domain, but null is refused for both. An address array needs at
  // least the url and takes at most two elements, so [] fails with length 0 and three elements
  // with length 3.
  run({
      ok(R"({"type":"login","urls":[{"url":""}]})", head + R"([{"url":"","match_mode":"base_domain"}])" + tail),
      ok(R"({"type":"login","urls":[{"url":"a","match_mode":{"never":{}}},{"url":"b","match_mode":{"host":null}}]})",
         head + R"([{"url":"a","match_mode":"never"},{"url":"b","match_mode":"host"}])" + tail),
      ok(R"({"type":"login","urls":[["a"],["b","exact"]]})",
         head + R"([{"url":"a","match_mode":"base_domain"},{"url":"b","match_mode":"exact"}])" + tail),
      ok(R"({"type":"login","urls":[{"label":"x","url":"not a url"}]})",
         head + R"([{"url":"not a url","match_mode":"base_domain"}])" + tail),
      ok(R"({"type":"login","username":""})",
         R"({"type":"login","username":"","password":null,"urls":[],"totp":null,"notes":null})"),
      fails(R"({"type":"login","urls":null})", K::invalid_type, "invalid type: null"),
      fails(R"({"type":"login","urls":["https://x"]})", K::invalid_type, "struct LoginUrl"),
      fails(R"({"type":"login","urls":[{}]})", K::missing_field, "missing field `url`"),
      fails(R"({"type":"login","urls":[{"url":"a","match_mode":null}]})", K::invalid_type, "invalid type: null"),
      fails(R"({"type":"login","urls":[{"url":"a","match_mode":"Exact"}]})", K::unknown_variant,
            "`base_domain`, `exact`, `host`, `never`"),
      fails(R"({"type":"login","urls":[{"url":"a","match_mode":"base-domain"}]})", K::unknown_variant, "`base_domain`"),
      fails(R"({"type":"login","urls":[{"url":"a","match_mode":2}]})", K::invalid_type, "invalid type: a number"),
      fails(R"({"type":"login","urls":[{"url":"a","match_mode":{"host":null,"exact":null}}]})", K::invalid_value, ""),
      fails(R"({"type":"login","urls":[{"url":"a","match_mode":{"host":1}}]})", K::invalid_type, ""),
      fails(R"({"type":"login","urls":[[]]})", K::invalid_length,
            "invalid length 0, expected struct LoginUrl with 2 elements"),
      fails(R"({"type":"login","urls":[["a","exact","x"]]})", K::invalid_length,
            "invalid length 3, expected struct LoginUrl with 2 elements"),
      fails(R"({"type":"login","urls":[{"url":"a"},"b"]})", K::invalid_type, "struct LoginUrl"),
  });
}

// Three sorts of field are told apart. A required one, such as the password of a password item,
// must be there and not null. A defaulted one, such as hidden or private_key, may be absent but
// not null. An optional one may be either, and is written as null in both cases.
TEST(BodyJson, RequiredDefaultedAndOptionalValues) {
  // An unknown key is dropped silently, so a near miss loses its value: membership reads
  // membership_number while reward_program reads member_number, and each ignores the other's
  // spelling. When several required fields are absent, the error names the first in field order,
  // as software_license does with product before license_key.
  run({
      ok(R"({"type":"password","password":"p","notes":null})", R"({"type":"password","password":"p","notes":null})"),
      fails(R"({"type":"password"})", K::missing_field, "missing field `password`"),
      fails(R"({"type":"password","password":null})", K::invalid_type, "invalid type: null, expected a string"),
      ok(R"({"type":"secure_note","content":"c","notes":"dropped"})", R"({"type":"secure_note","content":"c"})"),
      ok(R"({"type":"wifi","ssid":"s"})",
         R"({"type":"wifi","ssid":"s","password":null,"security":null,"hidden":false,"notes":null})"),
      fails(R"({"type":"wifi","ssid":"s","hidden":null})", K::invalid_type, "invalid type: null, expected a boolean"),
      fails(R"({"type":"wifi","ssid":"s","hidden":"true"})", K::invalid_type, "invalid type: a string"),
      fails(R"({"type":"wifi","SSID":"s"})", K::missing_field, "missing field `ssid`"),
      ok(R"({"type":"ssh_key","passphrase":null})",
         R"({"type":"ssh_key","private_key":"","passphrase":null,"public_key":null,"fingerprint":null,"key_type":null,"notes":null})"),
      fails(R"({"type":"ssh_key","private_key":null})", K::invalid_type, "invalid type: null"),
      fails(R"({"type":"database","db_type":"pg","port":5432})", K::missing_field, "missing field `host`"),
      ok(R"({"type":"api_token","token":"t","scopes":["a","a"]})",
         R"({"type":"api_token","service":null,"token":"t","endpoint":null,"key_id":null,"scopes":["a","a"],"expires_at":null,"notes":null})"),
      fails(R"({"type":"api_token","token":"t","scopes":null})", K::invalid_type,
            "invalid type: null, expected a sequence"),
      fails(R"({"type":"api_token","token":"t","scopes":"read"})", K::invalid_type, "expected a sequence"),
      fails(R"({"type":"api_token","token":"t","scopes":["a",1]})", K::invalid_type, "invalid type: a number"),
      fails(R"({"type":"api_token","token":null})", K::invalid_type, "invalid type: null"),
      fails(R"({"type":"api_token","Token":"t"})", K::missing_field, "missing field `token`"),
      fails(R"({"type":"software_license"})", K::missing_field, "missing field `product`"),
      fails(R"({"type":"software_license","product":"p"})", K::missing_field, "missing field `license_key`"),
      fails(R"({"type":"passport","Number":"n"})", K::missing_field, "missing field `number`"),
      ok(R"({"type":"passport","number":"n","issue_date":"x","expiry_date":"y","country":null})",
         R"({"type":"passport","last_name":null,"first_name":null,"number":"n","country":null,"issued_at":null,"expires_at":null,"date_of_birth":null,"notes":null})"),
      fails(R"({"type":"passport","number":"n","expires_at":20300101})", K::invalid_type, "invalid type: a number"),
      ok(R"({"type":"driver_license","number":"n","holder_name":"h","first_name":"f"})",
         R"({"type":"driver_license","holder_name":"h","number":"n","class":null,"country":null,"issued_at":null,"expires_at":null,"notes":null})"),
      ok(R"({"type":"identity","notes":"dropped","gender":""})",
         R"({"type":"identity","last_name":null,"first_name":null,"gender":"","date_of_birth":null,"nationality":null,"address":null,"phone":null,"email":null})"),
      fails(R"({"type":"bank_account","bank":null})", K::invalid_type, "invalid type: null"),
      fails(R"({"type":"membership","organisation":"o"})", K::missing_field, "missing field `organization`"),
      ok(R"({"type":"membership","organization":"o","member_number":"x"})",
         R"({"type":"membership","organization":"o","membership_number":null,"tier":null,"joined_at":null,"expires_at":null,"notes":null})"),
      ok(R"({"type":"reward_program","program":"p","membership_number":"x"})",
         R"({"type":"reward_program","program":"p","member_number":null,"tier":null,"points":null,"notes":null})"),
  });
}

// Numbers must be written as plain integers within the width of the field. 1.0 and 1e2 are refused
// although their values are whole, and so is a number in quotes.
TEST(BodyJson, IntegerFieldsTakeOnlyIntegersOfTheirWidth) {
  // One number field set on an otherwise sufficient body. The first member holds the tag and the
  // required fields as they stand inside the braces.
  struct Case {
    const char* kind_and_required;
    const char* key;
    const char* value;
    bool accepted;
  };
  // The limits are those of the integer types, not of their meaning: ports and years go up to
  // 65535, points up to 18446744073709551615, and months up to 255, so month 0 and month 13 are
  // both accepted. The values on both sides of a limit are listed, so that a change of width
  // shows.
  const std::vector<Case> cases = {
      {R"("type":"server","host":"h")", "port", "22", true},
      {R"("type":"server","host":"h")", "port", "0", true},
      {R"("type":"server","host":"h")", "port", "65535", true},
      {R"("type":"server","host":"h")", "port", "null", true},
      {R"("type":"server","host":"h")", "port", "65536", false},
      {R"("type":"server","host":"h")", "port", "-1", false},
      {R"("type":"server","host":"h")", "port", "22.5", false},
      {R"("type":"server","host":"h")", "port", "1.0", false},
      {R"("type":"server","host":"h")", "port", "1e2", false},
      {R"("type":"server","host":"h")", "port", R"("22")", false},
      {R"("type":"server","host":"h")", "port", "true", false},
      {R"("type":"email_account","address":"a")", "imap_port", "993", true},
      {R"("type":"email_account","address":"a")", "smtp_port", "65536", false},
      {R"("type":"database","host":"h")", "port", "[5432]", false},
      {R"("type":"credit_card","number":"1")", "expiry_month", "0", true},
      {R"("type":"credit_card","number":"1")", "expiry_month", "13", true},
      {R"("type":"credit_card","number":"1")", "expiry_month", "255", true},
      {R"("type":"credit_card","number":"1")", "expiry_month", "256", false},
      {R"("type":"credit_card","number":"1")", "expiry_month", "-1", false},
      {R"("type":"credit_card","number":"1")", "expiry_month", "12.5", false},
      {R"("type":"credit_card","number":"1")", "expiry_month", R"("12")", false},
      {R"("type":"credit_card","number":"1")", "expiry_year", "65535", true},
      {R"("type":"credit_card","number":"1")", "expiry_year", "65536", false},
      {R"("type":"reward_program","program":"p")", "points", "0", true},
      {R"("type":"reward_program","program":"p")", "points", "18446744073709551615", true},
      {R"("type":"reward_program","program":"p")", "points", "18446744073709551616", false},
      {R"("type":"reward_program","program":"p")", "points", "-1", false},
      {R"("type":"reward_program","program":"p")", "points", "1e2", false},
  };
  for (const auto& c : cases) {
    // The server case with port 22 becomes {"type":"server","host":"h","port":22}.
    const std::string input = std::string("{") + c.kind_and_required + ",\"" + c.key + "\":" + c.value + "}";
    SCOPED_TRACE(input);
    const auto body = read_body(input);
    // Only whether the input is accepted is compared; the kind of error isn't looked at here.
    ASSERT_EQ(body.has_value(), c.accepted);
    if (c.accepted) {
      const std::string written = text_of(*body);
      // Looks for the key and value as written, for example "port":22, so a number that was read
      // but changed on the way would fail. The quote before the key keeps "port" from matching
      // inside "imap_port".
      EXPECT_NE(written.find(std::string("\"") + c.key + "\":" + c.value), std::string::npos) << written;
    }
  }
}

// A short array is filled up with defaults, so ["database",null,"h"] is enough for all eight
// fields. It fails at the first missing field that has no default.
TEST(BodyJson, ArrayFormsReportTheMissingPosition) {
  // For a short array the length in the message is the position, counted from 0 without the tag,
  // of the required value that is missing. ["driver_license"] says 1 although it holds no values:
  // position 0 is the optional holder name and the number stands at 1. For a long array it is the
  // count of values given, as with the 7 for a server that has 6 fields.
  run({
      ok(R"(["ssh_key"])",
         R"({"type":"ssh_key","private_key":"","passphrase":null,"public_key":null,"fingerprint":null,"key_type":null,"notes":null})"),
      ok(R"(["database",null,"h"])",
         R"({"type":"database","db_type":null,"host":"h","port":null,"database":null,"username":null,"password":null,"connection_string":null,"notes":null})"),
      ok(R"(["identity","L"])",
         R"({"type":"identity","last_name":"L","first_name":null,"gender":null,"date_of_birth":null,"nationality":null,"address":null,"phone":null,"email":null})"),
      ok(R"(["passport",null,null,"N"])",
         R"({"type":"passport","last_name":null,"first_name":null,"number":"N","country":null,"issued_at":null,"expires_at":null,"date_of_birth":null,"notes":null})"),
      ok(R"(["driver_license",null,"N"])",
         R"({"type":"driver_license","holder_name":null,"number":"N","class":null,"country":null,"issued_at":null,"expires_at":null,"notes":null})"),
      ok(R"(["credit_card",null,"4111"])",
         R"({"type":"credit_card","cardholder":null,"number":"4111","expiry_month":null,"expiry_year":null,"cvv":null,"brand":null,"issuer":null,"pin":null,"notes":null})"),
      fails(R"(["wifi"])", K::invalid_length, "invalid length 0, expected struct WifiBody with 5 elements"),
      fails(R"(["server"])", K::invalid_length, "invalid length 0, expected struct ServerBody with 6 elements"),
      fails(R"(["database",null])", K::invalid_length,
            "invalid length 1, expected struct DatabaseBody with 8 elements"),
      fails(R"(["server","h",1,null,null,null,null,"x"])", K::invalid_length,
            "invalid length 7, expected struct ServerBody with 6 elements"),
      fails(R"(["identity","1","2","3","4","5","6","7","8",9])", K::invalid_length,
            "invalid length 9, expected struct IdentityBody with 8 elements"),
      fails(R"(["email_account"])", K::invalid_length,
            "invalid length 0, expected struct EmailAccountBody with 7 elements"),
      fails(R"(["api_token","svc"])", K::invalid_length,
            "invalid length 1, expected struct ApiTokenBody with 7 elements"),
      fails(R"(["software_license","p",null,null,null])", K::invalid_length,
            "invalid length 4, expected struct SoftwareLicenseBody with 9 elements"),
      fails(R"(["passport",null,null])", K::invalid_length,
            "invalid length 2, expected struct PassportBody with 8 elements"),
      fails(R"(["driver_license"])", K::invalid_length,
            "invalid length 1, expected struct DriverLicenseBody with 7 elements"),
      fails(R"(["driver_license","name"])", K::invalid_length, "invalid length 1, expected struct DriverLicenseBody"),
      fails(R"(["credit_card",null])", K::invalid_length,
            "invalid length 1, expected struct CreditCardBody with 9 elements"),
      fails(R"(["bank_account"])", K::invalid_length,
            "invalid length 0, expected struct BankAccountBody with 10 elements"),
      fails(R"(["membership"])", K::invalid_length, "invalid length 0, expected struct MembershipBody with 6 elements"),
      fails(R"(["reward_program"])", K::invalid_length,
            "invalid length 0, expected struct RewardProgramBody with 5 elements"),
      fails(R"(["custom_item",null,null])", K::invalid_length,
            "invalid length 2, expected struct CustomItemBody with 1 element"),
  });
}

TEST(BodyJson, ProjectRecordsAndVariableSources) {
  // The text around a single variable value as it is written back. Secret, description, stage and
  // the empty lists appear here although the inputs leave them out, so each accepted source also
  // checks those defaults.
  const std::string value_head =
      R"({"type":"project","repo":null,"environments":[],"variables":[{"key":"K","secret":false,"description":null,"values":[{"stage":null,"value":)";
  const std::string value_tail = R"(}]}],"notes":null})";
  // Puts a source into the smallest project that can hold it, one variable with one value.
  auto with_source = [](const std::string& source) {
    return R"({"type":"project","variables":[{"key":"K","values":[{"value":)" + source + "}]}]}";
  };
  // The written form of an id is lowercase with hyphens, whichever spelling was read.
  const std::string ref = R"({"kind":"ref","item_id":"0190b5d2-7f00-7000-8000-00000000000a","field":"password"})";
  // The kind may follow the other fields, as the tag of a body may.
  const auto s1 = with_source(R"({"value":"x","kind":"literal"})");
  // Differs from the next case only by the space inside the id, which makes it invalid.
  const auto s2 = with_source(R"({"kind":1,"item_id":"0190B5D27F00700080000000000000 0A","field":"password"})");
  // A kind may be given by its position, with literal at 0 and ref at 1. It is written back by
  // name, and the 32 uppercase digits of the id come back in the usual form.
  const auto s3 = with_source(R"({"kind":1,"item_id":"0190B5D27F007000800000000000000A","field":"password"})");
  // The form in braces is read as well.
  const auto s4 = with_source(R"({"kind":"ref","field":"f","item_id":"{0190B5D2-7F00-7000-8000-00000000000A}"})");
  const auto s5 = with_source(R"({"kind":"literal","value":""})");
  const auto s6 = with_source(R"(["literal","x"])");
  // There are two kinds, so 2 is past the end. This is an invalid value, while an unknown name in
  // the next case is an unknown variant.
  const auto s7 = with_source(R"({"kind":2,"value":"x"})");
  const auto s8 = with_source(R"({"kind":"Literal","value":"x"})");
  const auto s9 = with_source(R"({"value":"x"})");
  const auto s10 = with_source(R"({"kind":"literal"})");
  const auto s11 = with_source(R"({"kind":"ref","item_id":"0190b5d2-7f00-7000-8000-00000000000a"})");
  const auto s12 = with_source(R"({"kind":"literal","kind":"literal","value":"x"})");
  // In array form a missing field is reported by its position, here 1, and not by its name as in
  // the object form above.
  const auto s13 = with_source(R"(["ref","0190b5d2-7f00-7000-8000-00000000000a"])");
  const auto s14 = with_source(R"({"kind":"literal","value":"x","value":"y"})");
  // A position must be an integer; 0.0 doesn't count as 0.
  const auto s15 = with_source(R"({"kind":0.0,"value":"x"})");
  // The cases hold pointers into the strings s1 to s15, which is why those are named variables
  // that last until the test ends. An environment needs its stage and a link its item_id, while
  // label, base_url and protected have defaults. With both a bad id and a null label, the id is
  // reported, since it comes first.
  run({
      ok(R"({"type":"project"})", R"({"type":"project","repo":null,"environments":[],"variables":[],"notes":null})"),
      ok(s1.c_str(), value_head + R"({"kind":"literal","value":"x"})" + value_tail),
      fails(s2.c_str(), K::invalid_value, "expected a UUID"),
      ok(s3.c_str(), value_head + ref + value_tail),
      ok(s4.c_str(),
         value_head + R"({"kind":"ref","item_id":"0190b5d2-7f00-7000-8000-00000000000a","field":"f"})" + value_tail),
      ok(s5.c_str(), value_head + R"({"kind":"literal","value":""})" + value_tail),
      ok(s6.c_str(), value_head + R"({"kind":"literal","value":"x"})" + value_tail),
      fails(s7.c_str(), K::invalid_value, ""),
      fails(s8.c_str(), K::unknown_variant, "`literal`, `ref`"),
      fails(s9.c_str(), K::missing_field, "missing field `kind`"),
      fails(s10.c_str(), K::missing_field, "missing field `value`"),
      fails(s11.c_str(), K::missing_field, "missing field `field`"),
      fails(s12.c_str(), K::duplicate_field, "duplicate field `kind`"),
      fails(s13.c_str(), K::invalid_length, "invalid length 1, expected struct RefSource with 2 elements"),
      fails(s14.c_str(), K::duplicate_field, "duplicate field `value`"),
      fails(s15.c_str(), K::invalid_type, ""),
      ok(R"({"type":"project","environments":[{"stage":"s","links":[{"item_id":"0190b5d27f00700080000000000000aa"}]}]})",
         R"({"type":"project","repo":null,"environments":[{"stage":"s","base_url":null,"links":[{"item_id":"0190b5d2-7f00-7000-8000-0000000000aa","label":""}],"protected":false}],"variables":[],"notes":null})"),
      fails(R"({"type":"project","environments":[{"base_url":"x"}]})", K::missing_field, "missing field `stage`"),
      fails(R"({"type":"project","environments":[{"stage":"s","links":[{"label":"l"}]}]})", K::missing_field,
            "missing field `item_id`"),
      fails(R"({"type":"project","environments":[{"stage":"s","links":[{"item_id":"x","label":null}]}]})",
            K::invalid_value, "expected a UUID"),
      fails(R"({"type":"project","variables":[{"secret":true}]})", K::missing_field, "missing field `key`"),
      fails(R"({"type":"project","variables":[{"key":"k","values":[{"stage":"s"}]}]})", K::missing_field,
            "missing field `value`"),
      fails(R"({"type":"project","environments":null})", K::invalid_type, "invalid type: null"),
  });
}

// The same rules apply when a body is read from a parsed value instead of text. Two things differ:
// repeated keys are already merged by then, and errors carry no position.
TEST(BodyJson, ValueFormReadsByTheSameRules) {
  auto value = [](const char* text) { return *json::parse_value(text); };
  EXPECT_EQ(ItemBody::from_value(value(R"({"password":"p","type":"password"})")),
            ItemBody(PasswordBody{.password = "p"}));
  // The values are ssid, password, security and hidden in field order. The notes behind them are
  // left out and stay unset.
  EXPECT_EQ(ItemBody::from_value(value(R"(["wifi","s",null,null,true])")),
            ItemBody(WifiBody{.ssid = "s", .hidden = true}));
  // Text turned into a value keeps the last of two equal keys.
  EXPECT_EQ(ItemBody::from_value(value(R"({"type":"login","type":"secure_note","content":"c"})")),
            ItemBody(SecureNoteBody{.content = "c"}));
  // Only the kind of error is compared, since the messages are covered by the tests on text.
  struct Case {
    const char* text;
    json::ErrorKind kind;
  };
  for (const auto& c : std::vector<Case>{{R"({"content":"c"})", K::missing_field},
                                         {R"({"type":"Login"})", K::unknown_variant},
                                         {R"("login")", K::invalid_type},
                                         {R"([])", K::missing_field},
                                         {R"(["secure_note"])", K::invalid_length},
                                         {R"({"type":"server","host":"h","port":65536})", K::invalid_value}}) {
    SCOPED_TRACE(c.text);
    const auto body = ItemBody::from_value(value(c.text));
    ASSERT_FALSE(body);
    EXPECT_EQ(body.error().kind, c.kind);
    EXPECT_EQ(body.error().line, 0u);  // a value has no position
  }
}

// A kind is read from its name or from an object with the name as its only key. The value there
// must be null: {"wifi":{}} is refused, although a match mode accepts {} in the same place.
TEST(ItemKindJson, ReadsTheNameOrAOneEntryObject) {
  EXPECT_EQ(json::read<ItemKind>(R"("wifi")"), ItemKind::Wifi);
  EXPECT_EQ(json::read<ItemKind>(R"( { "wifi" : null } )"), ItemKind::Wifi);
  for (const char* bad :
       {R"("Wifi")", R"({"wifi":{}})", "5", R"({"wifi":null,"login":null})", R"({"wifi":1})", "null"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(json::read<ItemKind>(bad));
  }
  // "note" is not a kind, since the tag is secure_note. The message has to list the valid names,
  // as it does for the tag of a body.
  const auto unknown = json::read<ItemKind>(R"("note")");
  ASSERT_FALSE(unknown);
  EXPECT_NE(unknown.error().message.find(all_tags), std::string::npos);
  // The name alone is the form that gets written, whichever form was read.
  EXPECT_EQ(json::to_text(ItemKind::RewardProgram).view(), R"("reward_program")");
}

// Positions count from 0 in the order of the tag list, so the 19 tags end with project at 18. The
// comparison is exact, and "Server" with a capital is unknown.
TEST(ItemBodyTag, PositionOfTheExactTag) {
  EXPECT_EQ(ItemBody::variant_from_tag("login"), 0u);
  EXPECT_EQ(ItemBody::variant_from_tag("server"), 8u);
  EXPECT_EQ(ItemBody::variant_from_tag("project"), 18u);
  const auto unknown = ItemBody::variant_from_tag("Server");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().kind, K::unknown_variant);
  EXPECT_NE(unknown.error().message.find(all_tags), std::string::npos);
}

}  // namespace body_json_test
