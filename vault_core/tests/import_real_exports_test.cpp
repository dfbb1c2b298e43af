// Export files that other programs wrote (testdata/import/real), imported
// whole; what each must give is read from the same file by nlohmann/json, an
// independent reader, so nothing the item model can hold is lost unnoticed.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/tests/temp_dir.hpp"
#include "vault_core/manager/import_batches.hpp"
#include "vault_core/tests/import_language.hpp"
#include "vault_core/tests/vault_fixture.hpp"

namespace import_real_exports_test {

using namespace vault_core;
using namespace vault_core::testing;
using Json = nlohmann::ordered_json;
using Bytes = std::vector<std::uint8_t>;

// ORBALEN_TESTDATA_DIR is a macro set by the build, so the tests find the exports whatever folder
// they are run from.
fs::path real_file(std::string_view name) { return fs::path(ORBALEN_TESTDATA_DIR) / "import" / "real" / name; }

// Binary mode and stream-buffer iterators keep each byte, whitespace and zero bytes included. A
// file that can't be opened gives an empty result and no error.
Bytes file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The same bytes as a string, with a leading byte-order mark left in place; the 1PIF test counts
// on that.
std::string file_text(const fs::path& path) {
  const Bytes bytes = file_bytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// One archive entry through Info-ZIP's unzip, apart from our own ZIP reader.
std::string unzip_entry(const fs::path& archive, std::string_view entry) {
  // -p writes nothing but the entry's content to the pipe. The quotes keep the shell from touching
  // the name, but unzip itself reads it as a pattern, so characters such as * or [ in a name would
  // not be taken literally.
  const std::string command = "unzip -p '" + archive.string() + "' '" + std::string(entry) + "'";
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  // Appended by count and not as a C string, since attachments may hold zero bytes.
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  pclose(pipe);
  return out;
}

class RealExports : public EnglishVaultTest {
 protected:
  // Every item, live, archived and trashed, by title.
  std::map<std::string, StoredItem> items() {
    std::map<std::string, StoredItem> out;
    for (StoredItem& item : every_item()) {
      // The title is copied out before the item is moved, as the key must not be read from an item
      // already given away. Where two items share a title, emplace keeps the first.
      std::string title(item.payload.title.view());
      out.emplace(std::move(title), std::move(item));
    }
    return out;
  }
};

// A body that is not a login gives an empty list, so a login imported as another type fails the
// comparison as soon as the export lists an address for it.
std::vector<std::string> url_texts(const ItemPayload& payload) {
  std::vector<std::string> out;
  if (const auto* login = payload.body.get_if<LoginBody>())
    for (const auto& u : login->urls) out.emplace_back(u.url.view());
  return out;
}

TEST_F(RealExports, OnePasswordExportKeepsAddressesFilesPasswordsAndArchive) {
  const fs::path file = real_file("1PasswordExport.1pux");
  // The expected values come through unzip and nlohmann/json, so a mistake in the importer's own
  // readers can't appear on both sides of a comparison.
  const Json doc = Json::parse(unzip_entry(file, "export.data"));
  auto result = manager::import_1pux_batch(vault(), keys_, file_bytes(file), vault_core::testing::import_language());
  ASSERT_TRUE(result) << error_text(result);

  // Items are counted over all accounts and vaults, archived ones included.
  std::size_t in_file = 0;
  for (const auto& account : doc["accounts"])
    for (const auto& v : account["vaults"]) in_file += v["items"].size();
  EXPECT_EQ(result->imported, in_file);
  EXPECT_EQ(result->skipped, 0u);
  EXPECT_EQ(result->messages, std::vector<std::string>{});

  auto stored = items();
  // The map is keyed by title, so equal sizes also show that no two items share one. The lookups
  // by title below depend on that.
  ASSERT_EQ(stored.size(), in_file);
  std::size_t files_in_file = 0;
  for (const auto& account : doc["accounts"])
    for (const auto& v : account["vaults"])
      for (const auto& item : v["items"]) {
        const std::string title = item["overview"]["title"].get<std::string>();
        SCOPED_TRACE(title);
        ASSERT_TRUE(stored.contains(title));
        const StoredItem& got = stored.at(title);
        // An item without "state" counts as not archived, so this checks both directions: archived
        // ones stay archived and the rest stay live.
        EXPECT_EQ(got.meta.is_archived(), item.value("state", "") == "archived");
        const Json& overview = item["overview"];
        if (item["categoryUuid"] == "001") {
          std::vector<std::string> want;
          for (const auto& u : overview.value("urls", Json::array())) want.push_back(u["url"].get<std::string>());
          // Compared as lists, so the order of the addresses must be kept as well as their number.
          EXPECT_EQ(url_texts(got.payload), want);
        }
        if (item["categoryUuid"] == "005") {
          const auto* body = got.payload.body.get_if<PasswordBody>();
          ASSERT_NE(body, nullptr);
          EXPECT_EQ(body->password.view(), item["details"]["password"].get<std::string>());
        }
        if (const auto attrs = item["details"].find("documentAttributes"); attrs != item["details"].end()) {
          // Counted so that the final check proves this branch ran. Without it, an export with no
          // documents would pass with no file checked.
          ++files_in_file;
          const std::string name = (*attrs)["fileName"].get<std::string>();
          // This export names a document's entry by its id, two underscores and the file name.
          const std::string entry = "files/" + (*attrs)["documentId"].get<std::string>() + "__" + name;
          ASSERT_EQ(got.payload.attachments.size(), 1u);
          EXPECT_EQ(got.payload.attachments[0].filename.view(), name);
          // The size is held against two sources: the bytes that unzip extracts and the size that
          // the export states.
          EXPECT_EQ(got.payload.attachments[0].size_bytes, unzip_entry(file, entry).size());
          EXPECT_EQ(got.payload.attachments[0].size_bytes, (*attrs)["decryptedSize"].get<std::uint64_t>());
        }
        // A menu choice ("checking") is kept where the body has room for it.
        if (item["categoryUuid"] == "101") {
          const auto* bank = got.payload.body.get_if<BankAccountBody>();
          ASSERT_NE(bank, nullptr);
          ASSERT_TRUE(bank->account_type);
          EXPECT_EQ(bank->account_type->view(), "checking");
        }
      }
  EXPECT_EQ(files_in_file, 1u);
}

// Plain Bitwarden exports: every item comes in, with its folder and
// collection names as tags and every identity field kept somewhere.
// The real export with its "Password" item given a website, as 1Password
// writes one for a password saved on a page: the address has no place in a
// password body, so it stays as a URL field rather than going unnoticed.
TEST_F(RealExports, OnePasswordPasswordItemKeepsItsWebsite) {
  // The archive is changed in a temporary copy, so the shared test data stays as it was for the
  // other tests.
  base::testing::TempDir dir("orbalen-1pux-website");
  const fs::path archive = dir / "export.1pux";
  fs::copy_file(real_file("1PasswordExport.1pux"), archive);
  Json doc = Json::parse(unzip_entry(archive, "export.data"));
  for (auto& account : doc["accounts"])
    for (auto& v : account["vaults"])
      for (auto& item : v["items"])
        if (item["categoryUuid"] == "005") {
          // The address is written both as "url" and in the "urls" list. The check at the end
          // expects one field, so the two must not be imported as two.
          item["overview"]["url"] = "https://shop.example.com/login";
          item["overview"]["urls"] = Json::array({{{"label", ""}, {"url", "https://shop.example.com/login"}}});
        }
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before zip reads it.
  std::ofstream(dir / "export.data") << doc.dump();
  // zip replaces export.data inside the existing archive and leaves its other entries alone, so
  // the attached document is still there.
  ASSERT_EQ(std::system(("cd '" + dir.path().string() + "' && zip -q export.1pux export.data").c_str()), 0);

  auto result = manager::import_1pux_batch(vault(), keys_, file_bytes(archive), vault_core::testing::import_language());
  ASSERT_TRUE(result) << error_text(result);
  const auto stored = items();
  ASSERT_TRUE(stored.contains("UUID 005 Password"));
  const ItemPayload& payload = stored.at("UUID 005 Password").payload;
  ASSERT_NE(payload.body.get_if<PasswordBody>(), nullptr);
  std::vector<std::string> urls;
  // Only URL fields are collected, so custom fields of other types don't affect the result.
  for (const auto& f : payload.custom_fields)
    if (f.field_type == CustomFieldType::Url) urls.emplace_back(f.value.view());
  EXPECT_EQ(urls, std::vector<std::string>{"https://shop.example.com/login"});
}

// The real export with each address given one of Bitwarden's match settings,
// as its web vault writes them: a login meant for one host must not be
// offered on every subdomain, so no setting is widened to the domain.
TEST_F(RealExports, BitwardenMatchSettingsAreKeptOrNarrowed) {
  Json doc = Json::parse(file_text(real_file("bitwarden_export.json")));
  // Each pair is a "match" value and the mode it must be stored as. A null stands for no setting
  // and gives the same as 0. The values 2 and 4 have no mode of their own here: 2 shares Host with
  // 1, and 4 shares Never with 5.
  const std::vector<std::pair<Json, UrlMatchMode>> cases = {
      {nullptr, UrlMatchMode::BaseDomain},
      {0, UrlMatchMode::BaseDomain},
      {1, UrlMatchMode::Host},
      {2, UrlMatchMode::Host},
      {3, UrlMatchMode::Exact},
      {4, UrlMatchMode::Never},
      {5, UrlMatchMode::Never},
  };
  for (auto& item : doc["items"]) {
    // Reading a missing key of a non-const Json adds it as null, and null counts as empty. A login
    // with no "uris" at all is therefore passed over like one with an empty list.
    if (!item.contains("login") || item["login"]["uris"].empty()) continue;
    Json uris = Json::array();
    // The case number goes into the host name, a0 to a6, so the seven addresses are distinct and
    // can't be merged as duplicates.
    for (std::size_t i = 0; i < cases.size(); ++i)
      uris.push_back({{"match", cases[i].first}, {"uri", "https://a" + std::to_string(i) + ".example.com"}});
    item["login"]["uris"] = uris;
  }
  auto result = manager::import_bitwarden_batch(vault(), keys_, doc.dump(), vault_core::testing::import_language());
  ASSERT_TRUE(result) << error_text(result);
  std::vector<UrlMatchMode> got;
  // The rewritten logins are recognised by their seven addresses. A login that lost one would not
  // be picked up, and the comparison below would then fail.
  for (const auto& [title, item] : items())
    if (const auto* login = item.payload.body.get_if<LoginBody>(); login && login->urls.size() == cases.size())
      for (const auto& url : login->urls) got.push_back(url.match_mode);
  // `want` holds the seven modes once, so the test also relies on the export having exactly one
  // login with addresses. A second one would double `got`.
  std::vector<UrlMatchMode> want;
  for (const auto& c : cases) want.push_back(c.second);
  EXPECT_EQ(got, want);
}

TEST_F(RealExports, BitwardenExportsKeepCollectionsAndIdentities) {
  for (const std::string_view name :
       {"bitwarden_export.json", "bitwarden.json", "bitwarden-org.json", "bitwarden-other.json"}) {
    SCOPED_TRACE(std::string(name));
    // A new vault for each export: items() reads the whole vault by title, so an item left from
    // the file before could stand in for one of this file.
    fs::remove_all(root_);
    auto fresh = manager::VaultManager::create(root_, keys_, std::string("Personal"));
    ASSERT_TRUE(fresh);
    vault_.emplace(std::move(*fresh));
    const std::string text = file_text(real_file(name));
    const Json doc = Json::parse(text);
    auto result = manager::import_bitwarden_batch(vault(), keys_, text, vault_core::testing::import_language());
    ASSERT_TRUE(result) << error_text(result);
    EXPECT_EQ(result->imported, doc["items"].size());
    EXPECT_EQ(result->skipped, 0u);
    auto stored = items();
    // Folder and collection ids go into one map, as both end up as tags and are looked up in the
    // same way below.
    std::map<std::string, std::string> groups;
    for (const char* list : {"folders", "collections"})
      if (doc.contains(list))
        for (const auto& g : doc[list]) groups[g["id"].get<std::string>()] = g["name"].get<std::string>();
    for (const auto& item : doc["items"]) {
      const std::string title = item["name"].get<std::string>();
      SCOPED_TRACE(title);
      ASSERT_TRUE(stored.contains(title));
      const ItemPayload& got = stored.at(title).payload;
      std::set<std::string> tags;
      for (const auto& t : got.tags) tags.emplace(t.view());
      // Both sides are sets, so the order of tags doesn't matter, and a folder and a collection of
      // the same name count as one tag.
      std::set<std::string> want;
      if (item.contains("folderId") && item["folderId"].is_string()) want.insert(groups[item["folderId"]]);
      if (item.contains("collectionIds") && item["collectionIds"].is_array())
        for (const auto& id : item["collectionIds"])
          if (id.is_string()) want.insert(groups[id.get<std::string>()]);
      EXPECT_EQ(tags, want);
      if (item["type"] == 4) {
        // Every identity value that the file holds shows up in the body or a field.
        std::set<std::string> held;
        // Values are gathered without regard to where they were put. The test asks that nothing is
        // lost, not which field holds what.
        for (const auto& f : got.custom_fields) held.emplace(f.value.view());
        const auto& body = *got.body.get_if<IdentityBody>();
        for (const auto* t : {&body.first_name, &body.last_name, &body.email, &body.phone, &body.nationality})
          if (*t) held.emplace((*t)->view());
        for (const char* key : {"title", "firstName", "middleName", "lastName", "company", "email", "phone", "ssn",
                                "username", "passportNumber", "licenseNumber"}) {
          const auto& identity = item["identity"];
          if (!identity.contains(key)) continue;
          const auto& v = identity[key];
          // Null and empty values are passed over, since there is nothing in them to keep.
          if (v.is_string() && !v.get<std::string>().empty()) {
            EXPECT_TRUE(held.contains(v.get<std::string>())) << key;
          }
        }
        if (item.contains("notes") && item["notes"].is_string()) {
          // An identity's notes must be found among the same values, so they too have to land in
          // one of the body fields above or in a custom field.
          EXPECT_TRUE(held.contains(item["notes"].get<std::string>()));
        }
      }
    }
  }
}

// What a sealed export or a file the reader cannot take gives: its own
// reason, never a silent empty success.
TEST_F(RealExports, RefusalsSayWhatTheFileIs) {
  // `says` is a fragment to look for, so the rest of the wording may change without breaking the
  // test.
  struct Case {
    std::string_view file;
    std::string_view says;
  };
  const Case bitwarden[] = {
      {"bitwarden_encrypted_export.json", "password-protected"},
      {"bitwarden_encrypted_argon2id_export.json", "password-protected"},
  };
  for (const Case& c : bitwarden) {
    SCOPED_TRACE(std::string(c.file));
    auto result = manager::import_bitwarden_batch(vault(), keys_, file_text(real_file(c.file)),
                                                  vault_core::testing::import_language());
    ASSERT_FALSE(result) << "imported " << result->imported;
    EXPECT_NE(result.error().describe().find(c.says), std::string::npos) << result.error().describe();
    // The refusal must also name the ".json" format, in quotes, so that it tells the user what to
    // export and not just what failed.
    EXPECT_NE(result.error().describe().find("\".json\""), std::string::npos) << result.error().describe();
  }
  // An account-encrypted export carries sealed texts in place of the values.
  const std::string sealed =
      R"({"encrypted":true,"folders":[],"items":[{"type":1,"name":"2.AAAAAAAAAAAAAAAAAAAAAA==|BBBB|CCCC"}]})";
  auto result = manager::import_bitwarden_batch(vault(), keys_, sealed, vault_core::testing::import_language());
  ASSERT_FALSE(result);
  // A different reason from the password-protected files above, although both kinds of export are
  // encrypted.
  EXPECT_NE(result.error().describe().find("account's key"), std::string::npos) << result.error().describe();
  // A leading byte-order mark is no reason to refuse a file.
  auto with_mark =
      manager::import_bitwarden_batch(vault(), keys_, "\xEF\xBB\xBF" + file_text(real_file("bitwarden_export.json")),
                                      vault_core::testing::import_language());
  ASSERT_TRUE(with_mark) << error_text(with_mark);
  EXPECT_EQ(with_mark->imported, 4u);

  // KeePass 1 files of every kind (code page, Twofish, key files, password
  // with key file) and KDBX 2 files are refused by what they are, before
  // any key is tried.
  struct KeepassCase {
    std::string_view file;
    std::string_view says;
    std::string_view says_in_chinese;
  };
  // Shared by the seven .kdb rows: the message goes by the format and not by how the file is
  // locked.
  constexpr std::string_view kdb = "KeePass 1 databases (.kdb) are not supported";
  constexpr std::string_view kdb_zh = "不支持 KeePass 1 数据库(.kdb)";
  const KeepassCase keepass[] = {
      {"basic.kdb", kdb, kdb_zh},
      {"CP-1252.kdb", kdb, kdb_zh},
      {"Twofish.kdb", kdb, kdb_zh},
      {"CompositeKey.kdb", kdb, kdb_zh},
      {"FileKeyBinary.kdb", kdb, kdb_zh},
      {"FileKeyHashed.kdb", kdb, kdb_zh},
      {"FileKeyHex.kdb", kdb, kdb_zh},
      {"Format200.kdbx", "KDBX version 2.0 is not supported", "不支持 KDBX 2.0 版本"},
      // KDBX 2.4, each locked by a key file of another form.
      {"FileKeyBinary.kdbx", "KDBX version 2.4 is not supported", "不支持 KDBX 2.4 版本"},
      {"FileKeyHashed.kdbx", "KDBX version 2.4 is not supported", "不支持 KDBX 2.4 版本"},
      {"FileKeyHex.kdbx", "KDBX version 2.4 is not supported", "不支持 KDBX 2.4 版本"},
      {"FileKeyXml.kdbx", "KDBX version 2.4 is not supported", "不支持 KDBX 2.4 版本"},
  };
  for (const KeepassCase& c : keepass)
    for (const bool chinese : {false, true}) {
      SCOPED_TRACE(std::string(c.file) + (chinese ? " zh" : " en"));
      vault_core::testing::set_import_language(chinese);
      // The password is the same for every file and no key file is given, even for those locked by
      // one. The refusal must come from the format, so a message about a wrong key would fail
      // here.
      auto opened = manager::import_kdbx_batch(vault(), keys_, file_bytes(real_file(c.file)), "a", std::nullopt,
                                               vault_core::testing::import_language());
      // English is restored before the first ASSERT. A failing ASSERT leaves the test at once and
      // would otherwise leave the Chinese setting on.
      vault_core::testing::set_import_language(false);
      ASSERT_FALSE(opened);
      const std::string said = opened.error().describe();
      EXPECT_NE(said.find(chinese ? c.says_in_chinese : c.says), std::string::npos) << said;
      // The program's name is the same in both languages, so this one check covers both.
      EXPECT_NE(said.find("KeePassXC"), std::string::npos) << said;
      EXPECT_EQ(said.find("parse failed"), std::string::npos) << said;
      if (!chinese) {
        EXPECT_TRUE(opened.error().text().starts_with(c.says)) << said;
      }
    }

  // KDBX 3.1 records its header's SHA-256 inside the encrypted document:
  // with the right (empty) password, a header that differs is damage.
  for (const bool chinese : {false, true}) {
    SCOPED_TRACE(chinese ? "BrokenHeaderHash zh" : "BrokenHeaderHash en");
    vault_core::testing::set_import_language(chinese);
    auto opened = manager::import_kdbx_batch(vault(), keys_, file_bytes(real_file("BrokenHeaderHash.kdbx")), "",
                                             std::nullopt, vault_core::testing::import_language());
    // Restored before the assertions for the same reason as in the loop above.
    vault_core::testing::set_import_language(false);
    ASSERT_FALSE(opened) << "imported " << opened->imported;
    EXPECT_EQ(opened.error().kind(), VaultError::Kind::InvalidData) << opened.error().describe();
    // Compared in full, as the message has to tell damage from a wrong password and say what to do
    // next.
    EXPECT_EQ(opened.error().text(),
              chinese ? "KeePass 数据库无法读取:数据库的文件头与记录的哈希值不符:文件已损坏或被改动。"
                        "请导入一份完好的副本(例如备份)"
                      : "The database's header does not match the hash recorded for it: the file "
                        "is damaged or was altered. Import an undamaged copy, such as a backup");
  }

  // Key files that KeePassXC refuses too are named as the key file's fault.
  const std::pair<std::string_view, std::string_view> broken_keys[] = {
      {"FileKeyXmlBrokenBase64.kdbx", "FileKeyXmlBrokenBase64.key"},
      {"FileKeyXmlV2BrokenHex.kdbx", "FileKeyXmlV2BrokenHex.keyx"},
      {"FileKeyXmlV2HashFail.kdbx", "FileKeyXmlV2HashFail.keyx"},
  };
  for (const auto& [database, key_file] : broken_keys) {
    SCOPED_TRACE(std::string(key_file));
    // Kept in a variable because the span passed below doesn't own its bytes; they must live until
    // the call returns.
    const Bytes key = file_bytes(real_file(key_file));
    auto opened =
        manager::import_kdbx_batch(vault(), keys_, file_bytes(real_file(database)), "",
                                   std::span<const std::uint8_t>(key), vault_core::testing::import_language());
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().kind(), VaultError::Kind::InvalidData) << opened.error().describe();
    // The beginning blames the key file. What follows depends on how that file is broken and is
    // left open.
    EXPECT_TRUE(opened.error().text().starts_with("keyfile invalid: ")) << opened.error().describe();
  }
}

// A real 1PIF export (it starts with a byte-order mark): folder records are
// no items, every item carries its folder's name, the first record included.
TEST_F(RealExports, OnePifFoldersBecomeTagsAndTheFirstRecordStays) {
  const std::string text = file_text(real_file("1password.1pif"));
  // Required, since the next step cuts off three bytes without looking. Without the mark it would
  // cut into the first record.
  ASSERT_TRUE(text.starts_with("\xEF\xBB\xBF"));
  std::vector<Json> records;
  std::map<std::string, std::string> folders;
  std::istringstream lines(text.substr(3));
  for (std::string line; std::getline(lines, line);) {
    // Lines starting with *** separate the records and are not JSON, so parsing one would throw.
    if (line.empty() || line.starts_with("***")) continue;
    Json record = Json::parse(line);
    // Folder records are kept apart as uuid and title. They serve to look up tags and don't count
    // as items in the comparison with `imported`.
    if (record["typeName"].get<std::string>().starts_with("system.folder."))
      folders[record["uuid"].get<std::string>()] = record["title"].get<std::string>();
    else
      records.push_back(std::move(record));
  }
  // With no folders the tag comparison below would hold for any import, so the file must have
  // some.
  ASSERT_FALSE(folders.empty());
  auto result = manager::import_1pif_batch(vault(), keys_, text, vault_core::testing::import_language());
  ASSERT_TRUE(result) << error_text(result);
  EXPECT_EQ(result->imported, records.size());
  EXPECT_EQ(result->skipped, 0u);
  EXPECT_EQ(result->messages, std::vector<std::string>{});

  // Multisets, because records may share a title or even be equal in all four values; each one
  // then has to turn up as often as in the file.
  std::multiset<std::vector<std::string>> want, got;
  // A missing value and an empty one both give empty text, so the comparison doesn't depend on
  // which of the two the importer stores.
  const auto text_of = [](const auto& value) { return value ? std::string(value->view()) : std::string(); };
  for (const Json& record : records) {
    std::string username, password;
    for (const auto& field : record["secureContents"].value("fields", Json::array())) {
      if (field.value("designation", "") == "username") username = field["value"].get<std::string>();
      if (field.value("designation", "") == "password") password = field["value"].get<std::string>();
    }
    // The key is tested first because `record` is const, and reading a missing key of a const Json
    // with [] is undefined. A record outside any folder is expected with empty text, and a folder
    // id without its record makes at() throw.
    const std::string folder = record.contains("folderUuid") ? folders.at(record["folderUuid"].get<std::string>()) : "";
    want.insert({record["title"].get<std::string>(), username, password, folder});
  }
  auto listed = vault().listing().list_items(keys_, manager::ItemListFilter::everything());
  ASSERT_TRUE(listed);
  for (const auto& meta : *listed) {
    auto payload = vault().get_item(keys_, meta.id);
    ASSERT_TRUE(payload);
    const auto* login = payload->body.get_if<LoginBody>();
    // The test takes it that this export holds nothing but logins; a record stored as another type
    // stops it here and names the item.
    ASSERT_NE(login, nullptr) << payload->title.view();
    std::string folder;
    // Only a tag that is the name of one of the file's folders counts, so other tags on an item
    // don't disturb the comparison.
    for (const auto& tag : payload->tags)
      if (std::any_of(folders.begin(), folders.end(), [&](const auto& f) { return f.second == tag.view(); }))
        folder = std::string(tag.view());
    got.insert({std::string(payload->title.view()), text_of(login->username), text_of(login->password), folder});
  }
  EXPECT_EQ(got, want);
}

// The rows of a CSV file as Python's csv module reads them, one JSON object per row.
Json python_csv_rows(const fs::path& file, char delimiter = ',') {
  // The utf-8-sig encoding drops a byte-order mark, which would otherwise become part of the first
  // column's name. The empty newline setting leaves line breaks inside quoted fields to the csv
  // module. DictReader takes the header row as keys, so it is not among the rows returned.
  const std::string command = std::string("python3 -c 'import csv, json, sys; print(json.dumps(list(csv.DictReader(") +
                              "open(sys.argv[1], encoding=\"utf-8-sig\", newline=\"\"), delimiter=sys.argv[2]))))' '" +
                              file.string() + "' '" + std::string(1, delimiter) + "'";
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return Json::array();
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  // pclose gives the command's exit status, so a missing python3 is reported here with a hint
  // before the empty output reaches the JSON parser.
  EXPECT_EQ(pclose(pipe), 0) << "python3 is needed (scripts/setup installs it)";
  return Json::parse(out);
}

class RealLastPass : public RealExports {
 protected:
  // Imports the text into a fresh vault and checks every row Python's csv
  // reads against what is stored, except the rows named in `damaged`.
  void check_against_python(const std::string& text, const Json& rows, std::set<std::size_t> damaged = {}) {
    // Started anew on each call, because one test calls this twice with the same rows and the
    // second run must not meet the items of the first.
    fs::remove_all(root_);
    auto fresh = manager::VaultManager::create(root_, keys_, std::string("Personal"));
    ASSERT_TRUE(fresh);
    vault_.emplace(std::move(*fresh));
    auto result = manager::import_lastpass_batch(vault(), keys_, text, vault_core::testing::import_language());
    ASSERT_TRUE(result) << error_text(result);
    // Every row has to be accounted for as imported or skipped, so none can vanish silently.
    EXPECT_EQ(result->imported + result->skipped, rows.size());
    EXPECT_EQ(result->skipped, damaged.size());
    // Row numbers start at 1 with the first row after the header, so row 4 is rows[3]. This is why
    // the loop below looks up at + 1.
    for (const std::size_t row : damaged) {
      const std::string line =
          "Row " + std::to_string(row) + ": couldn't read the CSV: a quote on this line is not closed";
      EXPECT_NE(std::find(result->messages.begin(), result->messages.end(), line), result->messages.end()) << line;
    }
    // Rows share titles, so each is compared whole: title, user name,
    // password, notes and innermost folder.
    std::multiset<std::vector<std::string>> want, got;
    for (std::size_t at = 0; at < rows.size(); ++at) {
      if (damaged.contains(at + 1)) continue;
      const Json& row = rows[at];
      const std::string grouping = row["grouping"].get<std::string>();
      // Keeps what follows the last backslash: "Work\Mail" gives "Mail". Where there is none,
      // rfind returns npos, adding 1 wraps it to 0, and the whole text is kept. An empty grouping
      // stays empty and matches an item without tags.
      want.insert({row["name"].get<std::string>(), row["username"].get<std::string>(),
                   row["password"].get<std::string>(), row["extra"].get<std::string>(),
                   grouping.substr(grouping.rfind('\\') + 1)});
    }
    auto listed = vault().listing().list_items(keys_, manager::ItemListFilter::everything());
    ASSERT_TRUE(listed);
    const auto text_of = [](const auto& value) { return value ? std::string(value->view()) : std::string(); };
    for (const auto& meta : *listed) {
      auto payload = vault().get_item(keys_, meta.id);
      ASSERT_TRUE(payload);
      const auto* login = payload->body.get_if<LoginBody>();
      ASSERT_NE(login, nullptr);
      // The first tag is taken as the folder, so the importer must put the innermost one first.
      // Notes are compared with the "extra" column.
      got.insert({std::string(payload->title.view()), text_of(login->username), text_of(login->password),
                  text_of(login->notes), payload->tags.empty() ? "" : std::string(payload->tags[0].view())});
    }
    EXPECT_EQ(got, want);
  }
};

TEST_F(RealLastPass, EveryRowAsPythonReadsItCommaOrSemicolon) {
  const fs::path file = real_file("lastpass.csv");
  const Json rows = python_csv_rows(file);
  // Fixes the number of rows, so that a misreading on Python's side is noticed before its result
  // is used as the standard.
  ASSERT_EQ(rows.size(), 14u);
  check_against_python(file_text(file), rows);

  // The same export with semicolons between its fields, as Python writes it.
  const fs::path semicolons = root_.parent_path() / "lastpass-semicolons.csv";
  const std::string command =
      "python3 -c 'import csv, sys; r = csv.reader(open(sys.argv[1], newline=\"\")); "
      "w = csv.writer(open(sys.argv[2], \"w\", newline=\"\"), delimiter=\";\"); "
      "w.writerows(r)' '" +
      file.string() + "' '" + semicolons.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  // Shows that Python reads the same rows from both files, so the rows of the comma version can
  // serve as the expected ones for the semicolon version.
  EXPECT_EQ(python_csv_rows(semicolons, ';'), rows);
  check_against_python(file_text(semicolons), rows);
  fs::remove(semicolons);
}

// A stray quote in one row of the real export: that row says so, and the
// row after it comes in whole instead of inside the stray field.
TEST_F(RealLastPass, AnUnbalancedQuoteCostsOneRow) {
  const fs::path file = real_file("lastpass.csv");
  const Json rows = python_csv_rows(file);
  std::string text = file_text(file);
  // Begins with the line break, so the match is at the start of a row and not in the middle of a
  // field.
  const std::string_view row_four = "\nhttps://www.ovh.com/manager/web/,jsdkyvbwjn,";
  const std::size_t at = text.find(row_four);
  ASSERT_NE(at, std::string::npos);
  // The offset is the length of the match without its last field, which puts the quote right
  // before the user name. It opens a quoted field there that is not closed on that line.
  text.insert(at + row_four.size() - std::string_view("jsdkyvbwjn,").size(), "\"");
  // `rows` was read from the undamaged text, so the expected values of the other thirteen rows are
  // the true ones, among them the row right after the damage.
  check_against_python(text, rows, {4});
}

// Files that are not a LastPass export, or hold no rows, are refused with
// what they are, as the import page shows it.
TEST_F(RealLastPass, OtherFilesAndAHeaderAloneAreRefusedByName) {
  const std::string real = file_text(real_file("lastpass.csv"));
  // Everything up to and including the first line break, which is the header without any entries.
  const std::string header = real.substr(0, real.find('\n') + 1);
  // The expected texts are fragments: some are whole sentences, while those for the archive and
  // the unknown CSV are just the part before further advice.
  const std::pair<std::string, std::string_view> cases[] = {
      {file_text(real_file("bitwarden_export.json")), "This is a JSON file, not a LastPass CSV export."},
      {file_text(real_file("Format400.kdbx")), "This is a KeePass database, not a LastPass CSV export."},
      {file_text(real_file("1PasswordExport.1pux")), "This is a ZIP archive"},
      {header, "This LastPass CSV has a header row but no entries."},
      {"title,login\nA,b\n", "This is not a LastPass CSV export"},
  };
  for (const auto& [text, says] : cases) {
    SCOPED_TRACE(std::string(says));
    auto result = manager::import_lastpass_batch(vault(), keys_, text, vault_core::testing::import_language());
    ASSERT_FALSE(result) << "imported " << result->imported;
    EXPECT_NE(result.error().describe().find(says), std::string::npos) << result.error().describe();
  }
  // Checked after all five refusals: none may have stored anything, the file with nothing but a
  // header included.
  EXPECT_TRUE(items().empty());
}

// Bitwarden's exports hold "items" too: given to the Credential Exchange
// reader they are refused by name, not imported in part.
TEST_F(RealExports, ABitwardenExportIsNoCredentialExchangeDocument) {
  for (const std::string_view file : {"bitwarden_export.json", "bitwarden.json", "bitwarden-org.json"}) {
    SCOPED_TRACE(std::string(file));
    auto result =
        manager::import_cxf_batch(vault(), keys_, file_text(real_file(file)), vault_core::testing::import_language());
    ASSERT_FALSE(result) << "imported " << result->imported << ", skipped " << result->skipped;
    // Compared as a whole, with the kind of error in front, because the message must name the
    // format and also say how to import it.
    EXPECT_EQ(result.error().describe(),
              "invalid argument: This is not a Credential Exchange document: it is a Bitwarden export. Import it as "
              "Bitwarden.");
  }
  EXPECT_TRUE(items().empty());
}

}  // namespace import_real_exports_test
