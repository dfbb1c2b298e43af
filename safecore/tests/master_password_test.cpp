/*
 * Tests replacing the master password, either with the old password or with a recovery key, and
 * the hint kept beside the account. Each test starts from an unlocked account with the vaults
 * "default" and "v_b", acts through the fixture's short wrappers, and then checks the files on
 * disk, the lock state and which password still unlocks. Both ways of replacing the password leave
 * the account locked, so a test must unlock again before it looks at sessions. Refused calls must
 * leave account.json byte for byte as it was, while trouble after the new password is stored shows
 * only in the log.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "generated/safecore/api/vault/functions.hpp"
#include "safecore/account_store/files.hpp"
#include "safecore/api/biometric/biometric.hpp"
#include "safecore/api/vault/account_lifecycle.hpp"
#include "safecore/tests/lifecycle_support.hpp"

namespace safecore::api::vault {
namespace master_password_test {

namespace fs = std::filesystem;
using test::error_of;
using test::read_text;
using test::write_text;

constexpr std::string_view new_password = "a new password";
// Five groups of five characters after "OB", from the digits and the letters without I, L, O and
// U.
const std::regex recovery_shape("OB(-[0-9A-HJKMNP-TV-Z]{5}){5}");

base::SecretString secret(std::string_view text) { return base::SecretString(text); }

class MasterPassword : public ::testing::Test, public test::DataDirFixture {
 protected:
  void SetUp() override {
    create();
    create("v_b");
  }
  CoreResult<void> change(std::string_view from, std::string_view to) {
    return change_master_password(state, secret(from), secret(to), test::fast_kdf);
  }
  CoreResult<void> reset(std::string_view key, std::string_view to) {
    return reset_master_password_with_recovery_key(state, secret(key), secret(to), test::fast_kdf);
  }
  // No vault is named here, and after such an unlock both vaults have a session, as the first test
  // checks.
  CoreResult<void> unlock_with(std::string_view password) { return unlock(state, secret(password), std::nullopt); }
  bool has_session(std::string_view id) {
    // The callback's 1 is a dummy. Only whether with_session could reach a session for this id
    // counts.
    return state.with_session(id, [](session::Session&) -> vault_core::VaultResult<int> { return 1; }).has_value();
  }
  void enable_biometric() { ASSERT_TRUE(biometric::enable_biometric_unlock(state)); }
  void set_hint(std::string_view hint) { ASSERT_TRUE(set_master_password_hint(state, std::string(hint))); }
};

TEST_F(MasterPassword, AChangeReplacesThePasswordLocksAndDropsTheBiometricEnvelope) {
  enable_biometric();
  set_hint("the usual");
  // Loaded before the change, so that the salt, the vault entries and the account id can be
  // compared across it.
  const auto before = account_store::load_account(data()).value();
  ASSERT_TRUE(change(test::test_password, new_password));

  EXPECT_FALSE(state.account_unlocked().value());
  EXPECT_FALSE(fs::exists(*this / "account.biometric.json"));
  // A change keeps the hint, whereas a reset by recovery key removes it.
  EXPECT_EQ(master_password_hint(), "the usual");
  const auto after = account_store::load_account(data()).value();
  // The new password gets a new salt, while the vault entries and the account id carry over
  // unchanged.
  EXPECT_NE(after.kdf.salt, before.kdf.salt);
  EXPECT_EQ(after.vaults, before.vaults);
  EXPECT_EQ(after.account_id, before.account_id);
  EXPECT_GT(account_store::load_password_meta(data()), 0);

  // The old password is tried while the account is still locked, so its refusal can't be hidden by
  // an open session.
  EXPECT_EQ(error_of(unlock_with(test::test_password)), FfiError(FfiError::InvalidCredentials{}));
  ASSERT_TRUE(unlock_with(new_password));
  EXPECT_TRUE(has_session("default"));
  EXPECT_TRUE(has_session("v_b"));
}

TEST_F(MasterPassword, AWrongOldOrAnEmptyNewPasswordWritesNothing) {
  const std::string account_before = read_text(*this / "account.json");
  EXPECT_EQ(error_of(change("wrong", new_password)), FfiError(FfiError::InvalidCredentials{}));
  // The old password is right here, so the empty new one alone causes the refusal.
  EXPECT_EQ(error_of(change(test::test_password, "")), FfiError(FfiError::InvalidInput{"new password is empty"}));
  EXPECT_EQ(read_text(*this / "account.json"), account_before);
  EXPECT_FALSE(fs::exists(*this / "account.password.json"));
  // A refused change must not lock the account either.
  EXPECT_TRUE(state.account_unlocked().value());
}

TEST_F(MasterPassword, AChangeWorksWhileLocked) {
  ASSERT_TRUE(lock_vault(state));
  // The old password given to the call is proof enough; no unlocked state is needed.
  ASSERT_TRUE(change(test::test_password, new_password));
  ASSERT_TRUE(unlock_with(new_password));
}

TEST_F(MasterPassword, OnceTheNewPasswordIsInForceLaterFailuresAreWarnings) {
  // A directory with something in it stands where each file belongs, so the file can be neither
  // written nor simply removed.
  fs::create_directories(*this / "account.password.json" / "blocked");
  fs::create_directories(*this / "account.biometric.json" / "blocked");
  test::LogCapture log;
  ASSERT_TRUE(change(test::test_password, new_password));
  EXPECT_FALSE(state.account_unlocked().value());
  const auto lines = log.lines();
  // Two lines, in this order, show that the failed write does not keep the removal from being
  // tried.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].starts_with("[Orbalen] master password changed, but writing account.password.json failed: "));
  EXPECT_TRUE(lines[1].starts_with("[Orbalen] master password changed, but removing account.biometric.json failed: "));
  ASSERT_TRUE(unlock_with(new_password));
}

TEST_F(MasterPassword, SyncedVaultsGetTheNewPasswordWrapInTheirKeysetBundle) {
  // Only "v_b" gets a sync configuration, pointing at a plain local folder, so publishing needs no
  // network.
  const fs::path remote = *this / "remote";
  fs::create_directories(remote);
  write_text(*this / "v_b" / "sync.config.json",
             R"({"provider":"local_folder","folder_path":")" + remote.string() + R"(","conflict_policy":"newest"})");
  test::LogCapture log;
  ASSERT_TRUE(change(test::test_password, new_password));
  EXPECT_EQ(log.lines(), std::vector<std::string>{});
  bool published = false;
  // The search goes through all levels because the test does not settle where under the remote
  // folder the bundle lands.
  for (const auto& entry : fs::recursive_directory_iterator(remote))
    published = published || entry.path().filename() == "keyset.bundle";
  EXPECT_TRUE(published);
}

TEST_F(MasterPassword, AnUnreachableSyncStorageIsOneLogLine) {
  // Nothing normally listens on port 1 of the local machine, so the connection fails without any
  // outside server.
  write_text(*this / "v_b" / "sync.config.json",
             R"({"provider":"webdav","webdav_url":"http://127.0.0.1:1/dav","conflict_policy":"newest"})");
  test::LogCapture log;
  ASSERT_TRUE(change(test::test_password, new_password));
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  // Only the beginning is compared, up to the vault's folder; what follows may vary with the
  // connection error.
  EXPECT_TRUE(lines[0].starts_with("[Orbalen] push account bundle to webdav failed for " + (*this / "v_b").string()))
      << lines[0];
}

TEST_F(MasterPassword, WithoutSyncedVaultsThePublicationIsSilent) {
  test::LogCapture log;
  ASSERT_TRUE(change(test::test_password, new_password));
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(MasterPassword, TheRecoveryKeyHasItsShapeAndOnlyTheLastOneWorks) {
  EXPECT_FALSE(recovery_key_enabled());
  auto first = setup_recovery_key(state).value();
  // Setting up again succeeds and replaces the first key, which is refused further down although
  // its shape is right.
  auto second = setup_recovery_key(state).value();
  EXPECT_TRUE(std::regex_match(std::string(first.view()), recovery_shape)) << first.view();
  EXPECT_TRUE(std::regex_match(std::string(second.view()), recovery_shape));
  EXPECT_TRUE(state.account_unlocked().value());
  ASSERT_TRUE(lock_vault(state));
  // Whether a recovery key exists can be asked while locked.
  EXPECT_TRUE(recovery_key_enabled());
  EXPECT_EQ(error_of(reset(first.view(), new_password)), FfiError(FfiError::InvalidCredentials{}));
  ASSERT_TRUE(reset(second.view(), new_password));
}

TEST_F(MasterPassword, AResetWorksWhileLockedKeepsTheRecoveryKeyAndRemovesTheHint) {
  auto key = setup_recovery_key(state).value();
  set_hint("old hint");
  enable_biometric();
  ASSERT_TRUE(lock_vault(state));
  ASSERT_TRUE(reset(key.view(), new_password));
  EXPECT_FALSE(state.account_unlocked().value());
  EXPECT_FALSE(master_password_hint());
  EXPECT_FALSE(fs::exists(*this / "account.biometric.json"));
  ASSERT_TRUE(unlock_with(new_password));
  // The same key works a second time, so a reset neither uses it up nor replaces it.
  ASSERT_TRUE(reset(key.view(), "third password"));
  ASSERT_TRUE(unlock_with("third password"));
}

TEST_F(MasterPassword, ResetRefusalsWriteNothing) {
  const std::string account_before = read_text(*this / "account.json");
  // Before any setup the answer is that no key is set up, not that the key is wrong.
  EXPECT_EQ(error_of(reset("OB-00000-00000-00000-00000-00000", new_password)),
            FfiError(FfiError::InvalidInput{"recovery key not set up"}));
  (void)setup_recovery_key(state).value();
  // Setting up a key itself writes account.json, so the later refusals are measured against this
  // second snapshot.
  const std::string with_recovery = read_text(*this / "account.json");
  EXPECT_NE(with_recovery, account_before);
  EXPECT_EQ(error_of(reset("not a key", new_password)), FfiError(FfiError::InvalidInput{"malformed recovery key"}));
  // The same key with a usable password gives InvalidCredentials below, so the empty password is
  // refused before the key is tried.
  EXPECT_EQ(error_of(reset("OB-00000-00000-00000-00000-00000", "")),
            FfiError(FfiError::InvalidInput{"new password is empty"}));
  EXPECT_EQ(error_of(reset("OB-00000-00000-00000-00000-00000", new_password)),
            FfiError(FfiError::InvalidCredentials{}));
  EXPECT_EQ(read_text(*this / "account.json"), with_recovery);
}

// Unlike a change or a reset, these calls carry no password or key of their own, so the unlocked
// account has to vouch for the caller.
TEST_F(MasterPassword, RecoverySetUpAndHintChangesNeedTheUnlockedAccount) {
  ASSERT_TRUE(lock_vault(state));
  EXPECT_EQ(error_of(setup_recovery_key(state)), FfiError(FfiError::NotUnlocked{}));
  EXPECT_EQ(error_of(set_master_password_hint(state, "x")), FfiError(FfiError::NotUnlocked{}));
}

TEST_F(MasterPassword, TheHintIsStoredTrimmedAndABlankOneRemovesIt) {
  EXPECT_FALSE(master_password_hint());
  set_hint("  first pet  ");
  // The file is read directly to show that trimming happens on writing and not only when the hint
  // is read.
  EXPECT_EQ(read_text(*this / "account.hint"), "first pet");
  EXPECT_EQ(master_password_hint(), "first pet");
  set_hint("   ");
  EXPECT_FALSE(fs::exists(*this / "account.hint"));
  EXPECT_FALSE(master_password_hint());
  set_hint("again");
  // Passing no hint removes it just as a blank one does.
  ASSERT_TRUE(set_master_password_hint(state, std::nullopt));
  EXPECT_FALSE(master_password_hint());
  // These two bytes never occur in UTF-8. A hint file that is not valid text reads as no hint
  // instead of being passed on.
  write_text(*this / "account.hint", "\xff\xfe");
  EXPECT_FALSE(master_password_hint());
}

}  // namespace master_password_test
}  // namespace safecore::api::vault
