// The Credential Exchange importer: the document forms, the main kind,
// display titles, card expiry, passkey items, messages, and the batch on a
// real vault.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vault_core/import/cxf/import.hpp"
#include "vault_core/manager/import_batches.hpp"
#include "vault_core/tests/import_language.hpp"
#include "vault_core/tests/import_test_items.hpp"
#include "vault_core/tests/vault_fixture.hpp"

namespace import_cxf_test {

namespace cxf = vault_core::import::cxf;
using import_test_items::CollectedItems;
using import_test_items::view_of;
using vault_core::CustomFieldType;
using vault_core::ImportResultDto;
using vault_core::ItemKind;
using vault_core::ItemPayload;

// Members without braces, to be spliced into the object that passkey() builds. The blanks around
// bob are there to show that the user name is trimmed for the subtitle.
constexpr std::string_view passkey_fields =
    R"("credential_id":"cred","private_key":"key","user_handle":"handle","user_name":" bob ")";

// The texts go in unescaped, so neither rp_id nor fields may hold anything that JSON would need
// escaped. A caller that passes its own fields replaces all the default ones, which is how a test
// gets a passkey with an empty credential id or private key.
std::string passkey(std::string_view rp_id, int algorithm, std::string_view fields = passkey_fields) {
  return "{\"rp_id\":\"" + std::string(rp_id) + "\",\"algorithm\":" + std::to_string(algorithm) + "," +
         std::string(fields) + "}";
}

// Imports run against a store in memory instead of a vault, and the tests look at what was handed
// to it. GoogleTest makes a new fixture object for each test, so the store starts empty, but
// within one test it keeps the items of earlier imports unless the test replaces it.
class CxfImport : public ::testing::Test {
 protected:
  // The messages are compared word for word, so the language is fixed to English before each test.
  // The setting outlives the test, which is why TearDown sets it to true again, the value that
  // gives Chinese messages.
  void SetUp() override { vault_core::testing::set_import_language(false); }
  void TearDown() override { vault_core::testing::set_import_language(true); }
  // A failed import is recorded as a test failure and an empty result is returned, so the caller's
  // own checks still run. ASSERT_TRUE is no option here, since it needs a function that returns
  // void.
  ImportResultDto run(std::string_view text) {
    auto result = cxf::import_document(text, store.creator(), vault_core::testing::import_language());
    EXPECT_TRUE(result) << vault_core::testing::error_text(result);
    return result ? *result : ImportResultDto{};
  }
  // The items of an export holding `items`.
  const std::vector<ItemPayload>& from(std::string_view items) {
    // The caller gets the live list of the store, not a copy: another import in the same test adds
    // to it and can invalidate references to its items.
    run("{\"items\":[" + std::string(items) + "]}");
    return store.items;
  }
  // With any number of items but one the check fails, and a blank item is returned in place of
  // indexing an empty list. That item is static because the function returns a reference, which
  // must stay valid after the call.
  const ItemPayload& only(std::string_view item) {
    EXPECT_EQ(from(item).size(), 1u) << item;
    static const ItemPayload none;
    return store.items.size() == 1 ? store.items[0] : none;
  }
  // The result points into the given item, so it is good only as long as that item lives. For a
  // body of another kind the check fails and a static default body is returned, so the reads that
  // follow compare with blanks instead of going through null.
  template <class Body>
  const Body& body_of(const ItemPayload& item) {
    const Body* body = item.body.get_if<Body>();
    EXPECT_NE(body, nullptr);
    static const Body none;
    return body != nullptr ? *body : none;
  }
  CollectedItems store;
};

TEST_F(CxfImport, DocumentForms) {
  // All three are valid documents without items. They give no counts and no messages, which is
  // what a default result holds.
  for (std::string_view text : {R"({"items":[]})", "[]", "[[]]"}) EXPECT_EQ(run(text), ImportResultDto{}) << text;
  // An object with neither list is no document of ours: said, not 0 of 0.
  for (std::string_view text : {"{}", R"( {"version":1,"exporter":{"a":[1]}} )"}) {
    auto result = cxf::import_document(text, store.creator(), vault_core::testing::import_language());
    ASSERT_FALSE(result) << text;
    EXPECT_NE(result.error().describe().find("neither \"accounts\" nor \"items\""), std::string::npos);
  }
  // A key the format does not know, here "format", does not stop the import.
  EXPECT_EQ(run(R"({"format":2,"items":[{"title":"T","username":"u"}]})").imported, 1u);
  for (std::string_view text : {R"({"items":null})", R"({"items":[]} {})", R"([{"title":"T","username":"u"}])",
                                R"({"items":[],"items":[]})", "7", R"({"items":[{"passkeys":null}]})"}) {
    SCOPED_TRACE(std::string(text));
    auto result = cxf::import_document(text, store.creator(), vault_core::testing::import_language());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), vault_core::VaultError::Kind::Serialization);
    EXPECT_NE(result.error().describe().find("line 1 column"), std::string::npos) << result.error().describe();
  }
  // The one save belongs to the item T above. No rejected document has saved anything.
  EXPECT_EQ(store.saves, 1u);
}

TEST_F(CxfImport, MainKindByTheFirstRuleThatHolds) {
  struct Row {
    std::string_view item;
    ItemKind kind;
  };
  // The kinds are tried in the order login, card, wifi, API key, SSH key, note, and several rows
  // hold data for two kinds to show which wins. A blank password still makes a login, but a blank
  // url, card number, ssid or private key counts as absent, and so does an empty key. In the last
  // row the entry in fields is enough for a note although its label and value are both empty.
  const Row rows[] = {
      {R"({"title":"a","username":"u","card":{"number":"4111"}})", ItemKind::Login},
      {R"({"title":"a","password":" ","wifi":{"ssid":"s"}})", ItemKind::Login},
      {R"({"title":"a","totp":"t"})", ItemKind::Login},
      {R"({"title":"a","urls":["  ","x"]})", ItemKind::Login},
      {R"({"title":"a","card":{"number":" 4111 "},"wifi":{"ssid":"s"}})", ItemKind::CreditCard},
      {R"({"title":"a","card":{"number":"  "},"wifi":{"ssid":"s"}})", ItemKind::Wifi},
      {R"({"title":"a","wifi":{"ssid":" "},"api_key":{"key":"k"}})", ItemKind::ApiToken},
      {R"({"title":"a","api_key":{"key":""},"ssh_key":{"private_key":"K"}})", ItemKind::SshKey},
      {R"({"title":"a","ssh_key":{"private_key":"  "},"notes":" n "})", ItemKind::SecureNote},
      {R"({"title":"a","urls":[" "],"fields":[{"label":"","value":""}]})", ItemKind::SecureNote},
  };
  std::string items;
  // All rows go into one document, so item i of the store belongs to row i only if every row was
  // imported. The size is therefore asserted before the loop that compares them.
  for (const Row& row : rows) items += std::string(items.empty() ? "" : ",") + std::string(row.item);
  ASSERT_EQ(from(items).size(), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) EXPECT_EQ(store.items[i].body.kind(), rows[i].kind) << rows[i].item;
  EXPECT_EQ(body_of<vault_core::SecureNoteBody>(store.items[8]).content.view(), "n");
  EXPECT_EQ(body_of<vault_core::SecureNoteBody>(store.items[9]).content.view(), "");
}

TEST_F(CxfImport, BodiesTrimTextsAndKeepSecretsAsGiven) {
  // One document covers every kind of body, with blanks around nearly every text. Kept exactly as
  // given are the login's password and totp, the card's cvv and pin, and the SSH private key. The
  // rest is trimmed, and that includes the card number, the wifi password and the API key.
  const auto& items = from(
      R"({"title":" Mail ","subtitle":"sub","username":" me ","password":" pw ","totp":" JBSW ","notes":" n ",)"
      R"("urls":[" https://www.m.example/a ",""],"tags":[" t ","  ","u"],"favorite":true},)"
      R"({"title":"Card","subtitle":"sub","notes":"cn","card":{"number":" 4111 1111 1111 1234 ","cardholder":" Ann ",)"
      R"("cvv":" 123 ","pin":" 0000 ","brand":" Visa ","expiry":" 2027 - 09 "}},)"
      R"({"title":"Net","wifi":{"ssid":" home ","password":" wp ","security":" WPA2 ","hidden":true}},)"
      R"({"title":"Api","notes":"an","api_key":{"key":" k ","user_name":" id ","key_type":" svc ","url":" https://e ",)"
      R"("expiry":" 2030-01-01 "}},)"
      R"({"title":"Ssh","notes":"sn","ssh_key":{"private_key":" -----KEY----- \n","key_type":" ed25519 ",)"
      R"("comment":" c "}},)"
      R"({"title":"Ssh2","notes":" sn ","ssh_key":{"private_key":"K","comment":"  "}},)"
      R"({"title":"Note","subtitle":" kept ","notes":"x"})");
  ASSERT_EQ(items.size(), 7u);

  const auto& login = body_of<vault_core::LoginBody>(items[0]);
  EXPECT_EQ(items[0].title.view(), "Mail");
  EXPECT_EQ(view_of(login.username), "me");
  EXPECT_EQ(view_of(login.password), " pw ");
  EXPECT_EQ(view_of(login.totp), " JBSW ");
  EXPECT_EQ(view_of(login.notes), "n");
  // The second url is empty and is dropped, not kept as a blank entry. The blank tag between t and
  // u goes the same way, and the order of the others stays.
  ASSERT_EQ(login.urls.size(), 1u);
  EXPECT_EQ(login.urls[0].url.view(), "https://www.m.example/a");
  EXPECT_EQ(view_of(items[0].subtitle), "me");  // the body's, not the export's
  ASSERT_EQ(items[0].tags.size(), 2u);
  EXPECT_EQ(items[0].tags[0].view(), "t");
  EXPECT_EQ(items[0].tags[1].view(), "u");
  EXPECT_TRUE(items[0].favorite);

  const auto& card = body_of<vault_core::CreditCardBody>(items[1]);
  // Only the outer blanks go; the spaces between the groups of digits stay.
  EXPECT_EQ(card.number.view(), "4111 1111 1111 1234");
  EXPECT_EQ(view_of(card.cardholder), "Ann");
  EXPECT_EQ(view_of(card.cvv), " 123 ");
  EXPECT_EQ(view_of(card.pin), " 0000 ");
  EXPECT_EQ(view_of(card.brand), "Visa");
  // The expiry is " 2027 - 09 ": blanks around either part are ignored, and the leading zero of
  // the month does no harm.
  EXPECT_EQ(card.expiry_year, 2027);
  EXPECT_EQ(card.expiry_month, 9);
  EXPECT_FALSE(card.issuer);
  EXPECT_EQ(view_of(card.notes), "cn");
  // The subtitle comes from the body, the last four digits behind a mask, and takes the place of
  // the export's "sub".
  EXPECT_EQ(view_of(items[1].subtitle), "••••1234");

  const auto& wifi = body_of<vault_core::WifiBody>(items[2]);
  EXPECT_EQ(wifi.ssid.view(), "home");
  EXPECT_EQ(view_of(wifi.password), "wp");
  EXPECT_EQ(view_of(wifi.security), "WPA2");
  EXPECT_TRUE(wifi.hidden);

  const auto& api = body_of<vault_core::ApiTokenBody>(items[3]);
  EXPECT_EQ(api.token.view(), "k");
  // The members change names on the way: user_name becomes the key id, key_type the service and
  // url the endpoint.
  EXPECT_EQ(view_of(api.key_id), "id");
  EXPECT_EQ(view_of(api.service), "svc");
  EXPECT_EQ(view_of(api.endpoint), "https://e");
  EXPECT_EQ(view_of(api.expires_at), "2030-01-01");
  EXPECT_TRUE(api.scopes.empty());
  EXPECT_EQ(view_of(api.notes), "an");

  const auto& ssh = body_of<vault_core::SshKeyBody>(items[4]);
  // The key keeps its leading blank and its final line break.
  EXPECT_EQ(ssh.private_key.view(), " -----KEY----- \n");
  EXPECT_EQ(view_of(ssh.key_type), "ed25519");
  // The comment of the key wins over the notes of the item, which were "sn". The next item has a
  // blank comment, and there the item's notes are used, trimmed.
  EXPECT_EQ(view_of(ssh.notes), "c");
  EXPECT_FALSE(ssh.passphrase);
  EXPECT_EQ(view_of(body_of<vault_core::SshKeyBody>(items[5]).notes), "sn");

  // A note has no subtitle of its own to offer, so the one from the export is kept, trimmed.
  EXPECT_EQ(view_of(items[6].subtitle), "kept");
}

TEST_F(CxfImport, CardExpiry) {
  struct Row {
    std::string_view expiry;
    std::optional<int> year;
    std::optional<int> month;
  };
  // The year comes first, and each part is judged by itself. "1899-01" and "70000-1" lose the year
  // but keep month 1, while "2027-13" and "2030-0" keep the year and lose the month. "09-2027"
  // gives neither, as 9 is no year and 2027 no month. In "2030-256" the month must be checked
  // before it is narrowed, because 256 cut to eight bits would be 0. "+2030/+1/5" shows that a
  // plus sign is accepted and a third part ignored.
  const Row rows[] = {
      {"2027-09", 2027, 9},    {"2027/09", 2027, 9},  {"09-2027", {}, {}},    {"09/2027", {}, {}},
      {"2027", 2027, {}},      {"2027-13", 2027, {}}, {"", {}, {}},           {"1899-01", {}, 1},
      {"+2030/+1/5", 2030, 1}, {"2030-0", 2030, {}},  {"2030-256", 2030, {}}, {"70000-1", {}, 1},
  };
  std::string items;
  for (const Row& row : rows)
    items += std::string(items.empty() ? "" : ",") + R"({"title":"c","card":{"number":"1","expiry":")" +
             std::string(row.expiry) + "\"}}";
  ASSERT_EQ(from(items).size(), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(std::string(rows[i].expiry));
    const auto& card = body_of<vault_core::CreditCardBody>(store.items[i]);
    EXPECT_EQ(card.expiry_year ? std::optional<int>(*card.expiry_year) : std::nullopt, rows[i].year);
    EXPECT_EQ(card.expiry_month ? std::optional<int>(*card.expiry_month) : std::nullopt, rows[i].month);
  }
}

TEST_F(CxfImport, DisplayTitleFromUrlHostUserNameOrDefault) {
  struct Row {
    std::string_view item;
    std::string_view title;
  };
  const Row rows[] = {
      {R"({"title":"  ","urls":["https://www.www.mail.example.com:8443/x"]})", "mail.example.com"},
      {R"({"urls":["example.org/path?q"]})", "example.org"},
      {R"({"urls":["a://b://c/d"]})", "b"},
      {R"({"urls":["https://#frag"],"username":" me "})", "me"},
      {R"({"urls":["https://www."],"password":"p"})", "Imported item"},
      {R"({"username":"u"})", "u"},
      {R"({"urls":["WWW.Big.example"]})", "WWW.Big.example"},
  };
  std::string items;
  for (const Row& row : rows) items += std::string(items.empty() ? "" : ",") + std::string(row.item);
  ASSERT_EQ(from(items).size(), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) EXPECT_EQ(store.items[i].title.view(), rows[i].title);
}

TEST_F(CxfImport, CustomFieldsOfTheMainItem) {
  // Four fields go in and three come out. The one with a blank label and a blank value is dropped,
  // a value without a label gets the label "Field", and a label without a value is kept. Labels
  // are trimmed, but the value " x " is not.
  const ItemPayload& item = only(R"({"title":"T","fields":[{"label":"","value":"v"},{"label":" ","value":"  "},)"
                                 R"({"label":" L ","value":" x ","concealed":true},{"label":"E"}]})");
  EXPECT_EQ(body_of<vault_core::SecureNoteBody>(item).content.view(), "");
  ASSERT_EQ(item.custom_fields.size(), 3u);
  EXPECT_EQ(item.custom_fields[0].label.view(), "Field");
  EXPECT_EQ(item.custom_fields[0].value.view(), "v");
  EXPECT_EQ(item.custom_fields[0].field_type, CustomFieldType::Text);
  EXPECT_EQ(item.custom_fields[1].label.view(), "L");
  EXPECT_EQ(item.custom_fields[1].value.view(), " x ");
  EXPECT_EQ(item.custom_fields[1].field_type, CustomFieldType::Concealed);
  EXPECT_EQ(item.custom_fields[2].label.view(), "E");
  EXPECT_EQ(item.custom_fields[2].value.view(), "");
}

TEST_F(CxfImport, PasskeyItems) {
  // The export item holds nothing but a passkey, so no main item is made and the passkey becomes
  // the only item. Its rp_id keeps its blanks in the title, the notes and the field, while the
  // user name is trimmed for the subtitle.
  const auto& items = from("{\"passkeys\":[" + passkey("  example.com ", -7) + "]}");
  ASSERT_EQ(items.size(), 1u);
  const ItemPayload& key = items[0];
  EXPECT_EQ(key.title.view(), "  example.com ");
  EXPECT_EQ(view_of(key.subtitle), "bob");
  ASSERT_EQ(key.tags.size(), 1u);
  EXPECT_EQ(key.tags[0].view(), "passkey");
  EXPECT_EQ(view_of(body_of<vault_core::CustomItemBody>(key).notes), "Passkey for   example.com ");
  struct Expected {
    std::string_view label;
    CustomFieldType type;
    std::string_view value;
  };
  // The order of these fields matters: other tests in this file find the algorithm at index 2 and
  // the rp_id at index 3. The user handle is concealed along with the credential id and the
  // private key.
  const Expected expected[] = {{"passkey_credential_id", CustomFieldType::Concealed, "cred"},
                               {"passkey_private_key", CustomFieldType::Concealed, "key"},
                               {"passkey_algorithm", CustomFieldType::Text, "-7"},
                               {"passkey_rp_id", CustomFieldType::Text, "  example.com "},
                               {"passkey_user_handle", CustomFieldType::Concealed, "handle"}};
  ASSERT_EQ(key.custom_fields.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(key.custom_fields[i].label.view(), expected[i].label);
    EXPECT_EQ(key.custom_fields[i].field_type, expected[i].type);
    EXPECT_EQ(key.custom_fields[i].value.view(), expected[i].value);
  }
}

// A passkey that cannot sign in is left out with a word saying why.
TEST_F(CxfImport, UnusablePasskeysAreLeftOutWithTheirReason) {
  // Item 1 has only the passkey with algorithm -257, so once that is left out the item has no
  // usable fields and is the 1 in the second count. Item 2 gives the login and the passkey d, the
  // 2 imported. Its three dropped passkeys each add a message but do not raise the second count.
  const ImportResultDto result =
      run("{\"items\":[{\"passkeys\":[" + passkey("a", -257) + "]},{\"title\":\"L\",\"username\":\"u\",\"passkeys\":[" +
          passkey("b", -8, R"("credential_id":"","private_key":"k")") + "," +
          passkey("c", -7, R"("credential_id":"c","private_key":"")") + "," + passkey(" ", -7) + "," +
          passkey("d", -8) + "]}]}");
  EXPECT_EQ(result,
            (ImportResultDto{
                2,
                1,
                {"Item 1: the passkey for a is left out: its algorithm -257 is neither ES256 (-7) nor Ed25519 (-8)",
                 "Item 1: no usable fields", "Item 2 \"L\": the passkey for b is left out: it has no credential id",
                 "Item 2 \"L\": the passkey for c is left out: it has no private key",
                 "Item 2 \"L\": a passkey is left out: it names no site"}}));
  ASSERT_EQ(store.items.size(), 2u);
  EXPECT_EQ(store.items[0].body.kind(), ItemKind::Login);
  EXPECT_EQ(store.items[1].title.view(), "L");  // the item's title, not the relying party
  EXPECT_EQ(store.items[1].custom_fields[2].value.view(), "-8");
}

TEST_F(CxfImport, MessagesAndFailedSaves) {
  // Saves are counted from 1. The item "Only" is never saved, so save 1 is the login L and save 2
  // the passkey a, which fails. The import goes on to b: two items are stored, and the second
  // count is 3, for Item 1, the passkey a and Item 3.
  store.failing_saves = {2};
  const ImportResultDto result =
      run("{\"items\":[{\"title\":\" Only \"},{\"title\":\"L\",\"username\":\"u\",\"passkeys\":[" + passkey("a", -7) +
          "," + passkey("b", -7) + "]},{}]}");
  EXPECT_EQ(result,
            (ImportResultDto{2,
                             3,
                             {"Item 1 \"Only\": no usable fields",
                              "Item 2 \"L\": couldn't save it: invalid data: disk full", "Item 3: no usable fields"}}));
  ASSERT_EQ(store.items.size(), 2u);
  EXPECT_EQ(store.items[1].custom_fields[3].value.view(), "b");

  vault_core::testing::set_import_language(true);
  // A new store starts counting saves again, so the failing save 1 is the first one of this
  // import. Only the third item gets that far. Its message shows no title because the export gave
  // none; the default title is not put into messages.
  store = CollectedItems{};
  store.failing_saves = {1};
  EXPECT_EQ(run(R"({"items":[{"title":"T"},{},{"urls":["https://"],"password":"p","fields":[{"value":"v"}]}]})"),
            (ImportResultDto{
                0, 3, {"第 1 项「T」:无可用字段", "第 2 项:无可用字段", "第 3 项 写入失败:invalid data: disk full"}}));
  // The store is not replaced this time, only its failing saves are cleared. The default title and
  // the default field label follow the import language, just as the messages do.
  store.failing_saves = {};
  ASSERT_EQ(run(R"({"items":[{"password":"p","fields":[{"value":"v"}]}]})").imported, 1u);
  EXPECT_EQ(store.items.back().title.view(), "导入的条目");
  EXPECT_EQ(store.items.back().custom_fields.at(0).label.view(), "字段");
}

// The same import against a real vault. This fixture sets no import language, so its tests should
// not compare message texts.
class CxfBatch : public vault_core::testing::VaultTest {};

TEST_F(CxfBatch, ItemsReachTheVault) {
  auto result = vault_core::manager::import_cxf_batch(
      vault(), keys_, "{\"items\":[{\"title\":\"T\",\"password\":\"p\",\"passkeys\":[" + passkey("a", -7) + "]}]}",
      vault_core::testing::import_language());
  ASSERT_TRUE(result) << vault_core::testing::error_text(result);
  // One item of the export becomes two in the vault, the login T and its passkey. The listing is
  // asked as well, so the count does not rest on the result alone.
  EXPECT_EQ(*result, (ImportResultDto{2, 0, {}}));
  EXPECT_EQ(vault().listing().list_items(keys_, {})->size(), 2u);
  // An object stands here where the list of items belongs, and the batch reports the error instead
  // of an empty result.
  EXPECT_FALSE(vault_core::manager::import_cxf_batch(vault(), keys_, "[{}]", vault_core::testing::import_language()));
}

}  // namespace import_cxf_test
