/*
 * Checks convert_item_kind, which moves an item's values to the places another kind has for them
 * and turns the rest into labelled custom fields. The hand-written cases build an item, convert it
 * and compare its custom fields with their types and orders. Labels come from the language table
 * passed in, both when fields are added and when existing fields are matched back to a place. The
 * last test converts random items between kinds and looks for the source values anywhere in the
 * result.
 */
#include "vault_ui/vault/item_kind_convert.hpp"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vault_ui/vault/item_kind_fields.hpp"

namespace item_kind_convert_test {

namespace models = app_core::models;
using app_core::l10n::AppLocalizations;
using models::CustomField;
using models::CustomFieldType;
using models::ItemKind;
using models::VaultItem;
namespace vault = vault_ui::vault;

const AppLocalizations& en = AppLocalizations::en();
const AppLocalizations& zh = AppLocalizations::zh();

// Fills properties that a conversion has no reason to touch, such as version, vault_id and host,
// with recognisable values, so that losing one on the way can be noticed.
VaultItem item_of(ItemKind kind) {
  VaultItem item;
  item.id = "i1";
  item.kind = kind;
  item.title = "Thing";
  item.subtitle = "sub";
  item.tags = {"work"};
  item.favorite = true;
  item.version = 7;
  item.vault_id = "v1";
  item.host = "listed.example.com";
  item.watchtower_ignored = true;
  return item;
}

CustomField field(std::string label, CustomFieldType type, std::string value, int order) {
  return CustomField{std::move(label), type, base::SecretString(value), order};
}

std::string extra_of(const VaultItem& item, std::string_view key) {
  // A missing key gives a marker instead of an empty string, so a dropped entry can be told from
  // one stored empty.
  const auto* value = models::find_extra(item.extra, key);
  return value ? std::string(value->view()) : std::string("<absent>");
}

// (label, type, value) of each custom field in order.
struct FieldRow {
  std::string label;
  CustomFieldType type;
  std::string value;
  int order;
  // Compares all four members, so a right value with a wrong type or order fails as well.
  friend bool operator==(const FieldRow&, const FieldRow&) = default;
};
std::vector<FieldRow> fields_of(const VaultItem& item) {
  std::vector<FieldRow> out;
  for (const auto& custom : item.custom_fields)
    out.push_back({custom.label, custom.type, std::string(custom.value.view()), custom.order});
  return out;
}

// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of
// FieldRow. Failures then print label, type as a number, value and order.
void PrintTo(const FieldRow& row, std::ostream* out) {
  *out << row.label << "/" << static_cast<int>(row.type) << "/" << row.value << "/" << row.order;
}

TEST(ItemKindConvert, ChangeableKindsAndWhoMayChange) {
  // Another convertible kind would change this count and also the product checked at the end of
  // the last test.
  EXPECT_EQ(vault::changeable_kinds(ItemKind::Login).size(), 17u);
  EXPECT_EQ(vault::changeable_kinds(ItemKind::Login).front(), ItemKind::Password);
  EXPECT_EQ(vault::changeable_kinds(ItemKind::CustomItem).back(), ItemKind::RewardProgram);
  VaultItem passkey = item_of(ItemKind::CustomItem);
  passkey.tags = {"passkey"};
  EXPECT_FALSE(vault::can_change_item_kind(passkey));
  EXPECT_FALSE(vault::can_change_item_kind(item_of(ItemKind::Project)));
  // The tag match is case-sensitive: "passkey" blocks the change, "Passkey" does not.
  passkey.tags = {"Passkey"};
  EXPECT_TRUE(vault::can_change_item_kind(passkey));
}

TEST(ItemKindConvert, LoginToApiTokenPlacesWhatFitsAndKeepsTheRest) {
  VaultItem login = item_of(ItemKind::Login);
  login.username = "ann";
  login.password = base::SecretString("pw");
  login.totp = base::SecretString("JBSWY3DP");
  login.urls = {"https://api.example.com/v1", "https://example.com/login"};
  login.notes = "some notes";
  const auto [out, labels] = vault::convert_item_kind(login, ItemKind::ApiToken, en);
  EXPECT_EQ(out.kind, ItemKind::ApiToken);
  // The password becomes the token and the first URL the endpoint, complete with its path. The
  // user name, one-time key and second URL have no place in an API token, so they become fields 1
  // to 3.
  EXPECT_EQ(extra_of(out, "token"), "pw");
  EXPECT_EQ(extra_of(out, "endpoint"), "https://api.example.com/v1");
  EXPECT_FALSE(out.username || out.password || out.totp);
  EXPECT_TRUE(out.urls.empty());
  EXPECT_EQ(out.notes, "some notes");
  EXPECT_EQ(labels, (std::vector<std::string>{"Username", "One-Time Password", "Website"}));
  EXPECT_EQ(fields_of(out), (std::vector<FieldRow>{{"Username", CustomFieldType::Text, "ann", 1},
                                                   {"One-Time Password", CustomFieldType::Otp, "JBSWY3DP", 2},
                                                   {"Website", CustomFieldType::Url, "https://example.com/login", 3}}));
  // Everything the conversion does not name passes through.
  EXPECT_EQ(out.id, "i1");
  EXPECT_EQ(out.version, 7);
  EXPECT_EQ(out.vault_id, "v1");
  EXPECT_EQ(out.host, "listed.example.com");
  EXPECT_TRUE(out.watchtower_ignored);
  EXPECT_TRUE(out.favorite);
  EXPECT_EQ(out.tags, login.tags);
  EXPECT_EQ(out.subtitle, "sub");
}

TEST(ItemKindConvert, LoginToDatabaseOrServerKeepsTheHost) {
  struct Row {
    std::string url;
    std::string host;
    std::vector<std::string> website_fields;  // beyond the second URL
  };
  // The host is cut out of the URL. If the URL held more than an http or https scheme, the host
  // and a closing slash, the whole text is also kept as a Website field, so that a port, user,
  // path or query is not lost. Text that is no address, as in the last row, goes into host
  // unchanged.
  const std::vector<Row> rows{
      {"https://db.example.com/", "db.example.com", {}},
      {"db.example.com", "db.example.com", {}},
      {"http://db.example.com", "db.example.com", {}},
      {"postgres://u@db.example.com:5432/app", "db.example.com", {"postgres://u@db.example.com:5432/app"}},
      {"https://db.example.com:8443", "db.example.com", {"https://db.example.com:8443"}},
      {"https://db.example.com/admin?x=1", "db.example.com", {"https://db.example.com/admin?x=1"}},
      {"not a host", "not a host", {}},
  };
  for (const auto target : {ItemKind::Database, ItemKind::Server}) {
    for (const auto& row : rows) {
      SCOPED_TRACE(row.url);
      VaultItem login = item_of(ItemKind::Login);
      login.urls = {row.url, "https://second.example.com"};
      login.username = "root";
      const auto [out, labels] = vault::convert_item_kind(login, target, en);
      EXPECT_EQ(extra_of(out, "host"), row.host);
      EXPECT_EQ(out.username, "root");
      // One more than the row lists, for the second URL. Labels repeat once per added field and
      // are not merged.
      std::vector<std::string> expected_labels(row.website_fields.size() + 1, "Website");
      EXPECT_EQ(labels, expected_labels);
      std::vector<FieldRow> expected;
      int order = 1;
      for (const auto& whole : row.website_fields)
        expected.push_back({"Website", CustomFieldType::Url, whole, order++});
      // In the postgres row the whole URL has order 1 and the second URL order 2; in a plain host
      // row the second URL has order 1.
      expected.push_back({"Website", CustomFieldType::Url, "https://second.example.com", order});
      EXPECT_EQ(fields_of(out), expected);
    }
  }
}

TEST(ItemKindConvert, DatabaseToServerKeepsHostAndPortAndLabelsTheDatabaseName) {
  VaultItem db = item_of(ItemKind::Database);
  db.extra = {{"host", "db.example.com"}, {"port", "5432"}, {"database", "prod"}};
  const auto [out, labels] = vault::convert_item_kind(db, ItemKind::Server, en);
  // Both kinds use the keys host and port, so these stay put. A server has no place for the
  // database name, which becomes a field labelled in the given language.
  EXPECT_EQ(extra_of(out, "host"), "db.example.com");
  EXPECT_EQ(extra_of(out, "port"), "5432");
  EXPECT_EQ(extra_of(out, "database"), "<absent>");
  EXPECT_EQ(fields_of(out), (std::vector<FieldRow>{{"Database name", CustomFieldType::Text, "prod", 1}}));
  const auto in_chinese = vault::convert_item_kind(db, ItemKind::Server, zh);
  EXPECT_EQ(in_chinese.added_labels, (std::vector<std::string>{"数据库名"}));
}

TEST(ItemKindConvert, LoginAndBankAccountBothWays) {
  VaultItem login = item_of(ItemKind::Login);
  login.username = "ann";
  login.password = base::SecretString("pw");
  // A bank account has its own places for the online user name and password, so nothing is left
  // over for custom fields.
  const auto to_bank = vault::convert_item_kind(login, ItemKind::BankAccount, en).item;
  EXPECT_EQ(extra_of(to_bank, "online_username"), "ann");
  EXPECT_EQ(extra_of(to_bank, "online_password"), "pw");
  EXPECT_TRUE(to_bank.custom_fields.empty());

  VaultItem bank = item_of(ItemKind::BankAccount);
  bank.extra = {{"bank", "B"},   {"online_username", "ann"}, {"online_password", "pw"},   {"pin", "1234"},
                {"iban", "DE1"}, {"account_number", "99"},   {"expires_at", "2030-01-01"}};
  const auto to_login = vault::convert_item_kind(bank, ItemKind::Login, en).item;
  EXPECT_EQ(to_login.username, "ann");
  EXPECT_EQ(to_login.password, base::SecretString("pw"));
  // The two online values return to the login. The other five are numbered 1 to 5 in the order
  // they have in extra above; PIN, IBAN and account number come out concealed and the expiry as a
  // date.
  EXPECT_EQ(fields_of(to_login), (std::vector<FieldRow>{{"Bank name", CustomFieldType::Text, "B", 1},
                                                        {"PIN", CustomFieldType::Concealed, "1234", 2},
                                                        {"IBAN", CustomFieldType::Concealed, "DE1", 3},
                                                        {"Account number", CustomFieldType::Concealed, "99", 4},
                                                        {"Date of expiry", CustomFieldType::Date, "2030-01-01", 5}}));
}

TEST(ItemKindConvert, LoginToIdentityFillsTheEmailAndKeepsTheNotesAsAField) {
  VaultItem login = item_of(ItemKind::Login);
  login.username = "ann@example.com";
  login.notes = "line 1\nline 2";
  const auto [out, labels] = vault::convert_item_kind(login, ItemKind::Identity, en);
  // An identity keeps neither a user name nor notes: the address goes to email, and the notes
  // become one multiline field with the line break intact.
  EXPECT_EQ(extra_of(out, "email"), "ann@example.com");
  EXPECT_FALSE(out.username);
  EXPECT_FALSE(out.notes);
  EXPECT_EQ(fields_of(out), (std::vector<FieldRow>{{"Notes", CustomFieldType::Multiline, "line 1\nline 2", 1}}));
}

TEST(ItemKindConvert, EndpointOrHostBecomesTheLoginUrlOnlyWithoutOneOfItsOwn) {
  const std::vector<std::pair<ItemKind, std::string>> rows{
      {ItemKind::ApiToken, "endpoint"}, {ItemKind::Database, "host"}, {ItemKind::Server, "host"}};
  for (const auto& [kind, key] : rows) {
    VaultItem source = item_of(kind);
    // First round without a URL, so the endpoint or host becomes the login's only one.
    source.extra = {{key, "db.example.com"}};
    EXPECT_EQ(vault::convert_item_kind(source, ItemKind::Login, en).item.urls,
              (std::vector<std::string>{"db.example.com"}));
    source.urls = {"https://own.example.com"};
    // Now the item has a URL of its own, which must not be displaced or joined by the endpoint or
    // host; that value is kept as a custom field instead.
    const auto kept = vault::convert_item_kind(source, ItemKind::Login, en).item;
    EXPECT_EQ(kept.urls, (std::vector<std::string>{"https://own.example.com"}));
    ASSERT_EQ(kept.custom_fields.size(), 1u);
    EXPECT_EQ(kept.custom_fields[0].value.view(), "db.example.com");
  }
}

TEST(ItemKindConvert, ACardThroughASecureNoteGetsItsFieldsBackButNotTheExpiry) {
  VaultItem card = item_of(ItemKind::CreditCard);
  card.extra = {{"cardholder", "Ann"}, {"number", "4111"},      {"brand", "Visa"}, {"issuer", "Bank"},
                {"expiry_month", "3"}, {"expiry_year", "2027"}, {"cvv", "123"},    {"pin", "0000"}};
  const auto note = vault::convert_item_kind(card, ItemKind::SecureNote, en).item;
  EXPECT_TRUE(note.extra.empty());
  // Month 3 and year 2027 are joined into the single text 3/2027, which is numbered ahead of the
  // other values although its parts stand fifth and sixth in extra.
  EXPECT_EQ(fields_of(note), (std::vector<FieldRow>{{"Expires", CustomFieldType::Text, "3/2027", 1},
                                                    {"Cardholder", CustomFieldType::Text, "Ann", 2},
                                                    {"Card number", CustomFieldType::Concealed, "4111", 3},
                                                    {"Network", CustomFieldType::Text, "Visa", 4},
                                                    {"Issuer", CustomFieldType::Text, "Bank", 5},
                                                    {"CVV", CustomFieldType::Concealed, "123", 6},
                                                    {"PIN", CustomFieldType::Concealed, "0000", 7}}));
  const auto back = vault::convert_item_kind(note, ItemKind::CreditCard, en);
  // The other fields are recognised by their labels and moved back into the card, so no field has
  // to be added.
  EXPECT_TRUE(back.added_labels.empty());
  for (const auto key : {"cardholder", "number", "brand", "issuer", "cvv", "pin"})
    EXPECT_EQ(extra_of(back.item, key), extra_of(card, key)) << key;
  // The joined expiry is not split again: the month stays absent, and the Expires field remains as
  // it was.
  EXPECT_EQ(extra_of(back.item, "expiry_month"), "<absent>");
  EXPECT_EQ(fields_of(back.item), (std::vector<FieldRow>{{"Expires", CustomFieldType::Text, "3/2027", 1}}));
}

TEST(ItemKindConvert, LabelsAreMatchedInTheCurrentLanguageAndTheLastOneWins) {
  VaultItem note = item_of(ItemKind::SecureNote);
  note.custom_fields = {field("Password", CustomFieldType::Text, "first", 1),
                        field("Password", CustomFieldType::Text, "second", 2),
                        field("密码", CustomFieldType::Text, "中文", 3)};
  // Two fields carry the English label, and the later one fills the password. The first stays a
  // field, and the fields left over keep their orders 1 and 3 without closing the gap.
  const auto english = vault::convert_item_kind(note, ItemKind::Password, en).item;
  EXPECT_EQ(english.password, base::SecretString("second"));
  EXPECT_EQ(fields_of(english), (std::vector<FieldRow>{{"Password", CustomFieldType::Text, "first", 1},
                                                       {"密码", CustomFieldType::Text, "中文", 3}}));
  // With the Chinese table just the third field matches, so both English ones stay.
  const auto chinese = vault::convert_item_kind(note, ItemKind::Password, zh).item;
  EXPECT_EQ(chinese.password, base::SecretString("中文"));
  EXPECT_EQ(chinese.custom_fields.size(), 2u);
}

TEST(ItemKindConvert, BlankValuesAreNeitherTakenNorKept) {
  VaultItem note = item_of(ItemKind::SecureNote);
  note.custom_fields = {field("Website", CustomFieldType::Url, "   ", 1)};
  const auto login = vault::convert_item_kind(note, ItemKind::Login, en).item;
  EXPECT_TRUE(login.urls.empty());
  // A blank field with a matching label is left where it is: it gives no URL, and it is not
  // removed either.
  EXPECT_EQ(fields_of(login), fields_of(note));

  VaultItem blank = item_of(ItemKind::Login);
  blank.username = " ";
  blank.password = base::SecretString("\t");
  blank.notes = "  ";
  blank.urls = {" ", "https://example.com"};
  blank.extra = {{"ssid", "  "}};
  const auto [out, labels] = vault::convert_item_kind(blank, ItemKind::SecureNote, en);
  EXPECT_FALSE(out.username || out.password || out.notes);
  EXPECT_TRUE(out.extra.empty());
  // Blank values in the login's own places and in extra vanish without leaving a field; of the two
  // URLs only the one with content gets a label.
  EXPECT_EQ(labels, (std::vector<std::string>{"Website"}));
}

TEST(ItemKindConvert, UnlistedExtrasBecomeLabelledFields) {
  VaultItem ssh = item_of(ItemKind::SshKey);
  ssh.extra = {{"private_key", "KEY"},      {"public_key", "ssh-ed25519 AAAA"},
               {"fingerprint", "SHA256:x"}, {"key_type", "ed25519"},
               {"odd_thing", "o"},          {"client_secret", "s"}};
  const auto chinese = vault::convert_item_kind(ssh, ItemKind::SecureNote, zh).item;
  // Keys with a known label get it in the given language. odd_thing and client_secret are labelled
  // with the key itself, and client_secret still comes out concealed.
  EXPECT_EQ(fields_of(chinese), (std::vector<FieldRow>{{"私钥", CustomFieldType::Concealed, "KEY", 1},
                                                       {"公钥", CustomFieldType::Text, "ssh-ed25519 AAAA", 2},
                                                       {"指纹", CustomFieldType::Text, "SHA256:x", 3},
                                                       {"密钥类型", CustomFieldType::Text, "ed25519", 4},
                                                       {"odd_thing", CustomFieldType::Text, "o", 5},
                                                       {"client_secret", CustomFieldType::Concealed, "s", 6}}));
}

TEST(ItemKindConvert, NewFieldsAreNumberedAfterTheLargestOrder) {
  VaultItem login = item_of(ItemKind::Login);
  login.custom_fields = {field("a", CustomFieldType::Text, "1", 1), field("b", CustomFieldType::Text, "2", 2),
                         field("c", CustomFieldType::Text, "3", 3)};
  login.username = "u";
  login.totp = base::SecretString("t");
  login.urls = {"https://example.com"};
  const auto out = vault::convert_item_kind(login, ItemKind::SecureNote, en).item;
  std::vector<int> orders;
  for (const auto& custom : out.custom_fields) orders.push_back(custom.order);
  // The user name, one-time key and website follow the three existing fields, so they take 4, 5
  // and 6.
  EXPECT_EQ(orders, (std::vector<int>{1, 2, 3, 4, 5, 6}));

  // Gaps the editor left: numbering goes on after the largest, not after the count.
  login.custom_fields = {field("a", CustomFieldType::Text, "1", 2), field("b", CustomFieldType::Text, "2", 9)};
  const auto gapped = vault::convert_item_kind(login, ItemKind::SecureNote, en).item;
  orders.clear();
  for (const auto& custom : gapped.custom_fields) orders.push_back(custom.order);
  // The largest order is 9, so the new fields take 10 to 12. Going by the count of two would start
  // at 3 and put them between the existing fields.
  EXPECT_EQ(orders, (std::vector<int>{2, 9, 10, 11, 12}));
}

TEST(ItemKindConvert, WebsitesComeBackToALoginInTheirFieldOrder) {
  VaultItem note = item_of(ItemKind::SecureNote);
  note.custom_fields = {field("Website", CustomFieldType::Url, "https://a.example.com", 1),
                        field("One-Time Password", CustomFieldType::Otp, "T", 2),
                        field("Website", CustomFieldType::Url, "https://b.example.com", 3),
                        field("Username", CustomFieldType::Text, "ann", 4),
                        field("Password", CustomFieldType::Password, "pw", 5)};
  const auto login = vault::convert_item_kind(note, ItemKind::Login, en).item;
  // Unlike a password, where one field wins, both Website fields are taken, because a login holds
  // a list of URLs.
  EXPECT_EQ(login.urls, (std::vector<std::string>{"https://a.example.com", "https://b.example.com"}));
  EXPECT_EQ(login.totp, base::SecretString("T"));
  EXPECT_EQ(login.username, "ann");
  EXPECT_EQ(login.password, base::SecretString("pw"));
  EXPECT_TRUE(login.custom_fields.empty());
}

// Every non-blank value of the source appears somewhere in the result.
std::vector<std::string> result_texts(const VaultItem& item) {
  // Gathers the values without saying where they were, so it serves for source and result alike.
  // Whether a value reached the right place is left to the cases above.
  std::vector<std::string> texts;
  if (item.username) texts.push_back(*item.username);
  if (item.password) texts.emplace_back(item.password->view());
  if (item.totp) texts.emplace_back(item.totp->view());
  if (item.notes) texts.push_back(*item.notes);
  for (const auto& url : item.urls) texts.push_back(url);
  for (const auto& [key, value] : item.extra) texts.emplace_back(value.view());
  for (const auto& custom : item.custom_fields) texts.emplace_back(custom.value.view());
  return texts;
}

// A URL that is only a host, as "host" keeps it: without "http(s)://" and one trailing "/".
std::string bare_host(std::string url) {
  // The prefixes are tried one after the other. A user, port or path is left in, so only a plain
  // host is reduced to the form stored under "host".
  for (const std::string prefix : {"https://", "http://"})
    if (url.starts_with(prefix)) url.erase(0, prefix.size());
  if (url.ends_with('/')) url.pop_back();
  return url;
}

TEST(ItemKindConvert, NoValueIsLostBetweenAnyTwoKinds) {
  // The seed is fixed so that a failing item comes back on the next run.
  std::mt19937 random(20261217);
  // Each form must contain {}: the loop below replaces it with a host token, and replace() would
  // throw if find() came back empty-handed.
  const std::vector<std::string> url_forms{"https://{}.example.com/", "{}.example.com",
                                           "postgres://u@{}.example.com:5432/app", "https://{}.example.com/p?q=1",
                                           "not a url {}"};
  const auto token = [&random](std::string_view prefix) {
    return std::string(prefix) + "-" + std::to_string(random() % 100000);
  };
  // Keys that may be foreign to the source kind. The two halves of an expiry are listed separately
  // so that a month or a year can also turn up alone.
  const std::vector<std::string> foreign_keys{"public_key", "fingerprint", "odd_key", "expiry_month", "expiry_year"};
  int checked = 0;
  for (int round = 0; round < 30; ++round) {
    // The bound leaves out the last kind, so it is not used as a source.
    for (std::size_t s = 0; s + 1 < models::item_kind_count; ++s) {
      const auto source_kind = static_cast<ItemKind>(s);
      VaultItem item = item_of(source_kind);
      if (random() % 2) item.username = token("user");
      if (random() % 2) item.password = base::SecretString(token("pass"));
      if (random() % 2) item.totp = base::SecretString(token("totp"));
      if (random() % 2) item.notes = token("notes");
      // Gives zero, one or two URLs.
      for (std::size_t u = random() % 3; u > 0; --u) {
        std::string url = url_forms[random() % url_forms.size()];
        url.replace(url.find("{}"), 2, token("host"));
        item.urls.push_back(url);
      }
      // Each storage key of the kind is filled in about two cases out of three, so complete and
      // patchy items both occur.
      for (const auto key : vault::item_field_storage_keys(source_kind))
        if (random() % 3) item.extra.emplace_back(std::string(key), token(key));
      const auto& foreign = foreign_keys[random() % foreign_keys.size()];
      // Added only if missing, so that extra does not hold the same key twice.
      if (!models::find_extra(item.extra, foreign)) item.extra.emplace_back(foreign, token(foreign));
      for (int c = static_cast<int>(random() % 3); c > 0; --c) {
        // Website, Notes and Password are labels the conversion itself knows, so such fields may
        // be moved into places of the target. The orders run from 0 to 4 and may repeat.
        const auto labels = std::vector<std::string>{"Website", "Notes", "Password", "Token", "label"};
        item.custom_fields.push_back(field(labels[random() % labels.size()], CustomFieldType::Text, token("custom"),
                                           static_cast<int>(random() % 5)));
      }

      std::vector<std::string> expected;
      for (const auto& text : result_texts(item)) expected.push_back(text);
      // Looked up after the last addition to extra, because adding entries could move the others
      // and leave these pointers dangling.
      const auto* month = models::find_extra(item.extra, "expiry_month");
      const auto* year = models::find_extra(item.extra, "expiry_year");
      for (const auto target : vault::changeable_kinds(source_kind)) {
        SCOPED_TRACE(std::string(models::item_kind_core_text(source_kind)) + " -> " +
                     std::string(models::item_kind_core_text(target)));
        const auto out = vault::convert_item_kind(item, target, en).item;
        const auto texts = result_texts(out);
        // If the month is still an entry of its own, month and year are checked singly like other
        // values; if not, they are skipped there and looked for as one text below.
        const bool expiry_kept = models::find_extra(out.extra, "expiry_month") != nullptr;
        const auto found = [&texts](const std::string& text) {
          return std::find(texts.begin(), texts.end(), text) != texts.end();
        };
        for (const auto& value : expected) {
          const bool expiry_part = (month && month->view() == value) || (year && year->view() == value);
          if (expiry_part && !expiry_kept) continue;
          // A URL that was turned into a host has lost its scheme and closing slash, so the
          // shortened form counts as found too.
          EXPECT_TRUE(found(value) || found(bare_host(value))) << value;
        }
        if ((month || year) && !expiry_kept) {
          // Builds the text expected for the expiry: 3 and 2027 give 3/2027, while a lone month or
          // year stands without a slash.
          std::string joined = month ? std::string(month->view()) : "";
          if (month && year) joined += "/";
          if (year) joined += year->view();
          EXPECT_NE(std::find(texts.begin(), texts.end(), joined), texts.end()) << joined;
        }
        ++checked;
      }
    }
  }
  // 30 rounds of 18 source kinds with 17 targets each make 9180 conversions. Without this check, a
  // loop that ran short would go unnoticed.
  EXPECT_EQ(checked, 30 * 18 * 17);
}

}  // namespace item_kind_convert_test
