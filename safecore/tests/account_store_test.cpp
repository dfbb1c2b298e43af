/*
 * Checks the account store from single files up to a whole unlock: the exact text of account.json
 * and keyslot.json, what the readers refuse, the hint and password-time files, which folders count
 * as vaults, and what unlock_account opens or reports. The file and folder tests use filler
 * records that no password opens. The UnlockAccount tests need real keys from the account fixture,
 * and their key set must be saved after the vaults are added, since unlock_account reads it from
 * disk.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

#include "safecore/account_store/account_lock.hpp"
#include "safecore/account_store/files.hpp"
#include "safecore/account_store/unlock.hpp"
#include "safecore/account_store/vault_folders.hpp"
#include "safecore/tests/account_fixture.hpp"
#include "safecore/tests/core_test_support.hpp"

namespace safecore::account_store {
namespace account_store_test {

namespace fs = std::filesystem;
using test::read_text;
using test::TempDir;
using test::write_text;

// Counts up from the seed, so id_of(1) starts 1, 2, 3, which the JSON test below looks for in the
// text.
crypto_core::RawId id_of(std::uint8_t seed) {
  crypto_core::RawId id{};
  for (std::size_t i = 0; i < id.size(); ++i) id[i] = static_cast<std::uint8_t>(seed + i);
  return id;
}

// Bytes wrap at 256: for seed 99 the first is 99 * 7 = 693, stored as 181. Different seeds also
// give different nonces, so two wraps made here never compare equal by chance.
crypto_core::WrappedKey wrapped(std::uint8_t seed, std::size_t length) {
  crypto_core::WrappedKey key;
  key.nonce.fill(seed);
  for (std::size_t i = 0; i < length; ++i) key.ciphertext.push_back(static_cast<std::uint8_t>(seed * 7 + i));
  return key;
}

crypto_core::AccountKeySet sample_account() {
  crypto_core::AccountKeySet account;
  account.account_id = id_of(1);
  account.created_at = 1700000000123;
  account.kdf = crypto_core::KdfParams{"argon2id", 131072, 3, 4, {}};
  account.kdf.salt.fill(200);
  account.wrapped_ark = wrapped(9, 48);
  // The first entry is the vault sample_slot names, id 40; the primary folder test relies on that
  // match and on the order.
  account.vaults = {{id_of(40), wrapped(4, 48)}, {id_of(80), wrapped(5, 48)}};
  return account;
}

crypto_core::VaultKeySlot sample_slot() {
  crypto_core::VaultKeySlot slot;
  slot.account_id = id_of(1);
  slot.vault_id = id_of(40);
  slot.wrapped_vmk = wrapped(11, 48);
  slot.wrapped_ikek = wrapped(12, 48);
  return slot;
}

// Python's own pretty printer, from the parsed file.
std::string python_pretty(const fs::path& file) {
  return test::run_command(
      "python3 -c \"import json, sys; sys.stdout.write(json.dumps(json.load(open(sys.argv[1])), indent=2))\" '" +
      file.string() + "'");
}

// Both printers start from the written file and keep its key order, so this checks the layout
// only; the order of the keys is checked by the literal text in the calling tests.
void expect_independent_pretty_form(const fs::path& file) {
  const std::string written = read_text(file);
  // Stops the helper before back(), which must not be called on an empty string.
  ASSERT_FALSE(written.empty());
  EXPECT_NE(written.back(), '\n');
  EXPECT_EQ(written, python_pretty(file));
  EXPECT_EQ(written, nlohmann::ordered_json::parse(written).dump(2));
}

TEST(AccountFiles, AccountJsonIsTheTwoSpacePrettyFormInKeyOrder) {
  TempDir dir;
  ASSERT_TRUE(save_account(dir.path(), sample_account()));
  const std::string text = read_text(dir / "account.json");
  EXPECT_TRUE(text.starts_with("{\n  \"version\": 2,\n  \"account_id\": [\n    1,\n    2,\n")) << text.substr(0, 80);
  // A missing recovery wrap is written as null, not left out.
  EXPECT_NE(text.find("\n  \"wrapped_ark_recovery\": null,\n  \"vaults\": [\n    {\n      \"vault_id\": [\n"),
            std::string::npos);
  expect_independent_pretty_form(dir / "account.json");
  EXPECT_EQ(load_account(dir.path()).value(), sample_account());

  auto with_recovery = sample_account();
  with_recovery.wrapped_ark_recovery = wrapped(3, 48);
  with_recovery.vaults.clear();
  ASSERT_TRUE(save_account(dir.path(), with_recovery));
  // An empty list stays on one line, and the closing brace is the last byte of the file.
  EXPECT_NE(read_text(dir / "account.json").find("\"vaults\": []\n}"), std::string::npos);
  expect_independent_pretty_form(dir / "account.json");
  EXPECT_EQ(load_account(dir.path()).value(), with_recovery);
}

TEST(AccountFiles, KeySlotJsonIsTheTwoSpacePrettyFormInKeyOrder) {
  TempDir dir;
  // The folder "default" does not exist yet; saving the slot makes it.
  ASSERT_TRUE(save_key_slot(dir / "default", sample_slot()));
  const std::string text = read_text(dir / "default/keyslot.json");
  EXPECT_TRUE(text.starts_with("{\n  \"version\": 2,\n  \"account_id\": [\n    1,\n")) << text.substr(0, 60);
  expect_independent_pretty_form(dir / "default/keyslot.json");
  EXPECT_EQ(load_key_slot(dir / "default").value(), sample_slot());
  EXPECT_TRUE(has_key_slot(dir / "default"));
  EXPECT_FALSE(has_key_slot(dir / "other"));
}

TEST(AccountFiles, ReadingRefusesAnythingButOneWholeRecord) {
  TempDir dir;
  ASSERT_TRUE(save_account(dir.path(), sample_account()));
  const std::string good = read_text(dir / "account.json");
  struct Case {
    std::string text;
    const char* error;  // empty: reads
  };
  const Case cases[] = {
      {good + "\n \t\r\n", ""},
      {good + " {}", "trailing characters at line"},
      {"{\"version\": 2, \"version\": 2," + good.substr(1), "duplicate field at line 1 column"},
      {"{\"version\": \"hunter2\"}", "invalid type at line 1 column"},
      {"{\"version\": 2}", "missing field"},
      {"", "unexpected end of input"},
  };
  for (const auto& c : cases) {
    write_text(dir / "account.json", c.text);
    auto read = load_account(dir.path());
    if (*c.error == '\0') {
      EXPECT_TRUE(read) << c.text.substr(0, 40);
      continue;
    }
    ASSERT_FALSE(read) << c.text.substr(0, 40);
    const auto* corrupted = read.error().get_if<FfiError::Corrupted>();
    ASSERT_NE(corrupted, nullptr) << read.error().debug();
    EXPECT_TRUE(corrupted->text.starts_with(c.error)) << corrupted->text;
    // Only the kind and the place: never what was read.
    EXPECT_EQ(corrupted->text.find("hunter2"), std::string::npos);
  }
  // A missing file is NotFound, unlike a damaged one, which is Corrupted, so a caller can tell "no
  // account here" from "account unreadable".
  fs::remove(dir / "account.json");
  EXPECT_EQ(load_account(dir.path()).error(), FfiError(FfiError::NotFound{}));
  EXPECT_EQ(load_key_slot(dir / "nowhere").error(), FfiError(FfiError::NotFound{}));
}

TEST(AccountFiles, HintIsStoredTrimmedAndRemovedWhenBlank) {
  TempDir dir;
  const fs::path data = dir / "data";
  // The folder "data" is not there yet either, so saving a hint has to make it.
  ASSERT_TRUE(save_password_hint(data, "  first pet \n"));
  EXPECT_EQ(read_text(data / "account.hint"), "first pet");
  // Trimming leaves nothing, which counts as no hint, so the file goes. Removing it again, or from
  // a folder that never existed, still succeeds.
  ASSERT_TRUE(save_password_hint(data, " \t "));
  EXPECT_FALSE(fs::exists(data / "account.hint"));
  ASSERT_TRUE(save_password_hint(data, std::nullopt));
  ASSERT_TRUE(save_password_hint(dir / "never-made", std::nullopt));
}

TEST(AccountFiles, PasswordMetaIsCompactAndReadsAsZeroWhenUnusable) {
  TempDir dir;
  // Zero stands for a missing file as well as for an unusable one; the reader reports no error.
  EXPECT_EQ(load_password_meta(dir.path()), 0);
  ASSERT_TRUE(save_password_meta(dir.path(), 1700000000999));
  EXPECT_EQ(read_text(dir / "account.password.json"), "{\"changed_at\":1700000000999}");
  EXPECT_EQ(load_password_meta(dir.path()), 1700000000999);
  // The array form "[42]" is read by position, unknown fields are passed over and negative times
  // are kept, but one extra value after the object makes the whole file count as unusable.
  const std::pair<const char*, std::int64_t> cases[] = {
      {"[42]", 42}, {"{\"changed_at\":-5,\"other\":true}", -5}, {"garbage", 0}, {"{}", 0}, {"{\"changed_at\":1} 2", 0},
  };
  for (const auto& [text, expected] : cases) {
    write_text(dir / "account.password.json", text);
    EXPECT_EQ(load_password_meta(dir.path()), expected) << text;
  }
}

TEST(AccountFiles, AdoptingAPasswordWrapChangesOnlyTheWrapAndKdf) {
  TempDir dir;
  auto local = sample_account();
  local.wrapped_ark_recovery = wrapped(3, 48);
  ASSERT_TRUE(save_account(dir.path(), local));
  auto other = sample_account();
  other.wrapped_ark = wrapped(99, 48);
  other.kdf.salt.fill(1);
  // `other` now differs from the local account in its vaults and creation time too, and has no
  // recovery wrap, so copying the whole record instead of the wrap and kdf would fail the checks
  // below.
  other.vaults.clear();
  other.created_at = 1;
  ASSERT_TRUE(adopt_password_wrap(dir.path(), other, 1700000005000));
  auto adopted = load_account(dir.path()).value();
  EXPECT_EQ(adopted.wrapped_ark, other.wrapped_ark);
  EXPECT_EQ(adopted.kdf, other.kdf);
  EXPECT_EQ(adopted.wrapped_ark_recovery, local.wrapped_ark_recovery);
  EXPECT_EQ(adopted.vaults, local.vaults);
  EXPECT_EQ(adopted.created_at, local.created_at);
  EXPECT_EQ(load_password_meta(dir.path()), 1700000005000);

  auto foreign = other;
  foreign.account_id = id_of(77);
  // The bytes are compared, not the parsed record, so even a rewrite with the same content but
  // another layout would show.
  const std::string before = read_text(dir / "account.json");
  EXPECT_EQ(adopt_password_wrap(dir.path(), foreign, 1).error(),
            FfiError(FfiError::InvalidInput{"account id mismatch"}));
  EXPECT_EQ(read_text(dir / "account.json"), before);
}

TEST(VaultFolders, ListedInByteOrderSkippingWhatIsNoLiveVault) {
  TempDir dir;
  // Every folder here gets a valid slot, so only the name can rule out ".hidden" and the ones
  // marked stale or deleted.
  for (const char* name : {"v_b", "default", "v_a", "v_a.stale.1700", ".hidden", "default.deleted.5", "v_aa"})
    ASSERT_TRUE(save_key_slot(dir / name, sample_slot()));
  fs::create_directories(dir / "no_slot");
  write_text(dir / "plain_file", "x");
  // The link leads to a folder with a valid slot, and still it must not be listed, or one vault
  // would appear twice.
  fs::create_directory_symlink(dir / "default", dir / "link_to_default");
  auto folders = list_vault_folders(dir.path());
  ASSERT_TRUE(folders);
  std::vector<std::string> names;
  for (const auto& f : *folders) {
    names.push_back(f.name);
    EXPECT_EQ(f.path, dir / f.name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"default", "v_a", "v_aa", "v_b"}));
  // A data folder that does not exist gives an empty list, not an error.
  EXPECT_TRUE(list_vault_folders(dir / "absent").value().empty());
}

TEST(VaultFolders, PrimaryIsDefaultOrTheFolderOfTheFirstEntry) {
  TempDir dir;
  EXPECT_EQ(primary_vault_folder(dir / "absent"), std::nullopt);

  // "default" wins without account.json being read.
  write_text(dir / "account.json", "not json");
  ASSERT_TRUE(save_key_slot(dir / "default", sample_slot()));
  EXPECT_EQ(primary_vault_folder(dir.path()), (VaultFolder{"default", dir / "default"}));
  fs::remove_all(dir / "default");
  // Without "default" the answer depends on account.json, and text that cannot be parsed gives no
  // primary folder rather than an error.
  EXPECT_EQ(primary_vault_folder(dir.path()), std::nullopt);

  auto account = sample_account();  // first entry: vault id_of(40)
  ASSERT_TRUE(save_account(dir.path(), account));
  // The first entry is vault 40. v_1 holds vault 80 and does not match, v_2 matches but is shared,
  // so the search must go on to v_3.
  auto other_slot = sample_slot();
  other_slot.vault_id = id_of(80);
  ASSERT_TRUE(save_key_slot(dir / "v_1", other_slot));
  ASSERT_TRUE(save_key_slot(dir / "v_2", sample_slot()));
  ASSERT_TRUE(save_key_slot(dir / "v_3", sample_slot()));
  write_text(dir / "v_2/shared_vault.json", "{}");  // a shared vault is never primary
  EXPECT_EQ(primary_vault_folder(dir.path()), (VaultFolder{"v_3", dir / "v_3"}));

  // The matching folder v_3 is still on disk, but without a first entry there is nothing to match
  // it with.
  account.vaults.clear();
  ASSERT_TRUE(save_account(dir.path(), account));
  EXPECT_EQ(primary_vault_folder(dir.path()), std::nullopt);
}

// Each test gets a fresh account, since the tests add vaults to its key set, clear them or change
// versions. The key set lives in memory until a test calls save_account.
class UnlockAccount : public ::testing::Test {
 protected:
  TempDir dir;
  test::TestAccount account = test::make_account();
};

std::vector<std::string> opened_ids(const UnlockedAccount& unlocked) {
  std::vector<std::string> ids;
  for (const auto& v : unlocked.vaults) ids.push_back(v.vault_id);
  return ids;
}

TEST_F(UnlockAccount, MissingAccountFileIsNotFound) {
  // A missing folder and a folder without account.json give the same error.
  EXPECT_EQ(unlock_account(dir / "absent", test::test_password).error(), FfiError(FfiError::NotFound{}));
  EXPECT_EQ(unlock_account(dir.path(), test::test_password).error(), FfiError(FfiError::NotFound{}));
}

TEST_F(UnlockAccount, OpensTheVaultsOfTheAccountAndSkipsTheRest) {
  auto first = test::add_vault(dir.path(), "default", account);
  auto second = test::add_vault(dir.path(), "v_b", account);
  // A folder whose slot names a vault the account does not list.
  auto stranger = test::make_account();
  test::add_vault(dir.path(), "v_a", stranger);
  // A valid slot without "vault.json".
  auto bare = test::new_vault_keys(account);
  // This vault is listed and its slot is valid, so the missing vault.json is the only reason for
  // it to be skipped.
  account.key_set.vaults.push_back(bare.entry);
  ASSERT_TRUE(save_key_slot(dir / "v_c", bare.slot));
  ASSERT_TRUE(save_account(dir.path(), account.key_set));

  auto unlocked = unlock_account(dir.path(), test::test_password);
  ASSERT_TRUE(unlocked) << unlocked.error().debug();
  EXPECT_EQ(opened_ids(*unlocked), (std::vector<std::string>{"default", "v_b"}));
  EXPECT_EQ(unlocked->account.account_id, account.key_set.account_id);
  EXPECT_TRUE(unlocked->account.ark == account.unlocked.ark);
  // The keys are compared with those made above, which shows that each folder was opened with its
  // own keys and not merely listed.
  EXPECT_TRUE(unlocked->vaults[0].keys.vmk == first.keys.vmk);
  EXPECT_TRUE(unlocked->vaults[1].keys.ikek == second.keys.ikek);
  EXPECT_EQ(unlocked->vaults[1].manager.root(), dir / "v_b");
}

// An upkeep behind the first rows looks at the files again: a look the
// unlock took for it would only keep the first rows waiting.
TEST_F(UnlockAccount, LooksAtTheItemFilesOnlyForAnUpkeepBeforeTheFirstRows) {
  test::add_vault(dir.path(), "default", account);
  test::add_vault(dir.path(), "v_b", account);
  ASSERT_TRUE(save_account(dir.path(), account.key_set));
  for (const auto survey : {FileSurvey::taken, FileSurvey::left_to_upkeep}) {
    // The clock is passed only because the survey argument comes after it.
    auto unlocked = unlock_account(dir.path(), test::test_password, base::system_clock(), survey);
    ASSERT_TRUE(unlocked) << unlocked.error().debug();
    ASSERT_EQ(unlocked->vaults.size(), 2u);
    for (const auto& vault : unlocked->vaults)
      EXPECT_EQ(vault.survey.has_value(), survey == FileSurvey::taken) << vault.vault_id;
  }
}

TEST_F(UnlockAccount, AWrongPasswordIsInvalidCredentials) {
  // With a vault that would open, the error can only come from the password.
  test::add_vault(dir.path(), "default", account);
  ASSERT_TRUE(save_account(dir.path(), account.key_set));
  EXPECT_EQ(unlock_account(dir.path(), "wrong password").error(), FfiError(FfiError::InvalidCredentials{}));
}

TEST_F(UnlockAccount, ReportsTheFirstSchemaErrorWhenNoVaultOpens) {
  auto newer = test::add_vault(dir.path(), "v_1", account);
  auto older = test::add_vault(dir.path(), "v_2", account);
  // v_1 is looked at first, so its version 3 is the one reported, and the version 1 of v_2 is not.
  newer.slot.version = 3;
  older.slot.version = 1;
  ASSERT_TRUE(save_key_slot(dir / "v_1", newer.slot));
  ASSERT_TRUE(save_key_slot(dir / "v_2", older.slot));
  ASSERT_TRUE(save_account(dir.path(), account.key_set));
  EXPECT_EQ(unlock_account(dir.path(), test::test_password).error(), FfiError(FfiError::UnsupportedSchema{3}));

  // With one vault that opens, the schema error is dropped.
  test::add_vault(dir.path(), "v_3", account);
  ASSERT_TRUE(save_account(dir.path(), account.key_set));
  auto unlocked = unlock_account(dir.path(), test::test_password);
  ASSERT_TRUE(unlocked);
  EXPECT_EQ(opened_ids(*unlocked), std::vector<std::string>{"v_3"});
}

TEST_F(UnlockAccount, AnAccountWithoutVaultEntriesOpensNothing) {
  test::add_vault(dir.path(), "default", account);
  // The folder and its slot stay on disk; without an entry in the account they open nothing, and
  // an unlock with no vault is an error rather than an empty success.
  account.key_set.vaults.clear();
  ASSERT_TRUE(save_account(dir.path(), account.key_set));
  EXPECT_EQ(unlock_account(dir.path(), test::test_password).error(),
            FfiError(FfiError::Internal{"account unlocked but no vault could be opened"}));
}

TEST_F(UnlockAccount, AccountFormatVersionsAreRefusedBeforeAnyDerivation) {
  ASSERT_TRUE(save_account(dir.path(), account.key_set));
  // Format 2 is the one in use: a lower version is SchemaTooOld, a higher one UnsupportedSchema.
  // The password is right and there is no vault at all, so getting these errors shows that the
  // version is judged before the lack of vaults.
  for (auto [version, error] : {std::pair{std::uint16_t{1}, FfiError(FfiError::SchemaTooOld{1})},
                                std::pair{std::uint16_t{3}, FfiError(FfiError::UnsupportedSchema{3})}}) {
    // Starts from the unchanged key set each round, so the version is the only difference.
    auto changed = account.key_set;
    changed.version = version;
    ASSERT_TRUE(save_account(dir.path(), changed));
    EXPECT_EQ(unlock_account(dir.path(), test::test_password).error(), error);
  }
}

}  // namespace account_store_test
}  // namespace safecore::account_store
