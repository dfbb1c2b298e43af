/*
 * Checks finding one field of a vault item by a name the user typed, first within an item body
 * alone, then across the title, the body and the custom fields. Both tests walk a table of cases,
 * each with a name to look up and the expected result, where an empty optional means nothing may
 * be found. The second test also runs two entry points on the same input, one giving the source
 * with the text and one giving the text alone, and requires them to agree. Everything is built in
 * memory, so the cases share no state and their order does not matter.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "sample_bodies.hpp"
#include "vault_core/resolve/lookup_field.hpp"

namespace field_lookup_test {

using namespace vault_core;
using resolve::FieldSource;
using resolve::FromBodyField;
using resolve::FromCustomField;
using resolve::FromTitle;

// One row of the body table; `what` only labels a failure, and `expected` left as nullopt says the
// lookup must come back empty.
struct FieldCase {
  const char* what;
  ItemBody body;
  const char* name;
  std::optional<std::pair<std::string, std::string>> expected;  // matched key and text
};

TEST(BodyFieldValue, ByKeyCaseOrSynonym) {
  // Two addresses, so that a lookup returning the wrong one shows up, and no totp, so that a known
  // but unset key can be tested.
  const LoginBody login{.username = "alice", .password = "pw", .urls = {{"https://a.example"}, {"https://b"}}};
  // Rows pair a hit with its near miss: port 22 reads as "22" while an unset port gives nothing,
  // and false still counts as a value for "HIDDEN" while empty text does not. The points row holds
  // the largest unsigned 64-bit number, which a conversion through a signed type would garble.
  const std::vector<FieldCase> cases = {
      {"url in capitals reads the first address", login, "URL", std::pair{"urls", "https://a.example"}},
      {"urls itself", login, "Urls", std::pair{"urls", "https://a.example"}},
      {"type is never a field", login, "type", std::nullopt},
      {"TYPE neither", login, "TYPE", std::nullopt},
      {"synonym user", login, "user", std::pair{"username", "alice"}},
      {"synonym pwd", login, "pwd", std::pair{"password", "pw"}},
      {"Chinese synonym", login, "密码", std::pair{"password", "pw"}},
      {"url synonyms find nothing", login, "link", std::nullopt},
      {"absent text", login, "totp", std::nullopt},
      {"no addresses", LoginBody{.username = "a"}, "url", std::nullopt},
      {"empty first address", LoginBody{.urls = {{""}, {"https://b"}}}, "url", std::nullopt},
      {"a padded key is no key, but the synonym lookup trims", login, " username ", std::pair{"username", "alice"}},
      {"padding inside stays", login, "user name", std::pair{"username", "alice"}},
      {"port as digits", ServerBody{.host = "h", .port = 22}, "port", std::pair{"port", "22"}},
      {"absent port", ServerBody{.host = "h"}, "port", std::nullopt},
      {"synonym server reaches host", ServerBody{.host = "10.0.0.1"}, "Server", std::pair{"host", "10.0.0.1"}},
      {"empty required text", ServerBody{.host = ""}, "host", std::nullopt},
      {"hidden in capitals", WifiBody{.ssid = "s"}, "HIDDEN", std::pair{"hidden", "false"}},
      {"first scope", ApiTokenBody{.token = "t", .scopes = {"read", "write"}}, "scopes", std::pair{"scopes", "read"}},
      {"no scopes", ApiTokenBody{.token = "t"}, "scopes", std::nullopt},
      {"secret reaches token", ApiTokenBody{.token = "tok"}, "secret", std::pair{"token", "tok"}},
      {"dsn reaches connection string", DatabaseBody{.host = "h", .connection_string = "pg://x"}, "DSN",
       std::pair{"connection_string", "pg://x"}},
      {"card month", CreditCardBody{.number = "1", .expiry_month = 12}, "expiry_month",
       std::pair{"expiry_month", "12"}},
      {"points at the top of the range", RewardProgramBody{.program = "p", .points = 18446744073709551615u}, "points",
       std::pair{"points", "18446744073709551615"}},
      {"licence class", DriverLicenseBody{.number = "n", .license_class = "B"}, "Class", std::pair{"class", "B"}},
      {"project lists of records give nothing", ProjectBody{.environments = {{.stage = "prod"}}}, "environments",
       std::nullopt},
      {"unknown name", login, "colour", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto got = c.body.field_value(c.name);
    if (!c.expected) {
      // The key is read only when the expectation fails, so an empty result is not dereferenced
      // here.
      EXPECT_FALSE(got) << got->key;
      continue;
    }
    // Fatal, because the lines below dereference the result; a miss therefore ends the whole test
    // and later rows do not run.
    ASSERT_TRUE(got);
    // The key is the body's own, not the name asked for: "pwd" must report "password", and "URL"
    // must report "urls".
    EXPECT_EQ(got->key, c.expected->first);
    EXPECT_EQ(got->text.view(), c.expected->second);
  }
}

// Sets just the three parts the lookup searches; the rest of the payload keeps its defaults.
ItemPayload payload_with(Text title, ItemBody body, List<CustomField> fields) {
  ItemPayload p;
  p.title = std::move(title);
  p.body = std::move(body);
  p.custom_fields = std::move(fields);
  return p;
}

// The type matters beyond storage, since a hit in a custom field reports it as part of its source.
CustomField custom(const char* label, const char* value, CustomFieldType type = CustomFieldType::Text) {
  return CustomField{.label = label, .field_type = type, .value = value};
}

// Pins what an empty value does at each stage, which differs: an empty title or an empty first
// matching label ends the search, while an empty body field lets it go on. So "pin" finds nothing
// although a later "PIN" holds "1234".
TEST(LookupField, TitleThenBodyThenCustomFields) {
  struct Case {
    const char* what;
    ItemPayload payload;
    const char* name;
    std::optional<resolve::FoundField> expected;
  };
  const std::vector<Case> cases = {
      {"title in any case", payload_with(Text("Bank"), LoginBody{}, {}), "TiTlE",
       resolve::FoundField{FromTitle{}, "Bank"}},
      {"empty title stops the search", payload_with(Text(""), LoginBody{}, {custom("title", "from field")}), "title",
       std::nullopt},
      {"body field over custom field",
       payload_with(Text("t"), LoginBody{.username = "body"}, {custom("username", "custom")}), "username",
       resolve::FoundField{FromBodyField{"username"}, "body"}},
      {"empty body field falls through to the custom field",
       payload_with(Text("t"), LoginBody{.username = ""}, {custom("Username", "custom", CustomFieldType::Email)}),
       "username", resolve::FoundField{FromCustomField{CustomFieldType::Email}, "custom"}},
      {"custom label ignoring case",
       payload_with(Text("t"), SecureNoteBody{.content = "c"},
                    {custom("Recovery Code", "r1", CustomFieldType::Concealed)}),
       "recovery code", resolve::FoundField{FromCustomField{CustomFieldType::Concealed}, "r1"}},
      {"first matching label decides even when empty",
       payload_with(Text("t"), CustomItemBody{}, {custom("pin", ""), custom("PIN", "1234")}), "pin", std::nullopt},
      {"url of a login", payload_with(Text("t"), LoginBody{.urls = {{"https://x"}}}, {}), "url",
       resolve::FoundField{FromBodyField{"urls"}, "https://x"}},
      {"nothing", payload_with(Text("t"), CustomItemBody{}, {custom("a", "b")}), "c", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Compares the optionals whole, so the right text from the wrong source fails too, and two
    // empty ones count as equal.
    EXPECT_EQ(resolve::lookup_field(c.payload, c.name), c.expected);
    const auto text = resolve::field_value_by_name(c.payload, c.name);
    EXPECT_EQ(text.has_value(), c.expected.has_value());
    // The check above does not stop the test on a mismatch, so both sides are tested before either
    // is dereferenced.
    if (text && c.expected) {
      EXPECT_EQ(*text, c.expected->text);
    }
  }
}

}  // namespace field_lookup_test
