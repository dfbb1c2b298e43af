// Export files that other programs wrote (testdata/import/real), imported
// whole; what each must give is read from the same file by nlohmann/json, an
// independent reader, so nothing the item model can hold is lost unnoticed.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "vault_core/import/text_language.hpp"
#include "vault_core/manager/import_batches.hpp"
#include "vault_core/tests/vault_fixture.hpp"

namespace import_real_exports_test {

using namespace vault_core;
using namespace vault_core::testing;
using Json = nlohmann::ordered_json;
using Bytes = std::vector<std::uint8_t>;

fs::path real_file(std::string_view name) { return fs::path(ORBALEN_TESTDATA_DIR) / "import" / "real" / name; }

Bytes file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string file_text(const fs::path& path) {
  const Bytes bytes = file_bytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// One archive entry through Info-ZIP's unzip, apart from our own ZIP reader.
std::string unzip_entry(const fs::path& archive, std::string_view entry) {
  const std::string command = "unzip -p '" + archive.string() + "' '" + std::string(entry) + "'";
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  pclose(pipe);
  return out;
}

class RealExports : public VaultTest {
 protected:
  void SetUp() override {
    VaultTest::SetUp();
    set_text_language(false);
  }
  void TearDown() override {
    set_text_language(true);
    VaultTest::TearDown();
  }

  struct Stored {
    ItemMetadata meta;
    ItemPayload payload;
  };
  // Every item, live, archived and trashed, by title.
  std::map<std::string, Stored> items() {
    std::map<std::string, Stored> out;
    auto listed = vault().list_items(keys_, manager::ItemListFilter::everything());
    EXPECT_TRUE(listed) << error_text(listed);
    if (!listed) return out;
    for (const auto& meta : *listed) {
      auto payload = vault().get_item(keys_, meta.id);
      EXPECT_TRUE(payload) << error_text(payload);
      if (!payload) continue;
      std::string title(payload->title.view());
      out.emplace(std::move(title), Stored{meta, std::move(*payload)});
    }
    return out;
  }
};

std::vector<std::string> url_texts(const ItemPayload& payload) {
  std::vector<std::string> out;
  if (const auto* login = payload.body.get_if<LoginBody>())
    for (const auto& u : login->urls) out.emplace_back(u.url.view());
  return out;
}

TEST_F(RealExports, OnePasswordExportKeepsAddressesFilesPasswordsAndArchive) {
  const fs::path file = real_file("1PasswordExport.1pux");
  const Json doc = Json::parse(unzip_entry(file, "export.data"));
  auto result = manager::import_1pux_batch(vault(), keys_, file_bytes(file));
  ASSERT_TRUE(result) << error_text(result);

  std::size_t in_file = 0;
  for (const auto& account : doc["accounts"])
    for (const auto& v : account["vaults"]) in_file += v["items"].size();
  EXPECT_EQ(result->imported, in_file);
  EXPECT_EQ(result->skipped, 0u);
  EXPECT_EQ(result->messages, std::vector<std::string>{});

  auto stored = items();
  ASSERT_EQ(stored.size(), in_file);
  std::size_t files_in_file = 0;
  for (const auto& account : doc["accounts"])
    for (const auto& v : account["vaults"])
      for (const auto& item : v["items"]) {
        const std::string title = item["overview"]["title"].get<std::string>();
        SCOPED_TRACE(title);
        ASSERT_TRUE(stored.contains(title));
        const Stored& got = stored.at(title);
        EXPECT_EQ(got.meta.is_archived(), item.value("state", "") == "archived");
        const Json& overview = item["overview"];
        if (item["categoryUuid"] == "001") {
          std::vector<std::string> want;
          for (const auto& u : overview.value("urls", Json::array())) want.push_back(u["url"].get<std::string>());
          EXPECT_EQ(url_texts(got.payload), want);
        }
        if (item["categoryUuid"] == "005") {
          const auto* body = got.payload.body.get_if<PasswordBody>();
          ASSERT_NE(body, nullptr);
          EXPECT_EQ(body->password.view(), item["details"]["password"].get<std::string>());
        }
        if (const auto attrs = item["details"].find("documentAttributes"); attrs != item["details"].end()) {
          ++files_in_file;
          const std::string name = (*attrs)["fileName"].get<std::string>();
          const std::string entry = "files/" + (*attrs)["documentId"].get<std::string>() + "__" + name;
          ASSERT_EQ(got.payload.attachments.size(), 1u);
          EXPECT_EQ(got.payload.attachments[0].filename.view(), name);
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
TEST_F(RealExports, BitwardenExportsKeepCollectionsAndIdentities) {
  for (const std::string_view name :
       {"bitwarden_export.json", "bitwarden.json", "bitwarden-org.json", "bitwarden-other.json"}) {
    SCOPED_TRACE(std::string(name));
    fs::remove_all(root_);
    auto fresh = manager::VaultManager::create(root_, keys_, std::string("Personal"));
    ASSERT_TRUE(fresh);
    vault_.emplace(std::move(*fresh));
    const std::string text = file_text(real_file(name));
    const Json doc = Json::parse(text);
    auto result = manager::import_bitwarden_batch(vault(), keys_, text);
    ASSERT_TRUE(result) << error_text(result);
    EXPECT_EQ(result->imported, doc["items"].size());
    EXPECT_EQ(result->skipped, 0u);
    auto stored = items();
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
      std::set<std::string> want;
      if (item.contains("folderId") && item["folderId"].is_string()) want.insert(groups[item["folderId"]]);
      if (item.contains("collectionIds") && item["collectionIds"].is_array())
        for (const auto& id : item["collectionIds"])
          if (id.is_string()) want.insert(groups[id.get<std::string>()]);
      EXPECT_EQ(tags, want);
      if (item["type"] == 4) {
        // Every identity value that the file holds shows up in the body or a field.
        std::set<std::string> held;
        for (const auto& f : got.custom_fields) held.emplace(f.value.view());
        const auto& body = *got.body.get_if<IdentityBody>();
        for (const auto* t : {&body.first_name, &body.last_name, &body.email, &body.phone, &body.nationality})
          if (*t) held.emplace((*t)->view());
        for (const char* key : {"title", "firstName", "middleName", "lastName", "company", "email", "phone", "ssn",
                                "username", "passportNumber", "licenseNumber"}) {
          const auto& identity = item["identity"];
          if (!identity.contains(key)) continue;
          const auto& v = identity[key];
          if (v.is_string() && !v.get<std::string>().empty()) {
            EXPECT_TRUE(held.contains(v.get<std::string>())) << key;
          }
        }
        if (item.contains("notes") && item["notes"].is_string()) {
          EXPECT_TRUE(held.contains(item["notes"].get<std::string>()));
        }
      }
    }
  }
}

// What a sealed export or a file the reader cannot take gives: its own
// reason, never a silent empty success.
TEST_F(RealExports, RefusalsSayWhatTheFileIs) {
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
    auto result = manager::import_bitwarden_batch(vault(), keys_, file_text(real_file(c.file)));
    ASSERT_FALSE(result) << "imported " << result->imported;
    EXPECT_NE(result.error().describe().find(c.says), std::string::npos) << result.error().describe();
    EXPECT_NE(result.error().describe().find("\".json\""), std::string::npos) << result.error().describe();
  }
  // An account-encrypted export carries sealed texts in place of the values.
  const std::string sealed =
      R"({"encrypted":true,"folders":[],"items":[{"type":1,"name":"2.AAAAAAAAAAAAAAAAAAAAAA==|BBBB|CCCC"}]})";
  auto result = manager::import_bitwarden_batch(vault(), keys_, sealed);
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().describe().find("account's key"), std::string::npos) << result.error().describe();
  // A leading byte-order mark is no reason to refuse a file.
  auto with_mark =
      manager::import_bitwarden_batch(vault(), keys_, "\xEF\xBB\xBF" + file_text(real_file("bitwarden_export.json")));
  ASSERT_TRUE(with_mark) << error_text(with_mark);
  EXPECT_EQ(with_mark->imported, 4u);

  const Case keepass[] = {
      {"basic.kdb", "KeePass 1 databases (.kdb) are not supported"},
      {"Format200.kdbx", "KDBX version 2.0 is not supported"},
  };
  for (const Case& c : keepass) {
    SCOPED_TRACE(std::string(c.file));
    auto opened = manager::import_kdbx_batch(vault(), keys_, file_bytes(real_file(c.file)), "a", std::nullopt);
    ASSERT_FALSE(opened);
    EXPECT_NE(opened.error().describe().find(c.says), std::string::npos) << opened.error().describe();
  }
}

}  // namespace import_real_exports_test
