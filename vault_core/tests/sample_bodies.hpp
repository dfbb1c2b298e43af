// One fully filled and one minimal body of every kind, shared by the tests.
#pragma once

#include <string>
#include <vector>

#include "base/uuid.hpp"
#include "vault_core/types/item_body.hpp"

namespace vault_core::testing {

// The text must be a well-formed UUID, because the parse result is dereferenced without a check.
// Meant for literals written in the tests. Inline lets several test sources include this header
// without defining the function twice.
inline base::Uuid uuid(std::string_view text) { return *base::parse_uuid(text); }

// One row of the table below. The rows are filled by position, so the order of these fields must
// not change without changing each row. The name equals the value of the body's "type" key, for
// example "wifi", and so can serve both as a label for a failing case and as the expected tag.
struct SampleBody {
  std::string name;
  // Besides ordinary text it holds values at the edge of their types, such as expiry_month 255,
  // port 65535 and points 18446744073709551615, the largest 64-bit unsigned number. Others make no
  // sense as data, like the date 1990-02-31 or the expiry "month 13", and must be kept as they
  // are. Some optional texts are set to "", which has to stay different from an unset one, and
  // scopes repeats "read" to show that duplicates survive.
  ItemBody full;                    // every field set, texts that need escaping included
  // Fields that aren't named keep their defaults. In the written form, unset optional fields
  // become null, lists become [] and the hidden flag of wifi becomes false. A required text may
  // still be empty: the ssh_key row is built with no fields at all and has "" for its private key,
  // not null.
  ItemBody minimal;                 // required fields only
  // Compared as text, so spacing and key order count. Unset fields are written as null rather than
  // left out: a wifi body with only ssid "home" still has all six keys. When a body type gains a
  // field, this text and the key list below both have to gain it at the same place.
  std::string minimal_text;         // the minimal body's exact compact form
  // Top-level keys only: the project row lists "environments" but not the stage or links inside.
  // The order is the same as in minimal_text, since a body writes the same keys whether or not
  // they are filled. A key may differ from its member name, as "class" does for license_class in
  // the driver_license row.
  std::vector<std::string> keys;    // the full body's keys in written order, "type" first
};

// Builds a new table on each call, so a test may change its copy freely. A new item kind gets no
// coverage until a row is added here by hand. The designated initialisers must follow the order in
// which the body types declare their members, or the code doesn't compile. The project row covers
// both kinds of variable source: a literal for the stage "prod" and a shared reference with no
// stage. The ids in it belong to no created item, so it suits tests of the body's form, not tests
// that look items up.
inline std::vector<SampleBody> sample_bodies() {
  // Each full body holds this text at least once. Newline, quote, backslash, tab and the control
  // byte 0x1f must be escaped in JSON, while a slash may stand as it is. The bytes c3 a9 and e4 b8
  // ad are one two-byte and one three-byte UTF-8 character. A hex escape takes in all hex digits
  // that follow it, so the space after \x1f and the slash after \xad also end their escapes; a
  // letter from a to f there would change the byte. The minimal bodies avoid this text, which
  // keeps minimal_text readable.
  const Text tricky("line\nquote\" back\\ tab\t ctl\x1f \xc3\xa9 \xe4\xb8\xad/slash");
  return {
      {"login",
       LoginBody{.username = tricky, .password = "pw", .urls = {{"https://a.example", UrlMatchMode::Exact},
                                                                {"b.example", UrlMatchMode::Never}},
                 .totp = "JBSWY3DP", .notes = ""},
       LoginBody{},
       R"({"type":"login","username":null,"password":null,"urls":[],"totp":null,"notes":null})",
       {"type", "username", "password", "urls", "totp", "notes"}},
      {"password", PasswordBody{.password = tricky, .notes = "n"}, PasswordBody{.password = "p"},
       R"({"type":"password","password":"p","notes":null})", {"type", "password", "notes"}},
      {"secure_note", SecureNoteBody{.content = tricky}, SecureNoteBody{.content = ""},
       R"({"type":"secure_note","content":""})", {"type", "content"}},
      {"credit_card",
       CreditCardBody{.cardholder = "C", .number = "4111 1111", .expiry_month = 255, .expiry_year = 65535,
                      .cvv = "123", .brand = "V", .issuer = "I", .pin = "0000", .notes = tricky},
       CreditCardBody{.number = "1"},
       R"({"type":"credit_card","cardholder":null,"number":"1","expiry_month":null,"expiry_year":null,"cvv":null,"brand":null,"issuer":null,"pin":null,"notes":null})",
       {"type", "cardholder", "number", "expiry_month", "expiry_year", "cvv", "brand", "issuer", "pin", "notes"}},
      {"identity",
       IdentityBody{.last_name = "L", .first_name = "F", .gender = "", .date_of_birth = "1990-02-31",
                    .nationality = "N", .address = tricky, .phone = "P", .email = "E"},
       IdentityBody{},
       R"({"type":"identity","last_name":null,"first_name":null,"gender":null,"date_of_birth":null,"nationality":null,"address":null,"phone":null,"email":null})",
       {"type", "last_name", "first_name", "gender", "date_of_birth", "nationality", "address", "phone", "email"}},
      {"wifi", WifiBody{.ssid = tricky, .password = "pw", .security = "WPA3", .hidden = true, .notes = "n"},
       WifiBody{.ssid = "home"}, R"({"type":"wifi","ssid":"home","password":null,"security":null,"hidden":false,"notes":null})",
       {"type", "ssid", "password", "security", "hidden", "notes"}},
      {"api_token",
       ApiTokenBody{.service = "S", .token = tricky, .endpoint = "E", .key_id = "K", .scopes = {"read", "read", ""},
                    .expires_at = "month 13", .notes = "n"},
       ApiTokenBody{.token = "t"},
       R"({"type":"api_token","service":null,"token":"t","endpoint":null,"key_id":null,"scopes":[],"expires_at":null,"notes":null})",
       {"type", "service", "token", "endpoint", "key_id", "scopes", "expires_at", "notes"}},
      {"database",
       DatabaseBody{.db_type = "pg", .host = "h", .port = 0, .database = "d", .username = "u", .password = tricky,
                    .connection_string = "postgres://u@h/d", .notes = "n"},
       DatabaseBody{.host = ""},
       R"({"type":"database","db_type":null,"host":"","port":null,"database":null,"username":null,"password":null,"connection_string":null,"notes":null})",
       {"type", "db_type", "host", "port", "database", "username", "password", "connection_string", "notes"}},
      {"server",
       ServerBody{.host = "h", .port = 65535, .username = "u", .password = tricky, .protocol = "ssh", .notes = "n"},
       ServerBody{.host = "h"},
       R"({"type":"server","host":"h","port":null,"username":null,"password":null,"protocol":null,"notes":null})",
       {"type", "host", "port", "username", "password", "protocol", "notes"}},
      {"ssh_key",
       SshKeyBody{.private_key = tricky, .passphrase = "pp", .public_key = "ssh-ed25519 AAAA", .fingerprint = "SHA256:x",
                  .key_type = "ssh-ed25519", .notes = "n"},
       SshKeyBody{},
       R"({"type":"ssh_key","private_key":"","passphrase":null,"public_key":null,"fingerprint":null,"key_type":null,"notes":null})",
       {"type", "private_key", "passphrase", "public_key", "fingerprint", "key_type", "notes"}},
      {"software_license",
       SoftwareLicenseBody{.product = "P", .publisher = "Pu", .version = "2", .license_type = "site",
                           .license_key = tricky, .registered_email = "r@e", .purchased_at = "2024",
                           .expires_at = "never", .notes = "n"},
       SoftwareLicenseBody{.product = "P", .license_key = "K"},
       R"({"type":"software_license","product":"P","publisher":null,"version":null,"license_type":null,"license_key":"K","registered_email":null,"purchased_at":null,"expires_at":null,"notes":null})",
       {"type", "product", "publisher", "version", "license_type", "license_key", "registered_email", "purchased_at",
        "expires_at", "notes"}},
      {"bank_account",
       BankAccountBody{.bank = "B", .account_number = "1", .account_type = "c", .routing_or_swift = "S",
                       .iban = "DE00", .pin = "1", .online_username = "u", .online_password = tricky,
                       .expires_at = "e", .notes = "n"},
       BankAccountBody{.bank = "B"},
       R"({"type":"bank_account","bank":"B","account_number":null,"account_type":null,"routing_or_swift":null,"iban":null,"pin":null,"online_username":null,"online_password":null,"expires_at":null,"notes":null})",
       {"type", "bank", "account_number", "account_type", "routing_or_swift", "iban", "pin", "online_username",
        "online_password", "expires_at", "notes"}},
      {"passport",
       PassportBody{.last_name = "L", .first_name = "F", .number = tricky, .country = "C", .issued_at = "",
                    .expires_at = "x", .date_of_birth = "d", .notes = "n"},
       PassportBody{.number = ""},
       R"({"type":"passport","last_name":null,"first_name":null,"number":"","country":null,"issued_at":null,"expires_at":null,"date_of_birth":null,"notes":null})",
       {"type", "last_name", "first_name", "number", "country", "issued_at", "expires_at", "date_of_birth", "notes"}},
      {"driver_license",
       DriverLicenseBody{.holder_name = "H", .number = tricky, .license_class = "B", .country = "C",
                         .issued_at = "i", .expires_at = "e", .notes = "n"},
       DriverLicenseBody{.number = "N"},
       R"({"type":"driver_license","holder_name":null,"number":"N","class":null,"country":null,"issued_at":null,"expires_at":null,"notes":null})",
       {"type", "holder_name", "number", "class", "country", "issued_at", "expires_at", "notes"}},
      {"email_account",
       EmailAccountBody{.address = tricky, .password = "pw", .imap_host = "i", .imap_port = 993, .smtp_host = "s",
                        .smtp_port = 0, .notes = "n"},
       EmailAccountBody{.address = "a"},
       R"({"type":"email_account","address":"a","password":null,"imap_host":null,"imap_port":null,"smtp_host":null,"smtp_port":null,"notes":null})",
       {"type", "address", "password", "imap_host", "imap_port", "smtp_host", "smtp_port", "notes"}},
      {"membership",
       MembershipBody{.organization = tricky, .membership_number = "M", .tier = "gold", .joined_at = "",
                      .expires_at = "e", .notes = "n"},
       MembershipBody{.organization = "O"},
       R"({"type":"membership","organization":"O","membership_number":null,"tier":null,"joined_at":null,"expires_at":null,"notes":null})",
       {"type", "organization", "membership_number", "tier", "joined_at", "expires_at", "notes"}},
      {"reward_program",
       RewardProgramBody{.program = tricky, .member_number = "M", .tier = "t", .points = 18446744073709551615u,
                         .notes = "n"},
       RewardProgramBody{.program = "P"},
       R"({"type":"reward_program","program":"P","member_number":null,"tier":null,"points":null,"notes":null})",
       {"type", "program", "member_number", "tier", "points", "notes"}},
      {"custom_item", CustomItemBody{.notes = tricky}, CustomItemBody{},
       R"({"type":"custom_item","notes":null})", {"type", "notes"}},
      {"project",
       ProjectBody{
           .repo = "git@example.com:p.git",
           .environments = {{.stage = "prod",
                             .base_url = "https://p",
                             .links = {{uuid("0190b5d2-7f00-7000-8000-000000000001"), tricky}},
                             .is_protected = true}},
           .variables = {{.key = "TOKEN",
                          .secret = true,
                          .description = "d",
                          .values = {{"prod", LiteralSource{tricky}},
                                     {std::nullopt, RefSource{uuid("0190b5d2-7f00-7000-8000-000000000002"), "password"}}}}},
           .notes = "n"},
       ProjectBody{},
       R"({"type":"project","repo":null,"environments":[],"variables":[],"notes":null})",
       {"type", "repo", "environments", "variables", "notes"}},
  };
}

}  // namespace vault_core::testing
