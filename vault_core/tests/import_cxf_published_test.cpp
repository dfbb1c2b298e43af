// Documents in the published Credential Exchange Format (version 1, written
// here from the format's description), imported through the batch; what
// each item must give is read from the same file by nlohmann/json.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "vault_core/manager/import_batches.hpp"
#include "vault_core/tests/import_language.hpp"
#include "vault_core/tests/vault_fixture.hpp"

namespace import_cxf_published_test {

using namespace vault_core;
using namespace vault_core::testing;
using Json = nlohmann::ordered_json;

std::string fixture() {
  std::ifstream in(fs::path(ORBALEN_TESTDATA_DIR) / "import" / "cxf-published.json", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class CxfPublished : public EnglishVaultTest {
 protected:
  std::vector<ItemPayload> stored() {
    std::vector<ItemPayload> out;
    auto listed = vault().listing().list_items(keys_, manager::ItemListFilter::everything());
    EXPECT_TRUE(listed);
    if (!listed) return out;
    for (const auto& meta : *listed)
      if (auto payload = vault().get_item(keys_, meta.id)) out.push_back(std::move(*payload));
    return out;
  }
};

std::string text_of(const OptionalText& text) { return text ? std::string(text->view()) : std::string(); }

const ItemPayload* titled(const std::vector<ItemPayload>& items, std::string_view title) {
  const auto found =
      std::find_if(items.begin(), items.end(), [&](const ItemPayload& p) { return p.title.view() == title; });
  return found == items.end() ? nullptr : &*found;
}

std::set<std::string> field_values(const ItemPayload& item) {
  std::set<std::string> out;
  for (const auto& field : item.custom_fields) out.emplace(field.value.view());
  return out;
}

TEST_F(CxfPublished, EveryCredentialOfTheDocumentIsKeptOrNamed) {
  const std::string text = fixture();
  const Json doc = Json::parse(text);
  auto result = manager::import_cxf_batch(vault(), keys_, text, vault_core::testing::import_language());
  ASSERT_TRUE(result) << error_text(result);
  const Json& items = doc["accounts"][0]["items"];
  // One item each; the passkey, alone in its item, becomes an item of its own.
  EXPECT_EQ(result->imported, items.size());
  EXPECT_EQ(result->skipped, 0u);
  EXPECT_EQ(result->messages, std::vector<std::string>{"Item 8 \"Scan\": its attached file is not in the document"});
  const auto got = stored();

  const auto value = [&](std::size_t item, std::size_t credential, const char* key) {
    return items[item]["credentials"][credential][key]["value"].get<std::string>();
  };
  const ItemPayload* mail = titled(got, "Mail");
  ASSERT_NE(mail, nullptr);
  const auto& login = *mail->body.get_if<LoginBody>();
  EXPECT_EQ(text_of(login.username), value(0, 0, "username"));
  EXPECT_EQ(text_of(login.password), value(0, 0, "password"));
  EXPECT_EQ(text_of(login.totp), items[0]["credentials"][1]["secret"].get<std::string>());
  EXPECT_EQ(text_of(login.notes), value(0, 2, "content"));
  ASSERT_EQ(login.urls.size(), 1u);
  EXPECT_EQ(login.urls[0].url.view(), items[0]["scope"]["urls"][0].get<std::string>());
  EXPECT_TRUE(mail->favorite);
  std::set<std::string> tags;
  for (const auto& tag : mail->tags) tags.emplace(tag.view());
  EXPECT_EQ(tags, (std::set<std::string>{"email", "Work"}));  // its own tag and its collection

  const ItemPayload* card = titled(got, "Visa");
  ASSERT_NE(card, nullptr);
  ASSERT_NE(card->body.get_if<CreditCardBody>(), nullptr);
  EXPECT_EQ(card->body.get_if<CreditCardBody>()->number.view(), value(1, 0, "number"));
  EXPECT_EQ(text_of(card->body.get_if<CreditCardBody>()->cvv), value(1, 0, "verificationNumber"));

  const ItemPayload* wifi = titled(got, "Home network");
  ASSERT_NE(wifi, nullptr);
  const auto& network = *wifi->body.get_if<WifiBody>();
  EXPECT_EQ(network.ssid.view(), value(2, 0, "ssid"));
  EXPECT_EQ(text_of(network.password), value(2, 0, "passphrase"));
  EXPECT_EQ(text_of(network.security), value(2, 0, "networkSecurityType"));
  EXPECT_TRUE(network.hidden);

  const ItemPayload* ssh = titled(got, "Deploy key");
  ASSERT_NE(ssh, nullptr);
  ASSERT_NE(ssh->body.get_if<SshKeyBody>(), nullptr);
  EXPECT_TRUE(ssh->body.get_if<SshKeyBody>()->private_key.view().starts_with("-----BEGIN PRIVATE KEY-----\n"));
  EXPECT_EQ(ssh->tags.size(), 1u);

  const ItemPayload* api = titled(got, "Stripe");
  ASSERT_NE(api, nullptr);
  ASSERT_NE(api->body.get_if<ApiTokenBody>(), nullptr);
  EXPECT_EQ(api->body.get_if<ApiTokenBody>()->token.view(), value(4, 0, "key"));

  // The passkey becomes an item of its own that names its site.
  EXPECT_TRUE(std::any_of(got.begin(), got.end(), [&](const ItemPayload& p) {
    return field_values(p).contains(items[5]["credentials"][0]["rpId"].get<std::string>());
  }));

  // Custom fields and the fields of a part without a kind of its own stay.
  const ItemPayload* library = titled(got, "Library card");
  ASSERT_NE(library, nullptr);
  const auto held = field_values(*library);
  for (const auto& credential : items[6]["credentials"]) {
    if (credential["type"] == "note") continue;
    for (const auto& [key, field] : credential.items())
      if (field.is_object()) {
        EXPECT_TRUE(held.contains(field["value"].get<std::string>())) << key;
      } else if (key == "fields") {
        for (const auto& f : field) EXPECT_TRUE(held.contains(f["value"].get<std::string>()));
      }
  }
}

TEST_F(CxfPublished, AnotherMajorVersionIsRefusedByName) {
  Json doc = Json::parse(fixture());
  doc["version"]["major"] = 2;
  auto result = manager::import_cxf_batch(vault(), keys_, doc.dump(), vault_core::testing::import_language());
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().describe().find("Credential Exchange Format version 2 is not supported"), std::string::npos)
      << result.error().describe();
  EXPECT_TRUE(stored().empty());
}

}  // namespace import_cxf_published_test
