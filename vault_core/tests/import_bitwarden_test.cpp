// The Bitwarden importer: kinds by type, bodies, custom fields, folder
// tags, the messages of items left out, and the batch on a real vault.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/tests/temp_dir.hpp"

#include "vault_core/import/bitwarden/import.hpp"
#include "vault_core/import/cxf/import.hpp"
#include "vault_core/manager/import_batches.hpp"
#include "vault_core/tests/command_output.hpp"
#include "vault_core/tests/import_error_words.hpp"
#include "vault_core/tests/import_language.hpp"
#include "vault_core/tests/import_test_items.hpp"
#include "vault_core/tests/vault_fixture.hpp"

namespace import_bitwarden_test {

namespace bitwarden = vault_core::import::bitwarden;
using import_test_items::CollectedItems;
using import_test_items::view_of;
using vault_core::CreditCardBody;
using vault_core::CustomFieldType;
using vault_core::IdentityBody;
using vault_core::ImportResultDto;
using vault_core::ItemPayload;
using vault_core::LoginBody;
using vault_core::SecureNoteBody;
using vault_core::SshKeyBody;

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string without_line_end(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

class BitwardenImport : public ::testing::Test {
 protected:
  void SetUp() override { vault_core::testing::set_import_language(false); }
  void TearDown() override { vault_core::testing::set_import_language(true); }
  ImportResultDto run(std::string_view text) {
    auto result = bitwarden::import_json(text, store.creator(), vault_core::testing::import_language());
    EXPECT_TRUE(result) << vault_core::testing::error_text(result);
    return result ? *result : ImportResultDto{};
  }
  // The one item of an export holding `item`.
  const ItemPayload& only(std::string_view item) {
    EXPECT_EQ(run("{\"items\":[" + std::string(item) + "]}").imported, 1u) << item;
    static const ItemPayload none;
    return store.items.size() == 1 ? store.items[0] : none;
  }
  template <class Body>
  const Body& body_of(const ItemPayload& item) {
    const Body* body = item.body.get_if<Body>();
    EXPECT_NE(body, nullptr);
    static const Body none;
    return body != nullptr ? *body : none;
  }
  CollectedItems store;
};

TEST_F(BitwardenImport, EmptyExportsImportNothing) {
  for (std::string_view text : {R"({"items":[]})", R"({"folders":[],"encrypted":false})", "[[],[]]", " {} \n"})
    EXPECT_EQ(run(text), ImportResultDto{}) << text;
}

TEST_F(BitwardenImport, UnreadableExportFailsWithThePosition) {
  for (std::string_view text : {"{", R"({"items":null})", R"({"items":[{"type":"1"}]})",
                                R"({"items":[{"name":"a","card":{"expMonth":7},"type":3}]})", "{} x",
                                R"({"items":[{"login":{"uris":[{"uri":"a","uri":"b"}]}}]})"}) {
    SCOPED_TRACE(std::string(text));
    auto result = bitwarden::import_json(text, store.creator(), vault_core::testing::import_language());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), vault_core::VaultError::Kind::Serialization);
    EXPECT_NE(result.error().describe().find("line 1 column"), std::string::npos) << result.error().describe();
  }
  EXPECT_EQ(store.saves, 0u);
}

// One byte that begins no UTF-8 sequence, anywhere in a JSON export, is
// refused by its line and column before any item is made, in either
// language, by Bitwarden's and the Credential Exchange import alike.
TEST_F(BitwardenImport, AByteThatIsNotUtf8IsRefusedByItsLineAndColumn) {
  namespace cxf = vault_core::import::cxf;
  struct Case {
    std::string text;
    std::string en;
    std::string zh;
  };
  const std::vector<Case> cases = {
      {"{\"items\":[{\"name\":\"a\xff\"}]}", "the file is not valid UTF-8 (line 1, column 21)",
       "文件不是有效的 UTF-8（第 1 行，第 21 列）"},
      // Columns count characters: "é" is one.
      {"{\n  \"items\": [\n    {\"name\": \"é\xc3\x28\"}]}", "the file is not valid UTF-8 (line 3, column 16)",
       "文件不是有效的 UTF-8（第 3 行，第 16 列）"},
      // Between the tokens, and a sequence cut short at the end.
      {"{\"items\":[]}\x80", "the file is not valid UTF-8 (line 1, column 13)",
       "文件不是有效的 UTF-8（第 1 行，第 13 列）"},
      {"\xEF\xBB\xBF{\"items\":[{\"name\":\"\xe2\x82", "the file is not valid UTF-8 (line 1, column 20)",
       "文件不是有效的 UTF-8（第 1 行，第 20 列）"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.en);
    for (const bool chinese : {false, true}) {
      vault_core::testing::set_import_language(chinese);
      using Import = vault_core::VaultResult<ImportResultDto> (*)(
          std::string_view, const vault_core::import::CreateItem&, vault_core::import::Language);
      for (const Import import : {Import(bitwarden::import_json), Import(cxf::import_document)}) {
        auto result = import(row.text, store.creator(), vault_core::testing::import_language());
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind(), vault_core::VaultError::Kind::InvalidArgument);
        EXPECT_EQ(result.error().text(), chinese ? row.zh : row.en);
        // The readers' own words: no finding for the input checks of the tests and fuzzing.
        if (!chinese) EXPECT_TRUE(import_error_words::only_codec_words(result.error().text()));
      }
    }
  }
  EXPECT_EQ(store.saves, 0u);
}

TEST_F(BitwardenImport, TitleFirstThenType) {
  const ImportResultDto result = run(R"({"items":[{"type":9},{"name":"A","type":10},{"name":"B","type":0},)"
                                     R"({"name":"   ","type":1},{"name":"  C  ","type":null}]})");
  EXPECT_EQ(result, (ImportResultDto{1,
                                     4,
                                     {"Item 1: no title", "Item 2 \"A\": unknown Bitwarden type: 10",
                                      "Item 3 \"B\": unknown Bitwarden type: 0", "Item 4: no title"}}));
  ASSERT_EQ(store.items.size(), 1u);
  EXPECT_EQ(store.items[0].title.view(), "C");
  EXPECT_EQ(body_of<LoginBody>(store.items[0]), LoginBody{});
  EXPECT_FALSE(store.items[0].subtitle);
  EXPECT_FALSE(store.items[0].favorite);
  EXPECT_TRUE(store.items[0].tags.empty());
}

TEST_F(BitwardenImport, LoginKeepsItsSecretsAsGiven) {
  const ItemPayload& item = only(
      R"({"name":"Mail","type":1,"notes":" n ","favorite":true,"login":{"username":" me ","password":" pw ",)"
      R"("totp":" otpauth://totp/x?secret=AB ","uris":[{"uri":"  "},{"uri":" a ","match":3},{"uri":null},{"match":0},)"
      R"({"uri":"https://b/"},{"uri":"a"}]}})");
  const auto& body = body_of<LoginBody>(item);
  EXPECT_EQ(view_of(body.username), "me");
  EXPECT_EQ(view_of(body.password), " pw ");
  EXPECT_EQ(view_of(body.totp), " otpauth://totp/x?secret=AB ");
  EXPECT_EQ(view_of(body.notes), "n");
  ASSERT_EQ(body.urls.size(), 3u);
  EXPECT_EQ(body.urls[0].url.view(), "a");
  EXPECT_EQ(body.urls[1].url.view(), "https://b/");
  EXPECT_EQ(body.urls[2].url.view(), "a");
  // Bitwarden's "exact" stays exact; no setting is the domain.
  EXPECT_EQ(body.urls[0].match_mode, vault_core::UrlMatchMode::Exact);
  EXPECT_EQ(body.urls[1].match_mode, vault_core::UrlMatchMode::BaseDomain);
  EXPECT_EQ(body.urls[2].match_mode, vault_core::UrlMatchMode::BaseDomain);
  EXPECT_EQ(view_of(item.subtitle), "me");
  EXPECT_TRUE(item.favorite);
}

TEST_F(BitwardenImport, EmptySecretsAreAbsent) {
  const auto& body = body_of<LoginBody>(only(R"({"name":"x","login":{"password":"","totp":"","uris":[]}})"));
  EXPECT_FALSE(body.password);
  EXPECT_FALSE(body.totp);
  EXPECT_FALSE(body.urls.size());
}

TEST_F(BitwardenImport, SecureNoteAndIdentity) {
  ASSERT_EQ(run(R"({"items":[{"name":"N","type":2},{"name":"M","type":2,"notes":" text "},)"
                R"({"name":"I","type":4,"notes":"dropped","identity":{"country":"X"}},)"
                R"({"name":"J","type":4,"identity":{"address1":" A ","address2":"  ","city":"B","country":"C",)"
                R"("firstName":" F ","lastName":"L","email":"e","phone":"p","state":null}},{"name":"K","type":4}]})")
                .imported,
            5u);
  EXPECT_EQ(body_of<SecureNoteBody>(store.items[0]).content.view(), "");
  EXPECT_EQ(body_of<SecureNoteBody>(store.items[1]).content.view(), "text");
  EXPECT_FALSE(store.items[1].subtitle);
  const auto& only_country = body_of<IdentityBody>(store.items[2]);
  EXPECT_EQ(view_of(only_country.nationality), "X");
  EXPECT_EQ(view_of(only_country.address), "X");
  const auto& full = body_of<IdentityBody>(store.items[3]);
  EXPECT_EQ(view_of(full.address), "A, B, C");
  EXPECT_EQ(view_of(full.nationality), "C");
  EXPECT_EQ(view_of(full.first_name), "F");
  EXPECT_EQ(view_of(full.last_name), "L");
  EXPECT_EQ(view_of(full.email), "e");
  EXPECT_EQ(view_of(full.phone), "p");
  EXPECT_FALSE(full.gender);
  EXPECT_FALSE(store.items[3].subtitle);
  EXPECT_EQ(body_of<IdentityBody>(store.items[4]), IdentityBody{});
}

// Type 5 as Bitwarden writes it, with a key that ssh-keygen made: the
// private key arrives byte for byte (its line breaks included), with the
// public key, fingerprint and notes beside it.
TEST_F(BitwardenImport, SshKeyItemKeepsTheKeyWhole) {
  const base::testing::TempDir dir("orbalen-bw-ssh");
  const std::string key = (dir / "id").string();
  ASSERT_EQ(std::system(("ssh-keygen -q -t ed25519 -N '' -C deploy@host -f '" + key + "'").c_str()), 0)
      << "ssh-keygen is missing (scripts/setup installs openssh-client)";
  const std::string private_text = file_text(key);
  const std::string public_line = without_line_end(file_text(key + ".pub"));
  // "256 SHA256:... deploy@host (ED25519)"
  const std::string listed = vault_core::testing::command_output("ssh-keygen -l -E sha256 -f '" + key + ".pub'");
  const std::string fingerprint = listed.substr(listed.find(' ') + 1, listed.find(" deploy@") - listed.find(' ') - 1);
  ASSERT_TRUE(fingerprint.starts_with("SHA256:")) << listed;
  const nlohmann::json item = {
      {"type", 5},
      {"name", "Deploy key"},
      {"notes", " for the build host "},
      {"sshKey", {{"privateKey", private_text}, {"publicKey", public_line}, {"keyFingerprint", fingerprint}}}};
  const ItemPayload& got = only(item.dump());
  EXPECT_EQ(got.title.view(), "Deploy key");
  const auto& body = body_of<SshKeyBody>(got);
  EXPECT_EQ(body.private_key.view(), private_text);
  EXPECT_EQ(view_of(body.public_key), public_line);
  EXPECT_EQ(view_of(body.fingerprint), fingerprint);
  EXPECT_EQ(view_of(body.notes), "for the build host");
  EXPECT_FALSE(body.passphrase);
  EXPECT_TRUE(got.custom_fields.empty());
}

TEST_F(BitwardenImport, CardExpiryTexts) {
  struct Row {
    std::string_view month;
    std::string_view year;
    std::optional<int> expiry_month;
    std::optional<int> expiry_year;
  };
  const Row rows[] = {
      {"07", "29", 7, 2029},      {"+7", "99", 7, 2099},   {"13", "100", 13, 100},
      {"July", "2031", {}, 2031}, {"-1", "70000", {}, {}}, {" 255 ", "+", 255, {}},
      {"256", "", {}, {}},        {"", "0", {}, 2000},     {"+", "65535", {}, 65535},
  };
  std::string items;
  for (const Row& row : rows)
    items += std::string(items.empty() ? "" : ",") + R"({"name":"c","type":3,"card":{"expMonth":")" +
             std::string(row.month) + R"(","expYear":")" + std::string(row.year) + "\"}}";
  ASSERT_EQ(run("{\"items\":[" + items + "]}").imported, std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(std::string(rows[i].month) + " " + std::string(rows[i].year));
    const auto& card = body_of<CreditCardBody>(store.items[i]);
    EXPECT_EQ(card.expiry_month ? std::optional<int>(*card.expiry_month) : std::nullopt, rows[i].expiry_month);
    EXPECT_EQ(card.expiry_year ? std::optional<int>(*card.expiry_year) : std::nullopt, rows[i].expiry_year);
  }
}

TEST_F(BitwardenImport, CardBody) {
  ASSERT_EQ(run(R"({"items":[{"name":"V","type":3,"notes":"n","card":{"cardholderName":" Ann ",)"
                R"("number":" 4111 1111 1111 1234 ","brand":" Visa ","code":" 123 "}},{"name":"E","type":3}]})")
                .imported,
            2u);
  const auto& card = body_of<CreditCardBody>(store.items[0]);
  EXPECT_EQ(view_of(card.cardholder), "Ann");
  EXPECT_EQ(card.number.view(), "4111 1111 1111 1234");
  EXPECT_EQ(view_of(card.brand), "Visa");
  EXPECT_EQ(view_of(card.cvv), "123");
  EXPECT_EQ(view_of(card.notes), "n");
  EXPECT_FALSE(card.issuer);
  EXPECT_FALSE(card.pin);
  EXPECT_EQ(view_of(store.items[0].subtitle), "••••1234");
  EXPECT_EQ(body_of<CreditCardBody>(store.items[1]), CreditCardBody{});
  EXPECT_FALSE(store.items[1].subtitle);
}

TEST_F(BitwardenImport, CustomFields) {
  const ItemPayload& item = only(
      R"({"name":"x","type":2,"fields":[{"name":"","value":"v"},{"name":" ","value":""},{"value":null},)"
      R"({"name":" N ","value":null},{"name":"Level","value":"  Gold ","type":1},{"name":"t","value":"2","type":2},)"
      R"({"name":"  ","value":" "}]})");
  struct Expected {
    std::string_view label;
    std::string_view value;
    CustomFieldType type;
  };
  const Expected expected[] = {{"field", "v", CustomFieldType::Text},
                               {"N", "", CustomFieldType::Text},
                               {"Level", "  Gold ", CustomFieldType::Concealed},
                               {"t", "2", CustomFieldType::Text},
                               {"field", " ", CustomFieldType::Text}};
  ASSERT_EQ(item.custom_fields.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(item.custom_fields[i].label.view(), expected[i].label);
    EXPECT_EQ(item.custom_fields[i].value.view(), expected[i].value);
    EXPECT_EQ(item.custom_fields[i].field_type, expected[i].type);
    EXPECT_EQ(item.custom_fields[i].order, 0u);
    EXPECT_EQ(item.custom_fields[i].id.bytes[6] >> 4, 7);  // a time-ordered id
  }
  EXPECT_NE(item.custom_fields[0].id, item.custom_fields[1].id);
}

TEST_F(BitwardenImport, FoldersBecomeTags) {
  ASSERT_EQ(run(R"({"folders":[{"id":"f","name":"Old"},{"id":"f","name":" Work "},{"id":"b","name":"  "},)"
                R"({"id":"n"},{"name":"no id"}],"items":[{"name":"1","folderId":"f"},{"name":"2","folderId":"b"},)"
                R"({"name":"3","folderId":"nowhere"},{"name":"4","folderId":"F"},{"name":"5","folderId":"n"},)"
                R"({"name":"6","favorite":null}]})")
                .imported,
            6u);
  ASSERT_EQ(store.items[0].tags.size(), 1u);
  EXPECT_EQ(store.items[0].tags[0].view(), "Work");
  for (std::size_t i = 1; i < 6; ++i) EXPECT_TRUE(store.items[i].tags.empty()) << i;
  EXPECT_FALSE(store.items[5].favorite);
}

TEST_F(BitwardenImport, FailedSaveSkipsOnlyThatItem) {
  store.failing_saves = {3};
  const ImportResultDto result = run(R"({"items":[{"name":"1"},{"name":"2"},{"name":"3"},{"name":"4"},{"name":"2"}]})");
  EXPECT_EQ(result, (ImportResultDto{4, 1, {"Item 3 \"3\": couldn't save it: invalid data: disk full"}}));
  ASSERT_EQ(store.items.size(), 4u);
  EXPECT_EQ(store.items[3].title.view(), "2");  // equal titles stay separate items
}

TEST_F(BitwardenImport, ChineseMessages) {
  vault_core::testing::set_import_language(true);
  store.failing_saves = {1};
  EXPECT_EQ(run(R"({"items":[{},{"name":"a","type":11},{"name":"b"}]})").messages,
            (std::vector<std::string>{"第 1 项：空标题", "第 2 项「a」：未知的 Bitwarden 类型:11",
                                      "第 3 项「b」：写入失败：invalid data: disk full"}));
}

class BitwardenBatch : public vault_core::testing::VaultTest {};

TEST_F(BitwardenBatch, ItemsReachTheVault) {
  auto result = vault_core::manager::import_bitwarden_batch(
      vault(), keys_, R"({"items":[{"name":"A","login":{"password":" pw "}},{"name":"B","type":2}]})",
      vault_core::testing::import_language());
  ASSERT_TRUE(result) << vault_core::testing::error_text(result);
  EXPECT_EQ(*result, (ImportResultDto{2, 0, {}}));
  auto listed = vault().listing().list_items(keys_, {});
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->size(), 2u);
  auto broken =
      vault_core::manager::import_bitwarden_batch(vault(), keys_, "[1]", vault_core::testing::import_language());
  ASSERT_FALSE(broken);
  EXPECT_EQ(vault().listing().list_items(keys_, {})->size(), 2u);
}

}  // namespace import_bitwarden_test
