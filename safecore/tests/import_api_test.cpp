// The import entry points: input checks before the vault, the vault's state,
// a rotation's staging, and the result the importer hands back.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "safecore/api/vault/import.hpp"
#include "safecore/tests/item_fixture.hpp"

namespace import_api_test {

using namespace safecore;
using namespace safecore::test;
namespace api = safecore::api::vault;

// Each test starts with an open "default" vault and English replies, so the literals below can be
// English without further setup. A test that switches to Chinese has to switch back itself before
// it compares English text again.
class ImportApi : public ItemVaults {
 protected:
  void SetUp() override {
    open_vault("default");
    state.reply_language().set_chinese(false);
  }
  // Runs even when a test stops at a failed ASSERT, so the language ends up Chinese whichever one
  // the test was using.
  void TearDown() override { state.reply_language().set_chinese(true); }
  static base::SecretString text(std::string_view t) { return base::SecretString(t); }
  // Reads in binary because some of these files are archives or databases, whose bytes must not
  // pass through newline translation. A file that can't be opened gives an empty string, which
  // then shows up as a failed import in the test.
  static std::string real_text(std::string_view name) {
    std::ifstream in(std::filesystem::path(ORBALEN_TESTDATA_DIR) / "import" / "real" / name, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  // Counts through the default filter. The test of item-by-item formats lists with everything()
  // instead, because it also has to see archived and trashed items.
  std::size_t item_count() {
    auto& h = handle("default");
    return h.manager.listing().list_items(h.keys, {})->size();
  }
};

// The values a current Bitwarden export holds that must not vanish: a
// login's passkey, its master-password check, the bank account, licence and
// passport kinds, and a "fields" that is null.
TEST_F(ImportApi, BitwardenPasskeysRepromptAndDocumentKindsComeIn) {
  // Five items, one of them with two passkeys. The second passkey differs from the first where it
  // matters: its algorithm is RSA and its curve is empty, so it is the one expected to be left
  // out.
  const std::string file = R"({"encrypted":false,"folders":[],"items":[
    {"type":1,"name":"Shop","reprompt":1,"fields":null,"login":{"username":"me","password":"pw",
      "uris":[{"uri":"https://shop.example","match":null}],
      "fido2Credentials":[{"credentialId":"0190a0b0-c0d0-7e0f-a1b2-c3d4e5f60718","keyType":"public-key",
        "keyAlgorithm":"ECDSA","keyCurve":"P-256","keyValue":"AAEC","rpId":"shop.example","userHandle":"dXNlcg",
        "userName":"me","counter":"0","rpName":"Shop","userDisplayName":"Me","discoverable":"true"},
        {"credentialId":"b64.AQID","keyAlgorithm":"RSA","keyCurve":"","keyValue":"AAEC","rpId":"old.example"}]}},
    {"type":6,"name":"Checking","reprompt":0,"notes":"n","bankAccount":{"bankName":"First Bank",
      "accountNumber":"12345","routingNumber":"021000021","iban":"DE89","nameOnAccount":"Me"}},
    {"type":7,"name":"Licence","driversLicense":{"firstName":"Ann","lastName":"Lee","licenseNumber":"D123",
      "issuingCountry":"US","expirationDate":"2030-01-01"}},
    {"type":8,"name":"Passport","passport":{"surname":"Lee","givenName":"Ann","passportNumber":"P999",
      "issuingCountry":"GB","dateOfBirth":"1990-02-03"}},
    {"type":1,"name":"Counter","login":{"totp":"otpauth://hotp/x?secret=JBFHX9CSUMMI2IFV&counter=3"}}]})";
  auto result = api::import_bitwarden_json(state, text(file));
  ASSERT_TRUE(result) << result.error().debug();
  EXPECT_EQ(result->imported, 6u);  // five items and the usable passkey
  // Two lines although just one thing was left out: skip_details also carries remarks about items
  // that did come in, here the login whose one-time code became text. The order is that of the
  // items in the file.
  ASSERT_EQ(result->skip_details.size(), 2u);
  // Looks for the site name alone, so the rest of the sentence can be reworded without breaking
  // this test.
  EXPECT_NE(result->skip_details[0].find("old.example"), std::string::npos) << result->skip_details[0];
  // A counter-based code would never be accepted as a time-based one: kept as text, with a word.
  EXPECT_EQ(result->skip_details[1], "“Counter”: one-time code kept as text: format not supported");

  auto& h = handle("default");
  // The login and the passkey made from it share the title "Shop". The "+" after custom items
  // keeps their keys apart; without it emplace would silently drop the second one and the map
  // would hold five entries, not six.
  std::map<std::string, vault_core::ItemPayload> by_title;
  for (const auto& entry : *h.manager.listing().list_items(h.keys, {}))
    by_title.emplace(std::string(entry.title.view()) + (entry.item_type == vault_core::ItemKind::CustomItem ? "+" : ""),
                     *h.manager.get_item(h.keys, entry.id));
  ASSERT_EQ(by_title.size(), 6u);
  const auto* counter = by_title.at("Counter").body.get_if<vault_core::LoginBody>();
  ASSERT_NE(counter, nullptr);
  // Both halves matter: the one-time code slot must stay empty, and the whole otpauth address must
  // survive unchanged in a custom field, with its counter, so the user loses nothing.
  EXPECT_FALSE(counter->totp);
  ASSERT_EQ(by_title.at("Counter").custom_fields.size(), 1u);
  EXPECT_EQ(by_title.at("Counter").custom_fields[0].value.view(), "otpauth://hotp/x?secret=JBFHX9CSUMMI2IFV&counter=3");
  // The flag follows the file's "reprompt" value: 1 on the shop login turns it on, 0 on the bank
  // account leaves it off.
  EXPECT_TRUE(by_title.at("Shop").security_flags.require_reauth);
  EXPECT_FALSE(by_title.at("Checking").security_flags.require_reauth);

  const auto& passkey = by_title.at("Shop+");
  std::map<std::string, std::string> fields;
  // Indexing the map with a label that is absent yields an empty string, so a missing passkey
  // field fails its comparison below with a readable message instead of throwing.
  for (const auto& field : passkey.custom_fields) fields[std::string(field.label.view())] = field.value.view();
  EXPECT_EQ(fields["passkey_rp_id"], "shop.example");
  // The file gives this id as a UUID, and the vault keeps its 16 raw bytes in unpadded base64url.
  // The first three bytes, 01 90 a0, become "AZCg", and the 16 bytes together become 22
  // characters.
  EXPECT_EQ(fields["passkey_credential_id"], "AZCgsMDQfg-hssPU5fYHGA");
  EXPECT_EQ(fields["passkey_private_key"], "AAEC");
  // The file's pair of ECDSA and P-256 is stored as the COSE algorithm number for ES256, which is
  // -7.
  EXPECT_EQ(fields["passkey_algorithm"], "-7");
  EXPECT_EQ(fields["passkey_user_handle"], "dXNlcg");

  const auto* bank = by_title.at("Checking").body.get_if<vault_core::BankAccountBody>();
  ASSERT_NE(bank, nullptr);
  EXPECT_EQ(bank->bank.view(), "First Bank");
  EXPECT_EQ(bank->account_number->view(), "12345");
  // The routing number has to land in the field shared with SWIFT codes, while the IBAN keeps a
  // field of its own.
  EXPECT_EQ(bank->routing_or_swift->view(), "021000021");
  EXPECT_EQ(bank->iban->view(), "DE89");
  EXPECT_EQ(bank->notes->view(), "n");
  // What the kind has no field for is kept as a field of its own.
  ASSERT_EQ(by_title.at("Checking").custom_fields.size(), 1u);
  EXPECT_EQ(by_title.at("Checking").custom_fields[0].label.view(), "nameOnAccount");

  const auto* licence = by_title.at("Licence").body.get_if<vault_core::DriverLicenseBody>();
  ASSERT_NE(licence, nullptr);
  // The licence body has one name field, so the first and last name are joined with a space. The
  // passport body below keeps the two apart, with "surname" as last name and "givenName" as first
  // name.
  EXPECT_EQ(licence->holder_name->view(), "Ann Lee");
  EXPECT_EQ(licence->number.view(), "D123");
  EXPECT_EQ(licence->country->view(), "US");
  EXPECT_EQ(licence->expires_at->view(), "2030-01-01");

  const auto* passport = by_title.at("Passport").body.get_if<vault_core::PassportBody>();
  ASSERT_NE(passport, nullptr);
  EXPECT_EQ(passport->last_name->view(), "Lee");
  EXPECT_EQ(passport->first_name->view(), "Ann");
  EXPECT_EQ(passport->number.view(), "P999");
  EXPECT_EQ(passport->date_of_birth->view(), "1990-02-03");
}

// A file imported again (say after a stop that hid the first result) finds
// its items in the vault and adds none; a login that changed comes in.
TEST_F(ImportApi, TheSameFileImportedTwiceDoublesNothing) {
  const std::string file = real_text("bitwarden.json");
  auto first = api::import_bitwarden_json(state, text(file));
  ASSERT_TRUE(first) << first.error().debug();
  // The baseline for the rest of the test: with nothing skipped here, the 14 skips of a later run
  // can come from nothing but items already stored.
  EXPECT_EQ(first->imported, 14u);
  EXPECT_EQ(first->skipped, 0u);

  // Repeating in both languages shows that recognising a stored item doesn't depend on the reply
  // language. The 14 known items are counted one by one in skipped but reported in a single line.
  for (const bool chinese : {false, true}) {
    state.reply_language().set_chinese(chinese);
    auto again = api::import_bitwarden_json(state, text(file));
    ASSERT_TRUE(again) << again.error().debug();
    EXPECT_EQ(again->imported, 0u);
    EXPECT_EQ(again->skipped, 14u);
    EXPECT_EQ(again->skip_details,
              (std::vector<std::string>{chinese ? "14 条已在这个保险库里" : "14 already in this vault"}));
  }
  EXPECT_EQ(item_count(), 14u);

  // The same title and user with another password is another login.
  std::string changed = file;
  const std::string old_password = "SoNEwvU,kJ%-cIKJ9[c#S;]jB";
  // Checked first because replace throws when it is handed the position of a text that wasn't
  // found.
  ASSERT_NE(changed.find(old_password), std::string::npos);
  changed.replace(changed.find(old_password), old_password.size(), "a new one");
  // The loop above ended in Chinese, and the line expected below is in English.
  state.reply_language().set_chinese(false);
  auto third = api::import_bitwarden_json(state, text(changed));
  ASSERT_TRUE(third) << third.error().debug();
  // One changed login and 13 known ones make up the file's 14. The vault grows from 14 to 15,
  // because the login with the old password stays beside the new one and is not overwritten.
  EXPECT_EQ(third->imported, 1u);
  EXPECT_EQ(third->skip_details, (std::vector<std::string>{"13 already in this vault"}));
  EXPECT_EQ(item_count(), 15u);
}

// The formats that create their items one by one (1PUX, 1PIF, and KeePass
// entries with attachments or in the recycle bin) find what an earlier
// import of the file stored, archived or trashed, and add none of it again.
TEST_F(ImportApi, FilesCreatedItemByItemImportedTwiceDoubleNothing) {
  struct Case {
    std::string_view name;
    std::function<std::expected<api::ImportResultDto, FfiError>()> import;
  };
  const std::string pux = real_text("1PasswordExport.1pux");
  const std::string pif = real_text("1password.1pif");
  const std::string attachments = real_text("NewDatabase.kdbx");
  const std::string recycle_bin = real_text("RecycleBinWithData.kdbx");
  // The entry point takes the database as bytes, so the string read from disk is copied first. No
  // key file is passed; the password alone opens these databases.
  auto kdbx = [&](const std::string& file, std::string_view password) {
    const std::vector<std::uint8_t> bytes(file.begin(), file.end());
    return api::import_kdbx_database(state, bytes, text(password), std::nullopt);
  };
  const Case cases[] = {
      {"1PUX", [&] { return api::import_1pux_bundle(state, base::SecretBytes(pux.begin(), pux.end())); }},
      {"1PIF", [&] { return api::import_1pif_text(state, text(pif)); }},
      {"KeePass with attachments", [&] { return kdbx(attachments, "a"); }},
      {"KeePass with a recycle bin", [&] { return kdbx(recycle_bin, "123"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    auto& h = handle("default");
    // The cases share one vault, so it is emptied before each. Otherwise a format could find its
    // items already stored by the case before it, and the first import would not be a first one.
    // The everything() filter brings in what an earlier case left archived or in the trash.
    for (const auto& entry :
         *h.manager.listing().list_items(h.keys, vault_core::manager::ItemListFilter::everything())) {
      // A live item goes to the trash and is then purged; one that a case already imported into
      // the trash goes straight to the purge.
      if (!entry.is_trashed()) {
        ASSERT_TRUE(h.manager.edits().trash_item(h.keys, entry.id));
      }
      auto purged = h.manager.edits().purge_item(h.keys, entry.id);
      ASSERT_TRUE(purged) << purged.error().describe();
    }
    auto first = c.import();
    ASSERT_TRUE(first) << first.error().debug();
    // Without this an importer that stored nothing would pass the rest, since its second run would
    // also import 0 and leave the count unchanged.
    ASSERT_GT(first->imported, 0u);
    const std::size_t stored =
        h.manager.listing().list_items(h.keys, vault_core::manager::ItemListFilter::everything())->size();
    auto again = c.import();
    ASSERT_TRUE(again) << again.error().debug();
    EXPECT_EQ(again->imported, 0u);
    // What the first run skipped is skipped again, and everything it stored is now skipped too. A
    // first run with 5 imported and 2 skipped would give 7 here.
    EXPECT_EQ(again->skipped, first->skipped + first->imported);
    ASSERT_FALSE(again->skip_details.empty());
    // The summary comes last, after the lines about entries that the importer skips on every run.
    EXPECT_EQ(again->skip_details.back(), fmt::format("{} already in this vault", first->imported));
    EXPECT_EQ(h.manager.listing().list_items(h.keys, vault_core::manager::ItemListFilter::everything())->size(),
              stored);
  }
}

TEST_F(ImportApi, EmptyInputIsRefusedInEitherLanguageEvenWhenLocked) {
  for (const bool locked : {false, true}) {
    // The unlocked round comes first, and the lock then holds for the whole second round. Getting
    // the same answers in both shows that the input is checked before the vault's state.
    if (locked) lock_vault("default");
    for (const bool chinese : {true, false}) {
      state.reply_language().set_chinese(chinese);
      // Text made of whitespace alone counts as empty. The inputs differ on purpose: space,
      // newline and tab here, a carriage return further down, and a string of no characters for
      // the credential exchange.
      EXPECT_EQ(error_of(api::import_1pif_text(state, text(" \n\t "))),
                FfiError(FfiError::InvalidInput{chinese ? "1pif 内容为空" : "The .1pif file is empty"}));
      EXPECT_EQ(error_of(api::import_1pux_bundle(state, base::SecretBytes{})),
                FfiError(FfiError::InvalidInput{chinese ? "1pux 文件为空" : "The .1pux file is empty"}));
      EXPECT_EQ(error_of(api::import_bitwarden_json(state, text("\r\n "))),
                FfiError(FfiError::InvalidInput{chinese ? "Bitwarden JSON 为空" : "The Bitwarden JSON is empty"}));
      EXPECT_EQ(
          error_of(api::import_cxf_json(state, text(""))),
          FfiError(FfiError::InvalidInput{chinese ? "凭据交换数据为空" : "The credential exchange data is empty"}));
      // U+3000 is the ideographic space, three bytes in UTF-8, so trimming has to know Unicode
      // whitespace; removing ASCII blanks alone would leave it standing as content.
      EXPECT_EQ(error_of(api::import_lastpass_csv(state, text("\u3000\n"))),
                FfiError(FfiError::InvalidInput{chinese ? "LastPass CSV 为空" : "The LastPass CSV is empty"}));
    }
  }
}

TEST_F(ImportApi, LockedVaultAnswersNotUnlockedForRealInput) {
  lock_vault("default");
  EXPECT_EQ(error_of(api::import_1pif_text(state, text("{}"))), FfiError(FfiError::NotUnlocked{}));
  // Two bytes are enough to count as input but are no complete archive. The answer is still about
  // the lock, so the vault's state is looked at before the bytes are parsed.
  EXPECT_EQ(error_of(api::import_1pux_bundle(state, base::SecretBytes{'P', 'K'})), FfiError(FfiError::NotUnlocked{}));
  EXPECT_EQ(error_of(api::import_bitwarden_json(state, text("{}"))), FfiError(FfiError::NotUnlocked{}));
  EXPECT_EQ(error_of(api::import_cxf_json(state, text("{}"))), FfiError(FfiError::NotUnlocked{}));
  EXPECT_EQ(error_of(api::import_lastpass_csv(state, text("name"))), FfiError(FfiError::NotUnlocked{}));
}

TEST_F(ImportApi, RotationStagingRefusesImports) {
  // From here until the matching call with false, the state turns item writes away, as it does
  // while a rotation is being staged.
  ASSERT_TRUE(state.refuse_item_writes(true));
  const FfiError refused = FfiError::Unavailable{std::string(session::rotation_in_progress_text)};
  EXPECT_EQ(error_of(api::import_1pif_text(state, text(R"({"title":"a"})"))), refused);
  // A lone 'x' is no archive and gives Corrupted when writes are allowed, as the next test shows.
  // Here the refusal wins, so it comes before parsing.
  EXPECT_EQ(error_of(api::import_1pux_bundle(state, base::SecretBytes{'x'})), refused);
  ASSERT_TRUE(state.refuse_item_writes(false));
}

TEST_F(ImportApi, ResultAndImporterErrorsPassThrough) {
  // Two 1PIF lines: a titled note that comes in, and an empty object that is skipped for lack of a
  // title. Skipped entries don't fail the import, and the numbering in the messages starts at 1.
  auto result =
      api::import_1pif_text(state, text("{\"title\":\"Note\",\"typeName\":\"securenotes.SecureNote\"}\n{}\n"));
  ASSERT_TRUE(result) << result.error().debug();
  EXPECT_EQ(result->imported, 1u);
  EXPECT_EQ(result->skipped, 1u);
  EXPECT_EQ(result->skip_details, (std::vector<std::string>{"Item 2: skipped (no title)"}));
  EXPECT_EQ(error_of(api::import_1pux_bundle(state, base::SecretBytes{'x'})).kind_name(), "Corrupted");
  // Not blank, so it passes the empty check, but it holds no item. The importer refuses it rather
  // than reporting a success with zero items.
  EXPECT_EQ(error_of(api::import_1pif_text(state, text("***\n"))).kind_name(), "Corrupted");
}

// The importers word their lines in the language of the replies, which is
// all the UI sets: two imports in a row in two languages each get their own.
TEST_F(ImportApi, ImportersWordTheirLinesInTheRepliesLanguage) {
  struct Case {
    bool chinese;
    std::vector<std::string> bitwarden, one_pif;
  };
  // Chinese comes back a third time so that a language remembered from an earlier import would be
  // caught in both directions of the switch.
  const Case cases[] = {
      {true, {"第 1 项「A」：未知的 Bitwarden 类型:9"}, {"第 2 项：没有标题，已跳过"}},
      {false, {"Item 1 \"A\": unknown Bitwarden type: 9"}, {"Item 2: skipped (no title)"}},
      {true, {"第 1 项「A」：未知的 Bitwarden 类型:9"}, {"第 2 项：没有标题，已跳过"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chinese ? "zh" : "en");
    state.reply_language().set_chinese(c.chinese);
    // An item of unknown type is not stored, so the same text can be imported in each round
    // without an "already in this vault" line joining the expected one.
    auto bitwarden = api::import_bitwarden_json(state, text(R"({"items":[{"name":"A","type":9}]})"));
    ASSERT_TRUE(bitwarden) << bitwarden.error().debug();
    EXPECT_EQ(bitwarden->skip_details, c.bitwarden);
    // A note of its own each time, so none is one the vault holds already.
    auto one_pif = api::import_1pif_text(
        state, text(fmt::format("{{\"title\":\"Note {}\",\"typeName\":\"securenotes.SecureNote\"}}\n{{}}\n", ++n)));
    ASSERT_TRUE(one_pif) << one_pif.error().debug();
    EXPECT_EQ(one_pif->skip_details, c.one_pif);
  }
}

TEST_F(ImportApi, TextFormatsPassTheirResultsAndUnreadableDocumentsThrough) {
  auto bitwarden = api::import_bitwarden_json(state, text(R"({"items":[{"name":"A","type":9}]})"));
  ASSERT_TRUE(bitwarden) << bitwarden.error().debug();
  EXPECT_EQ(bitwarden->skip_details, (std::vector<std::string>{"Item 1 \"A\": unknown Bitwarden type: 9"}));
  // A header with the name column alone is enough: both rows become items.
  auto lastpass = api::import_lastpass_csv(state, text("name\nA\nB\n"));
  ASSERT_TRUE(lastpass) << lastpass.error().debug();
  EXPECT_EQ(lastpass->imported, 2u);
  // Both texts are valid JSON of the wrong shape: "items" holds a number, and the document is a
  // list instead of an object. The test asks just for a failure, not for its kind.
  for (auto failed :
       {api::import_bitwarden_json(state, text("{\"items\":1}")), api::import_cxf_json(state, text("[1]"))})
    EXPECT_FALSE(failed.has_value());
}

}  // namespace import_api_test
