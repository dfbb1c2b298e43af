/*
 * Tables of item bodies are run through three member functions of ItemBody: the short subtitle,
 * the password value and the texts offered to search. A loop in each table test feeds one row at a
 * time, converts the result to standard strings and compares it with the text written in the row,
 * so a new case needs only a new row. Absent and empty results are kept apart throughout. The last
 * test covers the kind of a body and the mapping between kinds and their names.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "vault_core/types/item_body.hpp"

namespace body_logic_test {

using namespace vault_core;

// Turns the library's optional text into a standard one, so that EXPECT_EQ can compare and print
// it. An absent text becomes nullopt while a present but empty one becomes "", and a row expecting
// nullopt therefore fails on an empty subtitle.
std::optional<std::string> as_std(const OptionalText& t) {
  if (!t) return std::nullopt;
  return std::string(t->view());
}

// In a row, nullopt as the expected value means that the body yields no subtitle at all, not an
// empty one.
struct SubtitleCase {
  const char* name;
  ItemBody body;
  std::optional<std::string> expected;
};

// Subtitles come from fields that may be displayed. Where a kind has a second choice, a blank
// first field gives way to it: a database with host "" and username " root " shows "root". Kinds
// such as passport or membership expect nullopt even with a field filled in.
TEST(BodySubtitle, PerKind) {
  // A card shows four bullets and its last four digits, so "4111 1111-1111 1234" ends in "1234"
  // with the separators ignored. Fewer than four digits give nothing: "12a3" holds three. Only
  // ASCII digits count, which is why five Arabic-Indic ones also give nothing.
  const std::string bullets = "\u2022\u2022\u2022\u2022";
  const std::vector<SubtitleCase> cases = {
      {"login username trimmed", LoginBody{.username = "  alice \u3000", .urls = {{"https://example.com/x"}}}, "alice"},
      {"login blank username takes host",
       LoginBody{.username = " \t", .urls = {{" https://Bob:pw@Mail.Example.COM:8443/path?q=1#f "}}},
       "Bob@Mail.Example.COM:8443"},
      {"login user name in url stays", LoginBody{.urls = {{"ftp://bob@Host:21/"}}}, "bob@Host:21"},
      {"login url password never shown", LoginBody{.urls = {{"https://:hunter2@host"}}}, "@host"},
      {"login url without scheme", LoginBody{.urls = {{"example.org/login?next=1"}}}, "example.org"},
      {"login query before path", LoginBody{.urls = {{"https://a.example?x=/y"}}}, "a.example"},
      {"login only first url counts", LoginBody{.urls = {{"   "}, {"https://second.example"}}}, std::nullopt},
      {"login nothing", LoginBody{}, std::nullopt},
      {"password", PasswordBody{.password = "pw"}, std::nullopt},
      {"secure note", SecureNoteBody{.content = "text"}, std::nullopt},
      {"card grouped number", CreditCardBody{.number = "4111 1111-1111 1234"}, bullets + "1234"},
      {"card four digits", CreditCardBody{.number = "1234"}, bullets + "1234"},
      {"card three digits", CreditCardBody{.number = "12a3"}, std::nullopt},
      {"card arabic-indic digits", CreditCardBody{.number = "\u0661\u0662\u0663\u0664\u0665"}, std::nullopt},
      {"identity", IdentityBody{.last_name = "Doe"}, std::nullopt},
      {"wifi ssid", WifiBody{.ssid = " home "}, "home"},
      {"wifi blank ssid", WifiBody{.ssid = "  "}, std::nullopt},
      {"api token service", ApiTokenBody{.service = " GitHub ", .token = "t", .key_id = "kid"}, "GitHub"},
      {"api token key id", ApiTokenBody{.service = " ", .token = "t", .key_id = "AKIA1"}, "AKIA1"},
      {"api token nothing", ApiTokenBody{.token = "t"}, std::nullopt},
      {"database host", DatabaseBody{.host = "db.local", .username = "root"}, "db.local"},
      {"database username", DatabaseBody{.host = "", .username = " root "}, "root"},
      {"server host", ServerBody{.host = "10.0.0.1", .username = "admin"}, "10.0.0.1"},
      {"server username", ServerBody{.host = " ", .username = "admin"}, "admin"},
      {"ssh fingerprint", SshKeyBody{.fingerprint = "SHA256:abc"}, "SHA256:abc"},
      {"ssh none", SshKeyBody{}, std::nullopt},
      {"software license", SoftwareLicenseBody{.product = "P", .license_key = "K"}, std::nullopt},
      {"bank account", BankAccountBody{.bank = "B"}, std::nullopt},
      {"passport", PassportBody{.number = "N"}, std::nullopt},
      {"driver license", DriverLicenseBody{.number = "N"}, std::nullopt},
      {"email account", EmailAccountBody{.address = "me@example.com "}, "me@example.com"},
      {"membership", MembershipBody{.organization = "O"}, std::nullopt},
      {"reward program", RewardProgramBody{.program = "P"}, std::nullopt},
      {"custom item", CustomItemBody{.notes = "n"}, std::nullopt},
      {"project", ProjectBody{.repo = "r"}, std::nullopt},
  };
  for (const auto& c : cases) {
    // Without the trace, a failure inside the loop would not say which row it belongs to.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(as_std(c.body.subtitle()), c.expected);
  }
}

// An expected "" is a password that is present but empty, and nullopt is no password.
struct PasswordCase {
  const char* name;
  ItemBody body;
  std::optional<std::string> expected;
};

// Values must come back exactly as stored, so " pw " keeps the spaces that a subtitle would lose.
// Secrets of another sort do not count: a card's PIN and an SSH passphrase both give nullopt, and
// a bank account answers with its online password "o" rather than its PIN "1".
TEST(BodyPasswordValue, PerKind) {
  const std::vector<PasswordCase> cases = {
      {"login absent", LoginBody{}, std::nullopt},
      {"login kept untrimmed", LoginBody{.password = " pw "}, " pw "},
      {"password empty is present", PasswordBody{.password = ""}, ""},
      {"wifi", WifiBody{.ssid = "s", .password = "w"}, "w"},
      {"database", DatabaseBody{.host = "h", .password = "d"}, "d"},
      {"server", ServerBody{.host = "h", .password = "s"}, "s"},
      {"bank online password", BankAccountBody{.bank = "b", .pin = "1", .online_password = "o"}, "o"},
      {"email", EmailAccountBody{.address = "a", .password = "e"}, "e"},
      {"card pin is no password", CreditCardBody{.number = "1", .pin = "1234"}, std::nullopt},
      {"ssh passphrase is no password", SshKeyBody{.passphrase = "p"}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = c.body.password_value();
    // Both outcomes are brought to one optional string type, so the comparison is by content and
    // still tells absent from empty.
    EXPECT_EQ(got ? std::optional<std::string>(std::string(*got)) : std::nullopt, c.expected);
  }
}

// The expected texts are compared as a whole vector, so order, repeats and empty entries all
// matter.
struct SearchCase {
  const char* name;
  ItemBody body;
  std::vector<std::string> expected;
};

// Collects what a body adds to a list that already holds one entry, and returns only the
// additions.
std::vector<std::string> search_of(const ItemBody& body) {
  TextList texts;
  texts.push_back("already there");  // appends, never replaces
  body.search_texts(texts);
  std::vector<std::string> out;
  // Starts at 1 to leave out the seeded entry, which is checked separately below.
  for (std::size_t i = 1; i < texts.size(); ++i) out.emplace_back(texts[i].view());
  // Fails if the body overwrote the seed or put its own texts before it. EXPECT is needed here
  // because ASSERT macros cannot be used in a function that returns a value.
  EXPECT_EQ(texts.front().view(), "already there");
  return out;
}

// Passwords, tokens, private keys, PINs and card numbers are filled in on purpose and missing from
// the expected lists, so a leak into search shows up as an extra entry. Dates and ports are left
// out in the same way.
TEST(BodySearchTexts, PerKindWithoutSecrets) {
  // The project row covers nested data. The variable TOKEN is marked secret, so its key is
  // searchable but "s3cret" is not. HOST gives its key, its description and its literal values
  // "h1" and "", while the "host" named by the reference does not appear. The empty notes add
  // nothing after "TOKEN".
  ProjectBody project{
      .repo = "git@example.com:p.git",
      .environments = {{.stage = "prod", .base_url = "https://p", .links = {{{}, "db"}, {{}, ""}}},
                       {.stage = "", .base_url = ""}},
      .variables = {{.key = "HOST",
                     .description = "where",
                     .values = {{"prod", LiteralSource{"h1"}},
                                {std::nullopt, RefSource{{}, "host"}},
                                {std::nullopt, LiteralSource{""}}}},
                    {.key = "TOKEN", .secret = true, .values = {{std::nullopt, LiteralSource{"s3cret"}}}}},
      .notes = "",
  };
  // Empty text is treated by field: an empty login username or notes is skipped, whereas an empty
  // secure note content, Wi-Fi name or URL stays as "". Repeats stay too, so scopes "a", "a", ""
  // give three entries. The order is fixed by the body and not by the initialiser: a login lists
  // its notes before its URLs.
  const std::vector<SearchCase> cases = {
      {"login",
       LoginBody{.username = "u", .password = "pw", .urls = {{"a"}, {""}}, .totp = "t", .notes = "n"},
       {"u", "n", "a", ""}},
      {"login empty optionals skipped", LoginBody{.username = "", .notes = ""}, {}},
      {"password", PasswordBody{.password = "pw", .notes = "n"}, {"n"}},
      {"secure note empty content kept", SecureNoteBody{.content = ""}, {""}},
      {"credit card",
       CreditCardBody{
           .cardholder = "C", .number = "4111", .cvv = "123", .brand = "V", .issuer = "I", .pin = "0", .notes = "n"},
       {"C", "V", "I", "n"}},
      {"identity",
       IdentityBody{.last_name = "L",
                    .first_name = "F",
                    .gender = "G",
                    .date_of_birth = "D",
                    .nationality = "N",
                    .address = "A",
                    .phone = "P",
                    .email = "E"},
       {"L", "F", "G", "N", "A", "P", "E"}},
      {"wifi empty ssid kept", WifiBody{.ssid = "", .password = "pw", .security = "WPA2", .notes = "n"}, {"", "n"}},
      {"api token",
       ApiTokenBody{.service = "S",
                    .token = "tok",
                    .endpoint = "E",
                    .key_id = "K",
                    .scopes = {"a", "a", ""},
                    .expires_at = "x",
                    .notes = "n"},
       {"S", "E", "a", "a", "", "n"}},
      {"database",
       DatabaseBody{.db_type = "pg",
                    .host = "",
                    .port = 5432,
                    .database = "d",
                    .username = "u",
                    .password = "pw",
                    .connection_string = "cs",
                    .notes = "n"},
       {"pg", "", "d", "u", "n"}},
      {"server",
       ServerBody{.host = "h", .username = "u", .password = "pw", .protocol = "ssh", .notes = "n"},
       {"h", "u", "ssh", "n"}},
      {"ssh key",
       SshKeyBody{.private_key = "PRIV",
                  .passphrase = "pp",
                  .public_key = "pub",
                  .fingerprint = "fp",
                  .key_type = "ed25519",
                  .notes = "n"},
       {"pub", "fp", "ed25519", "n"}},
      {"software license",
       SoftwareLicenseBody{.product = "P",
                           .publisher = "Pu",
                           .version = "V",
                           .license_type = "T",
                           .license_key = "KEY",
                           .registered_email = "R",
                           .purchased_at = "d",
                           .expires_at = "e",
                           .notes = "n"},
       {"P", "Pu", "V", "T", "R", "n"}},
      {"bank account",
       BankAccountBody{.bank = "B",
                       .account_number = "1",
                       .account_type = "T",
                       .routing_or_swift = "S",
                       .iban = "DE",
                       .pin = "0",
                       .online_username = "U",
                       .online_password = "pw",
                       .notes = "n"},
       {"B", "T", "U", "n"}},
      {"passport",
       PassportBody{.last_name = "L",
                    .first_name = "F",
                    .number = "X1",
                    .country = "C",
                    .issued_at = "i",
                    .expires_at = "e",
                    .date_of_birth = "d",
                    .notes = "n"},
       {"L", "F", "C", "n"}},
      {"driver license",
       DriverLicenseBody{.holder_name = "H", .number = "X1", .license_class = "B", .country = "C", .notes = "n"},
       {"H", "B", "C", "n"}},
      {"email account",
       EmailAccountBody{
           .address = "a@b", .password = "pw", .imap_host = "i", .imap_port = 993, .smtp_host = "s", .notes = "n"},
       {"a@b", "i", "s", "n"}},
      {"membership",
       MembershipBody{.organization = "O", .membership_number = "M1", .tier = "T", .notes = "n"},
       {"O", "T", "n"}},
      {"reward program",
       RewardProgramBody{.program = "P", .member_number = "M1", .tier = "T", .points = 5},
       {"P", "T"}},
      {"custom item", CustomItemBody{.notes = "n"}, {"n"}},
      {"project",
       project,
       {"git@example.com:p.git", "prod", "https://p", "db", "", "", "HOST", "where", "h1", "", "TOKEN"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(search_of(c.body), c.expected);
  }
}

// The kind is read from whichever body type is held, so default-constructed bodies with no data
// are enough.
TEST(BodyKind, FollowsTheAlternative) {
  EXPECT_EQ(ItemBody(LoginBody{}).kind(), ItemKind::Login);
  EXPECT_EQ(ItemBody(ProjectBody{}).kind(), ItemKind::Project);
  EXPECT_EQ(item_kind_name(ItemBody(SshKeyBody{}).kind()), "ssh_key");
  EXPECT_EQ(item_kind_from_name("driver_license"), ItemKind::DriverLicense);
  // Names are matched with case: the lower-case snake form is known, and a capital letter makes
  // the name unknown, reported as nullopt and not as some default kind.
  EXPECT_EQ(item_kind_from_name("Login"), std::nullopt);
}

}  // namespace body_logic_test
