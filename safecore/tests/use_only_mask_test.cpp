// Use-only masking of an item detail and the blotting of secrets out of its
// other texts, on hand-made details.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json/value.hpp"
#include "generated/safecore/l10n/core_localizations.hpp"
#include "safecore/socket_requests/request_context.hpp"
#include "safecore/socket_requests/use_only_mask.hpp"

namespace use_only_mask_test {

namespace socket_requests = safecore::socket_requests;
using base::SecretString;
using base::json::Value;

// Runs with an English request, so the mask is the English one.
class UseOnlyMask : public ::testing::Test {
 protected:
  // Declared before mask_, so the request context is in place for each masking call in a test.
  // mask_ asks for the English text directly and does not depend on it.
  socket_requests::RequestScope scope_{
      {socket_requests::RequestLanguage::english, std::nullopt, false, std::nullopt, std::nullopt}};
  const std::string mask_{safecore::l10n::CoreLocalizations::en().use_only_value_mask()};
};

Value parsed(std::string_view text) { return base::json::parse_value(text).value(); }
std::string written(const Value& value) { return std::string(base::json::write_value(value).view()); }

// hunter22 is the beginning of hunter22-extra. Were the shorter one replaced first, the notes
// would read "a ●●●●●●-extra b ●●●●●● c" and give away the tail of the longer secret.
TEST_F(UseOnlyMask, ALongerSecretIsBlottedBeforeOneItContains) {
  socket_requests::CliItemDetail detail;
  detail.kind = "login";
  detail.password = SecretString("hunter22");
  detail.custom_fields.push_back({"pin", "password", SecretString("hunter22-extra"), true});
  detail.notes = SecretString("a hunter22-extra b hunter22 c");
  socket_requests::mask_use_only_value(detail);
  EXPECT_EQ(detail.notes->view(), "a ●●●●●● b ●●●●●● c");
  EXPECT_EQ(detail.custom_fields[0].value.view(), mask_);
}

// The five-character password is replaced in its own field, yet the same characters stay in the
// notes: blotting has a minimum length that masking a field does not.
TEST_F(UseOnlyMask, AShortSecretIsMaskedInItsFieldButNotBlotted) {
  socket_requests::CliItemDetail detail;
  detail.kind = "login";
  detail.password = SecretString("12345");
  detail.notes = SecretString("code 12345");
  socket_requests::mask_use_only_value(detail);
  EXPECT_EQ(detail.password->view(), mask_);
  EXPECT_EQ(detail.notes->view(), "code 12345");
}

TEST_F(UseOnlyMask, NotesAreMaskedOnlyForSecureNotes) {
  socket_requests::CliItemDetail note;
  note.kind = "secure_note";
  note.notes = SecretString("the whole note");
  socket_requests::mask_use_only_value(note);
  EXPECT_EQ(note.notes->view(), mask_);

  socket_requests::CliItemDetail login;
  login.kind = "login";
  login.notes = SecretString("plain notes");
  socket_requests::mask_use_only_value(login);
  EXPECT_EQ(login.notes->view(), "plain notes");
}

TEST_F(UseOnlyMask, SelectedFieldIsMaskedByItsFlagOrItsExactName) {
  struct Case {
    const char* field;
    bool secret_flag;
    bool masked;
  };
  // token matches by name and TOKEN does not, so this name test is case-sensitive. host is no
  // secret name and is masked only when its flag is set.
  for (const Case c : {Case{"token", false, true}, Case{"TOKEN", false, false}, Case{"host", true, true},
                       Case{"host", false, false}}) {
    socket_requests::CliItemDetail detail;
    detail.kind = "server";
    detail.selected_field = c.field;
    detail.selected_field_value = SecretString("value-1");
    detail.selected_value_secret = c.secret_flag;
    socket_requests::mask_use_only_value(detail);
    EXPECT_EQ(detail.selected_field_value->view() == mask_, c.masked) << c.field;
  }
}

TEST_F(UseOnlyMask, BodyJsonIsMaskedUnderSecretKeysAtAnyDepth) {
  socket_requests::CliItemDetail detail;
  detail.kind = "custom_item";
  // Below a secret key the strings are replaced in objects and arrays alike, so x, y and z each
  // become the mask. The 1234 under pin stays a number, and host keeps its text.
  detail.body = parsed(R"({"login":{"password":"abcdefg"},"pin":1234,"secret":{"a":"x","b":["y","z"]},"host":"h"})");
  socket_requests::mask_use_only_value(detail);
  // The mask is spliced in unescaped, which works as long as it holds no quote, backslash or
  // control character.
  const Value expected = parsed(R"({"login":{"password":")" + mask_ + R"("},"pin":1234,"secret":{"a":")" + mask_ +
                                R"(","b":[")" + mask_ + R"(",")" + mask_ + R"("]},"host":"h"})");
  EXPECT_EQ(written(detail.body), written(expected));
}

TEST_F(UseOnlyMask, ADetailWithoutSecretsIsOnlyMarked) {
  socket_requests::CliItemDetail detail;
  detail.kind = "identity";
  detail.username = SecretString("ada");
  socket_requests::mask_use_only_value(detail);
  EXPECT_TRUE(detail.ai_use_only);
  EXPECT_EQ(detail.username->view(), "ada");
}

// In a URL @ may be written %40 and / may be written %2F, a form that a plain search for p@ss/w0rd
// would miss. Each form collapses to a single blot.
TEST(UseOnlyScrub, PercentEncodedTwinsAreBlottedToo) {
  SecretString text("https://x.example/?a=p%40ss%2Fw0rd&b=p@ss/w0rd");
  const std::vector<SecretString> secrets{SecretString("p@ss/w0rd")};
  socket_requests::scrub_secrets(text, secrets);
  EXPECT_EQ(text.view(), "https://x.example/?a=●●●●●●&b=●●●●●●");
}

TEST(UseOnlyScrub, ProjectVariablesCountBySecretMarkOrFieldNameInAnyCase) {
  const std::vector<socket_requests::VariableRecord> records = {
      {SecretString("plain-value"), std::string("host"), false},
      {SecretString("field-secret"), std::string("PassWord"), false},
      {SecretString("short"), std::nullopt, true},
      {SecretString("marked-secret"), std::string("url"), true},
  };
  // next_secret_value moves this cursor along the records and returns nothing at the end.
  // plain-value has neither the mark nor a secret field name, and short is marked but has only
  // five characters, so both are passed over.
  std::size_t at = 0;
  std::vector<std::string> found;
  while (auto value = socket_requests::next_secret_value(records, at)) found.emplace_back(*value);
  EXPECT_EQ(found, (std::vector<std::string>{"field-secret", "marked-secret"}));
}

}  // namespace use_only_mask_test
