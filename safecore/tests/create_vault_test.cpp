/*
 * Runs vault creation against a scratch data folder and checks both the returned result and what
 * is left on disk. Several tests take the folder tree or the text of account.json before a call
 * and compare it afterwards, so a refusal that still writes something shows up. Others prepare a
 * partial folder by hand, or lock the account first, to reach the branches a plain first run does
 * not take.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <regex>

#include "generated/safecore/api/vault/functions.hpp"
#include "safecore/account_store/files.hpp"
#include "safecore/api/vault/account_lifecycle.hpp"
#include "safecore/tests/lifecycle_support.hpp"
#include "vault_core/records/vault_doc.hpp"

namespace safecore::api::vault {
namespace create_vault_test {

namespace fs = std::filesystem;
using test::error_of;
using test::read_text;
using test::write_text;

std::string uuid_text(const crypto_core::RawId& id) { return base::Uuid{id}.to_string(); }

class CreateVault : public ::testing::Test, public test::DataDirFixture {};

TEST_F(CreateVault, FirstRunLeavesTheAccountTheVaultFolderAndAnUnlockedSession) {
  auto out = create();

  const std::set<std::string> expected{
      "account.json",         "account.json.lock", "orbalen.lock",         "ai-inbox/",
      "ai-inbox/pubkey.hex",  "default/",          "default/attachments/", "default/history/",
      "default/items/",       "default/trash/",    "default/keyslot.json", "default/manifest.enc",
      "default/manifest.sig", "default/meta.json", "default/vault.json",
  };
  // The whole tree is compared, so an extra file fails the test just as a missing one does; a new
  // file in the vault layout has to be added to the list above.
  EXPECT_EQ(tree(), expected);
  // The key AI clients seal writes to while the vault is locked.
  EXPECT_EQ(read_text(*this / "ai-inbox" / "pubkey.hex").size(), 64u);

  auto account = account_store::load_account(data()).value();
  auto slot = account_store::load_key_slot(*this / "default").value();
  auto doc = vault_core::load_vault_doc(*this / "default").value();
  ASSERT_EQ(account.vaults.size(), 1u);
  // One vault id has to appear in the returned value, the key slot, the account's vault list and
  // the vault document; the checks below compare each stored copy with the returned one.
  EXPECT_EQ(out.vault_uuid, uuid_text(slot.vault_id));
  EXPECT_EQ(out.vault_uuid, uuid_text(account.vaults[0].vault_id));
  EXPECT_EQ(out.vault_uuid, doc.vault_id.to_string());
  EXPECT_EQ(out.vault_path, (*this / "default").string());
  EXPECT_EQ(doc.display_name, "default");
  EXPECT_EQ(doc.schema_version, 4);
  EXPECT_GT(account.created_at, 0);
  EXPECT_EQ(slot.account_id, account.account_id);

  auto meta = nlohmann::json::parse(read_text(*this / "default" / "meta.json"));
  EXPECT_EQ(meta["id"], "default");
  // The default vault gets a Chinese display name in meta.json, while its vault document keeps the
  // plain id "default".
  EXPECT_EQ(meta["display_name"], "默认保险库");

  EXPECT_TRUE(state.account_unlocked().value());
  EXPECT_EQ(state.current_vault_id().value(), "default");
  EXPECT_TRUE(is_unlocked(state).value());
  EXPECT_TRUE(vault_exists(state, std::nullopt));
  EXPECT_TRUE(account_exists());
}

TEST_F(CreateVault, ANamedVaultKeepsItsIdAsDisplayNameAndBecomesActive) {
  create();
  create("v_work");
  auto meta = nlohmann::json::parse(read_text(*this / "v_work" / "meta.json"));
  EXPECT_EQ(meta["display_name"], "v_work");
  EXPECT_EQ(state.current_vault_id().value(), "v_work");
  EXPECT_EQ(account_store::load_account(data()).value().vaults.size(), 2u);
}

TEST_F(CreateVault, ASecondCreateOfACompleteVaultIsAlreadyExistsAndChangesNothing) {
  // The first call leaves a complete vault, which is what makes the second one AlreadyExists; a
  // folder holding just a key slot is set aside instead, as a later test shows.
  create();
  const std::string account_before = read_text(*this / "account.json");
  const auto tree_before = tree();
  auto again = create_vault(state, base::SecretString(test::test_password), "default", test::fast_kdf);
  EXPECT_EQ(error_of(again), FfiError(FfiError::AlreadyExists{}));
  EXPECT_EQ(read_text(*this / "account.json"), account_before);
  EXPECT_EQ(tree(), tree_before);
}

TEST_F(CreateVault, RefusesIdsThatAreBlankHoldSeparatorsOrNameNoPlainFolder) {
  const std::string slashes = "vault_name must be non-empty and contain no slashes";
  const std::string dots = "vault id must not contain '/', '\\\\' or '.'";
  // Blank ids and ids with a slash or backslash get the first message, ids with a dot the second.
  // The dot rule also keeps an id such as "default.stale.1" from matching the name pattern of
  // folders that were set aside.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"", slashes}, {"   ", slashes}, {"a/b", slashes},      {"a\\b", slashes},
      {".", dots},   {"..", dots},     {"x.deleted.5", dots}, {"default.stale.1", dots},
  };
  for (const auto& [id, text] : cases) {
    auto created = create_vault(state, base::SecretString(test::test_password), id, test::fast_kdf);
    EXPECT_EQ(error_of(created), FfiError(FfiError::InvalidInput{text})) << id;
  }
  // A refused id must not even bring the data folder into being.
  EXPECT_FALSE(fs::exists(data()));
}

TEST_F(CreateVault, AnInterruptedCreationIsSetAsideAndAFreshVaultMade) {
  create();
  // With the account locked, the creation below has to open it with the password before it can add
  // a vault.
  ASSERT_TRUE(lock_vault(state));
  // Only a key slot, as a creation that stopped after writing it leaves.
  write_text(*this / "v_half" / "keyslot.json", read_text(*this / "default" / "keyslot.json"));
  auto out = create("v_half");

  std::vector<std::string> aside;
  for (const auto& entry : fs::directory_iterator(data()))
    if (entry.path().filename().string().starts_with("v_half.stale.")) aside.push_back(entry.path().filename());
  ASSERT_EQ(aside.size(), 1u);
  // The suffix is exactly 13 digits, and the dots in the name make it unusable as a vault id.
  EXPECT_TRUE(std::regex_match(aside[0], std::regex(R"(v_half\.stale\.\d{13})")));
  EXPECT_TRUE(fs::exists(*this / aside[0] / "keyslot.json"));
  EXPECT_FALSE(fs::exists(*this / aside[0] / "vault.json"));
  // The key slot in v_half was copied from the default vault, so this makes sure the folder now
  // holds the slot of the newly made vault.
  EXPECT_EQ(out.vault_uuid, uuid_text(account_store::load_key_slot(*this / "v_half").value().vault_id));
}

TEST_F(CreateVault, AFolderWithoutVaultFilesIsUsedAsItIs) {
  // The folder already exists but has neither a key slot nor a vault document, so creation fills
  // it in place and the stray file survives.
  write_text(*this / "default" / "items" / "keep.txt", "x");
  create();
  EXPECT_EQ(read_text(*this / "default" / "items" / "keep.txt"), "x");
  EXPECT_TRUE(fs::exists(*this / "default" / "vault.json"));
}

TEST_F(CreateVault, AWrongPasswordForTheLockedAccountIsInvalidCredentialsAndWritesNothing) {
  create();
  // Locking matters here: while the account is unlocked, creation accepts a wrong password, as the
  // next test shows.
  ASSERT_TRUE(lock_vault(state));
  const std::string account_before = read_text(*this / "account.json");
  const auto tree_before = tree();
  auto created = create_vault(state, base::SecretString("wrong"), "v_x", test::fast_kdf);
  EXPECT_EQ(error_of(created), FfiError(FfiError::InvalidCredentials{}));
  EXPECT_EQ(read_text(*this / "account.json"), account_before);
  EXPECT_EQ(tree(), tree_before);
  // The failed attempt must leave the account locked as well as the files unchanged.
  EXPECT_FALSE(state.account_unlocked().value());
}

TEST_F(CreateVault, WithTheAccountUnlockedAnyPasswordTextIsAccepted) {
  create();
  // The account is already open from the first creation, so the password text does not decide
  // whether the second vault is made.
  auto created = create_vault(state, base::SecretString("not the password"), "v_x", test::fast_kdf);
  ASSERT_TRUE(created) << created.error().describe();
}

TEST_F(CreateVault, AnEmptyPasswordForANewAccountIsRefused) {
  auto created = create_vault(state, base::SecretString(""), std::nullopt, test::fast_kdf);
  EXPECT_EQ(error_of(created), FfiError(FfiError::InvalidInput{"master password is empty"}));
  EXPECT_FALSE(fs::exists(*this / "account.json"));
}

TEST_F(CreateVault, ExistenceQuestionsLookOnlyForTheFiles) {
  EXPECT_FALSE(account_exists());
  EXPECT_FALSE(vault_exists(state, std::nullopt));
  // Text that can't be parsed still counts as existing, so these answers say nothing about whether
  // the account or vault can be opened.
  write_text(*this / "account.json", "not json");
  EXPECT_TRUE(account_exists());
  write_text(*this / "v_1" / "keyslot.json", "not json");
  EXPECT_TRUE(vault_exists(state, "v_1"));
  EXPECT_FALSE(vault_exists(state, "v_2"));
  // The parent folder does exist on disk, yet ".." must not be reported as a vault.
  EXPECT_FALSE(vault_exists(state, ".."));
}

}  // namespace create_vault_test
}  // namespace safecore::api::vault
