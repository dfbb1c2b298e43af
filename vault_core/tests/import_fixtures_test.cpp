// The hand-written export fixtures read, and nlohmann/json, as an independent
// reader of the same text, finds every value the records hold.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "base/json/json.hpp"
#include "vault_core/import/bitwarden/records.hpp"
#include "vault_core/import/cxf/records.hpp"
#include "vault_core/import/one_pux/records.hpp"

namespace import_fixtures_test {

namespace json = base::json;
using nlohmann::ordered_json;

// Binary mode hands both readers the file's exact bytes. A file that cannot be opened yields an
// empty string rather than an error here.
std::string fixture(std::string_view name) {
  std::ifstream in(std::string(ORBALEN_TESTDATA_DIR) + "/import/" + std::string(name), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A member the record holds at its default stands for a key the file leaves out.
bool is_default(const json::Value& v) {
  // Only null, "", false and [] count as defaults. A number or an object does not, so a record
  // member holding 0 or {} whose key the file leaves out fails the comparison.
  if (v.is_null()) return true;
  if (const auto* s = v.if_string()) return s->empty();
  if (const auto* b = v.if_bool()) return !*b;
  if (const auto* a = v.if_array()) return a->empty();
  return false;
}

// Compares what a record read (its value form) with the oracle's reading of
// the same place in the text; `path` names the place on failure.
void expect_same(const json::Value& ours, const ordered_json& theirs, const std::string& path) {
  // Each level of the recursion adds its own trace, so a failure deep in the document prints the
  // whole chain of places down to it.
  SCOPED_TRACE(path);
  switch (ours.type()) {
    case json::ValueType::null: EXPECT_TRUE(theirs.is_null()); return;
    // nlohmann compares numbers by value across its integer and floating kinds, so this does not
    // depend on both readers choosing the same number type. A boolean never equals a number.
    case json::ValueType::boolean: EXPECT_EQ(theirs, *ours.if_bool()); return;
    case json::ValueType::signed_integer: EXPECT_EQ(theirs, *ours.if_signed()); return;
    case json::ValueType::unsigned_integer: EXPECT_EQ(theirs, *ours.if_unsigned()); return;
    case json::ValueType::floating: EXPECT_EQ(theirs, *ours.if_double()); return;
    case json::ValueType::string:
      // Asserted first because get<std::string>() throws on another type. An ASSERT leaves only
      // this call, so the callers go on with the remaining members.
      ASSERT_TRUE(theirs.is_string());
      EXPECT_EQ(theirs.get<std::string>(), ours.if_string()->view());
      return;
    case json::ValueType::array: {
      ASSERT_TRUE(theirs.is_array());
      // Equal sizes are required before the loop, which indexes both arrays with the same i.
      ASSERT_EQ(theirs.size(), ours.if_array()->size());
      for (std::size_t i = 0; i < theirs.size(); ++i)
        expect_same((*ours.if_array())[i], theirs[i], path + "[" + std::to_string(i) + "]");
      return;
    }
    case json::ValueType::object: {
      ASSERT_TRUE(theirs.is_object());
      // The walk goes from the record to the file, so it checks what the record holds; a key that
      // only the file has is not visited.
      for (const json::Member& m : *ours.if_object()) {
        const std::string key(m.key.view());
        if (!theirs.contains(key)) {
          EXPECT_TRUE(is_default(m.value)) << path << "." << key << " is not in the file";
          continue;
        }
        expect_same(m.value, theirs.at(key), path + "." + key);
      }
      return;
    }
  }
}

TEST(ImportFixtures, OnePuxExportData) {
  const std::string text = fixture("1pux/export.data");
  auto root = vault_core::import::one_pux::read_root(text);
  ASSERT_TRUE(root) << root.error().to_string();
  std::set<std::string> categories;
  for (const auto& account : root->accounts)
    for (const auto& vault : account.vaults)
      for (const auto& item : vault.items) categories.emplace(item.category_uuid->view());
  // The set folds repeated categories into one, so this counts distinct categories, not items.
  EXPECT_EQ(categories.size(), 21u);
  expect_same(vault_core::import::to_value(*root), ordered_json::parse(text), "root");
}

TEST(ImportFixtures, BitwardenExport) {
  const std::string text = fixture("bitwarden-export.json");
  auto exported = vault_core::import::bitwarden::read_export(text);
  ASSERT_TRUE(exported) << exported.error().to_string();
  std::set<std::uint32_t> types;
  // An item read without a type enters the set as 0, which the expected set does not have, so it
  // fails the next check.
  for (const auto& item : exported->items) types.insert(item.type.value_or(0));
  EXPECT_EQ(types, (std::set<std::uint32_t>{1, 2, 3, 4}));
  expect_same(vault_core::import::to_value(*exported), ordered_json::parse(text), "export");
}

TEST(ImportFixtures, CredentialExchangeDocument) {
  const std::string text = fixture("cxf-export.json");
  auto exported = vault_core::import::cxf::read_export(text);
  ASSERT_TRUE(exported) << exported.error().to_string();
  // Each flag gathers over all items with |=, so one item of a kind is enough. Without these
  // checks the comparison below would also pass for a record holding none of them.
  bool card = false, wifi = false, api_key = false, ssh_key = false, passkeys = false, fields = false;
  for (const auto& item : exported->items) {
    card |= item.card.has_value();
    wifi |= item.wifi.has_value();
    api_key |= item.api_key.has_value();
    ssh_key |= item.ssh_key.has_value();
    passkeys |= !item.passkeys.empty();
    fields |= !item.fields.empty();
  }
  EXPECT_TRUE(card && wifi && api_key && ssh_key && passkeys && fields);
  expect_same(vault_core::import::to_value(*exported), ordered_json::parse(text), "document");
}

}  // namespace import_fixtures_test
