/*
 * Runs the vault registry on a data folder on disk: listing, creating, renaming and selecting
 * vaults, new vault ids and the account's fingerprint. Tests lay out vault folders first, then
 * call the registry and compare its answer with what it left on disk. Listing and renaming go by
 * the folders alone, while creating and selecting also take the fixture's state and change its
 * current vault. Listing can write too: a folder without a meta file gets one.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <regex>

#include "generated/safecore/api/vault/functions.hpp"
#include "generated/safecore/api/vaults/functions.hpp"
#include "safecore/api/vault/account_lifecycle.hpp"
#include "safecore/api/vaults/registry.hpp"
#include "safecore/tests/lifecycle_support.hpp"
#include "safecore/vaults/meta.hpp"
#include "vault_core/time/now.hpp"

namespace safecore::api::vaults {
namespace registry_test {

namespace fs = std::filesystem;
using test::error_of;
using test::read_text;
using test::write_text;

// Keeps the order of the list, so comparing the ids checks the sorting as well as which vaults are
// there.
std::vector<std::string> ids_of(const std::vector<VaultRef>& refs) {
  std::vector<std::string> ids;
  for (const auto& ref : refs) ids.push_back(ref.id);
  return ids;
}

// Tests use two kinds of vault: create() makes one that lists as initialized, bare_vault() a
// folder that is listed but not initialized.
class Registry : public ::testing::Test, public test::DataDirFixture {
 protected:
  // Writes the folder's own name as the id, so the two agree; the test where they differ writes
  // its meta itself. Calling it after create() sets the name and time the test expects.
  void meta(std::string_view folder, std::string_view name, std::int64_t created_at) {
    ASSERT_TRUE(
        safecore::vaults::write_vault_meta(*this / folder, {std::string(folder), std::string(name), created_at}));
  }
  // A folder the registry counts: a key slot is enough.
  void bare_vault(std::string_view folder) { write_text(*this / folder / "keyslot.json", "{}"); }
};

TEST_F(Registry, AMissingDataDirectoryListsNothing) {
  EXPECT_TRUE(list_vaults().value().empty());
  EXPECT_FALSE(vault::any_vault_exists());
  // Asking must not create the folder as a side effect.
  EXPECT_FALSE(fs::exists(data()));
}

// "v_b" is made second but dated 1000 against 2000, so it comes first: the time in the meta file
// decides. An empty JSON object in shared_vault.json is enough to list it as shared.
TEST_F(Registry, ListsTheLiveVaultsOldestFirstWithTheirFlags) {
  create();
  create("v_b");
  meta("default", "Mine", 2000);
  meta("v_b", "Work", 1000);
  write_text(*this / "v_b" / "shared_vault.json", "{}");
  auto refs = list_vaults().value();
  ASSERT_EQ(refs.size(), 2u);
  EXPECT_EQ(refs[0], (VaultRef{"v_b", "Work", 1000, true, true, false, std::nullopt, std::nullopt}));
  EXPECT_EQ(refs[1], (VaultRef{"default", "Mine", 2000, true, false, true, std::nullopt, std::nullopt}));
  EXPECT_TRUE(vault::any_vault_exists());
}

TEST_F(Registry, FoldersThatAreNoLiveVaultsAreLeftOut) {
  // A meta file alone does not make a vault; the key slot is what counts.
  write_text(*this / "no_slot" / "vault.json", "{}");
  write_text(*this / "plain_file", "x");
  // These folders do have a key slot, just like "v_live" below, so it is their names that keep
  // them out.
  for (std::string_view aside : {".hidden", "v_a.deleted.1", "v_a.stale.2", "v_a.bak.3", "v_a.sv-new.4"})
    bare_vault(aside);
  bare_vault("v_live");
  EXPECT_EQ(ids_of(list_vaults().value()), std::vector<std::string>{"v_live"});
}

TEST_F(Registry, AFolderWithoutMetaGetsItsFallbackNameAndAMetaFile) {
  bare_vault("default");
  bare_vault("v_x");
  auto refs = list_vaults().value();
  ASSERT_EQ(refs.size(), 2u);
  for (const auto& ref : refs) {
    // The default vault has a fixed fallback name; any other is called by its id.
    EXPECT_EQ(ref.name, ref.id == "default" ? "默认保险库" : "v_x");
    EXPECT_FALSE(ref.initialized);
    // The listing itself wrote this file, with the same name and time it returned.
    auto written = safecore::vaults::read_vault_meta(*this / ref.id);
    ASSERT_TRUE(written) << ref.id;
    EXPECT_EQ(written->display_name, ref.name);
    EXPECT_EQ(written->created_at, ref.created_at);
    EXPECT_GE(ref.created_at, 0);
  }
}

TEST_F(Registry, TheFolderNameWinsOverTheIdInMeta) {
  bare_vault("v_real");
  ASSERT_TRUE(safecore::vaults::write_vault_meta(*this / "v_real", {"v_other", "Name", 5}));
  auto refs = list_vaults().value();
  ASSERT_EQ(refs.size(), 1u);
  EXPECT_EQ(refs[0].id, "v_real");
  EXPECT_EQ(refs[0].name, "Name");
}

// All four vaults have the time 7, so sorting by time must leave them as the folder was read. The
// expected order is taken from the directory itself, because directory_iterator promises none.
TEST_F(Registry, EqualTimesKeepTheListingOrder) {
  for (std::string_view id : {"v_1", "v_2", "v_3", "v_4"}) {
    bare_vault(id);
    meta(id, id, 7);
  }
  std::vector<std::string> listing;
  for (const auto& entry : fs::directory_iterator(data())) listing.push_back(entry.path().filename());
  EXPECT_EQ(ids_of(list_vaults().value()), listing);
}

TEST_F(Registry, CreatingANamedVaultTrimsTheNameAndMakesItActive) {
  create();
  auto ref =
      create_named_vault(state, "v_work", "  Work  ", base::SecretString(test::test_password), test::fast_kdf).value();
  EXPECT_EQ(ref.id, "v_work");
  EXPECT_EQ(ref.name, "Work");
  EXPECT_TRUE(ref.initialized);
  EXPECT_FALSE(ref.shared);
  EXPECT_FALSE(ref.primary);
  // The trimmed name is also the one on disk, not just in the answer.
  EXPECT_EQ(safecore::vaults::read_vault_meta(*this / "v_work")->display_name, "Work");
  EXPECT_EQ(state.current_vault_id().value(), "v_work");
}

// Each refusal has its own cause: a forbidden character, a blank id, a blank name, and a folder
// already there.
TEST_F(Registry, CreateRefusals) {
  create();
  auto make = [&](std::string id, std::string name) {
    return create_named_vault(state, std::move(id), std::move(name), base::SecretString(test::test_password),
                              test::fast_kdf);
  };
  EXPECT_EQ(error_of(make("v.x", "Name")),
            FfiError(FfiError::InvalidInput{"vault id must not contain '/', '\\\\' or '.'"}));
  EXPECT_EQ(error_of(make(" ", "Name")), FfiError(FfiError::InvalidInput{"vault id is empty"}));
  EXPECT_EQ(error_of(make("v_y", " \t")), FfiError(FfiError::InvalidInput{"display_name is empty"}));
  // The folder has no key slot and would not be listed, yet its name is taken: whatever is in it
  // must not be mixed with a new vault.
  write_text(*this / "v_taken" / "anything", "x");
  EXPECT_EQ(error_of(make("v_taken", "Name")), FfiError(FfiError::AlreadyExists{}));
  EXPECT_EQ(error_of(make("default", "Name")), FfiError(FfiError::AlreadyExists{}));
}

TEST_F(Registry, RenameKeepsTheCreationTimeOrStampsNow) {
  create();
  meta("default", "Old", 1234);
  ASSERT_TRUE(rename_vault("default", "  New name "));
  auto renamed = safecore::vaults::read_vault_meta(*this / "default").value();
  EXPECT_EQ(renamed.display_name, "New name");
  EXPECT_EQ(renamed.created_at, 1234);

  // With no meta file there is no creation time to keep, so the rename stamps the current one. The
  // clock is read beforehand to give a lower bound.
  bare_vault("v_nometa");
  const auto before = vault_core::time::now_ms();
  ASSERT_TRUE(rename_vault("v_nometa", "Named"));
  EXPECT_GE(safecore::vaults::read_vault_meta(*this / "v_nometa")->created_at, before);

  EXPECT_EQ(error_of(rename_vault("v_missing", "x")), FfiError(FfiError::NotFound{}));
  EXPECT_EQ(error_of(rename_vault("default", "")), FfiError(FfiError::InvalidInput{"display_name is empty"}));
}

TEST_F(Registry, SelectingAVaultNeedsItsFolder) {
  create();
  create("v_b");
  ASSERT_TRUE(set_active_vault(state, "default"));
  EXPECT_EQ(state.current_vault_id().value(), "default");
  EXPECT_EQ(error_of(set_active_vault(state, "v_gone")), FfiError(FfiError::NotFound{}));
  // ".." does exist as a folder, so checking for existence alone would let it through. Only the
  // kind of error is compared, not its text.
  EXPECT_EQ(error_of(set_active_vault(state, "..")).tag(), FfiError(FfiError::InvalidInput{""}).tag());
  // Neither refusal has moved the selection.
  EXPECT_EQ(state.current_vault_id().value(), "default");
  EXPECT_TRUE(state.take_session("v_b").value().has_value());  // sessions untouched
}

TEST_F(Registry, NewVaultIdsAreVersionSevenUuidsInHex) {
  const std::string first = new_vault_id();
  const std::string second = new_vault_id();
  // The groups add up to 12 + 1 + 3 + 1 + 15 = 32 hex digits without dashes. The 13th is the UUID
  // version, 7, and the 17th holds the variant, so it is 8, 9, a or b.
  EXPECT_TRUE(std::regex_match(first, std::regex("v_[0-9a-f]{12}7[0-9a-f]{3}[89ab][0-9a-f]{15}"))) << first;
  EXPECT_NE(first, second);
}

// Without an account file there is no fingerprint, and an unreadable one gives none either.
TEST_F(Registry, TheFingerprintIsTheAccountIdsFirstFourBytes) {
  EXPECT_FALSE(account_fingerprint());
  create();
  auto json = nlohmann::json::parse(read_text(*this / "account.json"));
  // Bytes chosen to check the format: 0A and 00 must keep their leading zeros, and FF must come
  // out in capitals, giving "0AFF0012".
  json["account_id"][0] = 0x0A;
  json["account_id"][1] = 0xFF;
  json["account_id"][2] = 0x00;
  json["account_id"][3] = 0x12;
  write_text(*this / "account.json", json.dump(2));
  EXPECT_EQ(account_fingerprint(), "0AFF0012");
  write_text(*this / "account.json", "garbage");
  EXPECT_FALSE(account_fingerprint());
}

}  // namespace registry_test
}  // namespace safecore::api::vaults
