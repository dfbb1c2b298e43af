#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app_core/services/smart_paste_typed.hpp"

namespace smart_paste_typed_test {

using app_core::models::ItemKind;
using app_core::services::detect_typed_item;
using app_core::services::secure_note_from_text;
using app_core::services::TypedItemPrefill;
namespace detail = app_core::services::smart_paste_typed_detail;

using Text = std::optional<std::string>;
const Text none = std::nullopt;

struct Expected {
  ItemKind kind;
  std::map<std::string, std::string> extras;
  Text title = none, username = none, password = none, notes = none;
  std::vector<std::string> field_labels{};
};

struct Case {
  const char* name;
  std::string text;
  std::optional<Expected> expected;  // none: no typed item
  bool chinese = false;
};

Text text_of(const std::optional<base::SecretString>& s) { return s ? Text(std::string(s->view())) : none; }

void expect_typed(const Case& c) {
  const auto got = detect_typed_item(c.text, c.chinese);
  ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
  if (!got) return;
  const auto& want = *c.expected;
  EXPECT_EQ(got->kind, want.kind) << c.name;
  std::map<std::string, std::string> extras;
  for (const auto& [key, value] : got->extras) extras[key] = std::string(value.view());
  EXPECT_EQ(extras, want.extras) << c.name;
  EXPECT_EQ(got->title, want.title) << c.name;
  EXPECT_EQ(got->username, want.username) << c.name;
  EXPECT_EQ(text_of(got->password), want.password) << c.name;
  EXPECT_EQ(text_of(got->notes), want.notes) << c.name;
  std::vector<std::string> labels;
  for (const auto& field : got->fields) labels.push_back(field.label);
  EXPECT_EQ(labels, want.field_labels) << c.name;
}

const std::string key_block =
    "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAABG5vbmU=\n-----END OPENSSH PRIVATE KEY-----";

TEST(SmartPasteTyped, Detectors) {
  const std::string github = "ghp_" + std::string(36, 'a');
  const std::string anthropic = "sk-ant-api03-" + std::string(30, 'b');
  const std::string alibaba = "LTAI" + std::string(16, 'c');
  const std::string secret = std::string(30, 'd');
  const std::vector<Case> cases = {
      {"blank", " \r\n\t ", std::nullopt},
      {"key block before a database url", "My key\r\n" + key_block + "\npassphrase: hunter2\nkept line, here",
       Expected{ItemKind::SshKey,
                {{"private_key", key_block}, {"passphrase", "hunter2"}},
                "My key",
                none,
                none,
                "kept line, here"}},
      {"mongodb+srv with escapes",
       "mongodb+srv://us%40er:p%2Fss%zz@cluster0.example.net/appdb?retryWrites=true\nsome note",
       Expected{ItemKind::Database,
                {{"host", "cluster0.example.net"}, {"database", "appdb"}},
                "MongoDB · cluster0.example.net",
                "us@er",
                "p/ss%zz",
                "some note"}},
      {"database url with labelled login",
       "mysql://db.example.com:3306/shop\nuser: admin\npassword: s3cret\nname: Shop DB",
       Expected{ItemKind::Database,
                {{"host", "db.example.com"}, {"port", "3306"}, {"database", "shop"}},
                "Shop DB",
                "admin",
                "s3cret"}},
      {"empty password in the url stays empty", "postgres://bob:@10.0.0.2/x\npassword: other",
       Expected{ItemKind::Database,
                {{"host", "10.0.0.2"}, {"database", "x"}},
                "PostgreSQL · 10.0.0.2",
                "bob",
                "",
                none,
                {"password"}}},
      {"ssh command with a prompt and port", "$ ssh -p 2222 deploy@203.0.113.5\npassword: pw",
       Expected{
           ItemKind::Server, {{"host", "203.0.113.5"}, {"port", "2222"}, {"protocol", "ssh"}}, none, "deploy", "pw"}},
      {"ssh to a bracketed address", "  ssh root@[2001:db8::1]",
       Expected{ItemKind::Server, {{"host", "[2001:db8::1]"}, {"protocol", "ssh"}}, none, "root"}},
      {"ssh without user@host", "ssh example.com", std::nullopt},
      {"inline card leaves the notes", "Card\n4111 1111 1111 1111\nvalid 12/27\nCVV 123",
       Expected{ItemKind::CreditCard,
                {{"number", "4111111111111111"},
                 {"brand", "Visa"},
                 {"expiry_month", "12"},
                 {"expiry_year", "2027"},
                 {"cvv", "123"}},
                "Card",
                none,
                none,
                "valid 12/27"}},
      {"year-first expiry under a label", "Card number: 4111-1111-1111-1111\n有效期: 2027年03月\nholder: A B",
       Expected{ItemKind::CreditCard,
                {{"number", "4111111111111111"},
                 {"cardholder", "A B"},
                 {"brand", "Visa"},
                 {"expiry_month", "3"},
                 {"expiry_year", "2027"}}}},
      {"unlabelled number alone is no card", "4111 1111 1111 1111", std::nullopt},
      {"labelled number with a bank label is a bank account", "卡号: 4111111111111111\n开户行: 招商银行",
       Expected{ItemKind::BankAccount, {{"bank", "招商银行"}, {"account_number", "4111111111111111"}}}},
      {"card label with a letter searches the text",
       "Card number: 4111 1111 1111 111X\nother 4012888888881881 exp 01/30",
       Expected{ItemKind::CreditCard,
                {{"number", "4012888888881881"}, {"brand", "Visa"}, {"expiry_month", "1"}, {"expiry_year", "2030"}},
                "other  exp 01/30",  // the number's line, the number cut out, titles it
                none,
                none,
                none,
                {"Card number"}}},
      {"labelled iban without spaces", "Bank: Deutsche Bank\nIBAN: DE89 3704 0044 0532 0130 00",
       Expected{ItemKind::BankAccount, {{"bank", "Deutsche Bank"}, {"iban", "DE89370400440532013000"}}}},
      {"unlabelled iban fills the iban and leaves the notes", "Bank: Foo\nDE89 3704 0044 0532 0130 00",
       Expected{ItemKind::BankAccount, {{"bank", "Foo"}, {"iban", "DE89370400440532013000"}}}},
      {"account digits", "Bank: Foo\nAccount: 1234-5678 90",
       Expected{ItemKind::BankAccount, {{"bank", "Foo"}, {"account_number", "1234567890"}}}},
      {"account with letters", "Bank: Foo\nAccount: AB-123",
       Expected{ItemKind::BankAccount, {{"bank", "Foo"}, {"account_number", "AB-123"}}}},
      {"online banking account label", "开户行: X\n网银账号: 62220001",
       Expected{ItemKind::BankAccount, {{"bank", "X"}, {"account_number", "62220001"}}}},
      {"token under a vendor label", "Vendor: " + github,
       Expected{ItemKind::ApiToken, {{"service", "GitHub"}, {"token", github}}, "GitHub"}},
      {"token on its own line leaves the notes", anthropic + "\nfor the CI",
       Expected{ItemKind::ApiToken,
                {{"service", "Anthropic"}, {"token", anthropic}},
                "Anthropic",
                none,
                none,
                "for the CI"}},
      {"alibaba key id in chinese", alibaba + "\nsecret: " + secret,
       Expected{ItemKind::ApiToken,
                {{"service", "阿里云"}, {"key_id", alibaba}, {"token", secret}},
                "阿里云",
                none,
                none,
                alibaba},
       true},
      {"alibaba key id in english", alibaba + "\nsecret: " + secret,
       Expected{ItemKind::ApiToken,
                {{"service", "Alibaba Cloud"}, {"key_id", alibaba}, {"token", secret}},
                "Alibaba Cloud",
                none,
                none,
                alibaba}},
      {"a service label wins", alibaba + "\nsecret: " + secret + "\n服务: 自建",
       Expected{ItemKind::ApiToken,
                {{"service", "自建"}, {"key_id", alibaba}, {"token", secret}},
                "自建",
                none,
                none,
                alibaba},
       true},
      {"lone host line", "host: 10.0.0.5", std::nullopt},
      {"host with a port and a user", "host: db.example.com:5433\nuser: app",
       Expected{ItemKind::Server, {{"host", "db.example.com"}, {"port", "5433"}}, none, "app"}},
      {"host with a database name", "Prod:\nhost: db.example.com\ndatabase: shop\n数据库类型: MySQL",
       Expected{ItemKind::Database,
                {{"host", "db.example.com"}, {"database", "shop"}},
                "MySQL · db.example.com",
                none,
                none,
                "Prod:"}},
  };
  for (const auto& c : cases) expect_typed(c);
}

TEST(SmartPasteTyped, SecureNotes) {
  EXPECT_FALSE(secure_note_from_text("\n \t").has_value());
  const auto note = secure_note_from_text("  一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十X\r\nbody  ");
  ASSERT_TRUE(note.has_value());
  EXPECT_EQ(note->kind, ItemKind::SecureNote);
  EXPECT_EQ(note->title, "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十…");
  EXPECT_EQ(text_of(note->notes), "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十X\nbody");
  EXPECT_EQ(secure_note_from_text("short")->title, "short");
}

TEST(SmartPasteTyped, ValueShapes) {
  EXPECT_TRUE(detail::luhn_valid("4111111111111111"));
  EXPECT_TRUE(detail::luhn_valid("79927398713"));
  EXPECT_FALSE(detail::luhn_valid("4111111111111112"));
  const std::vector<std::pair<std::string, Text>> brands = {{"4111", "Visa"},
                                                            {"5500", "Mastercard"},
                                                            {"2720", "Mastercard"},
                                                            {"2721", none},
                                                            {"3400", "American Express"},
                                                            {"6200", "UnionPay"},
                                                            {"3528", "JCB"},
                                                            {"6011", "Discover"},
                                                            {"6500", "Discover"},
                                                            {"6440", "Discover"},
                                                            {"9999", none}};
  for (const auto& [digits, brand] : brands) EXPECT_EQ(detail::card_brand(digits), brand) << digits;
  EXPECT_EQ(detail::parse_expiry(" 3 - 27 "), (std::pair<int, std::string>{3, "2027"}));
  EXPECT_EQ(detail::parse_expiry("2030.11"), (std::pair<int, std::string>{11, "2030"}));
  EXPECT_FALSE(detail::parse_expiry("13/27").has_value());
  EXPECT_EQ(detail::percent_decode("a%40b%2f"), "a@b/");
  EXPECT_EQ(detail::percent_decode("p%zz%4"), "p%zz%4");
  for (const char* label : {"Access Key ID", "access_key_id", "AccessKeyId", "access-key.id（）#"})
    EXPECT_EQ(detail::normalise_label(label), "accesskeyid") << label;
}

}  // namespace smart_paste_typed_test
