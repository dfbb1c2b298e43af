#include "crypto_core/recovery.hpp"

#include <gtest/gtest.h>

#include <cctype>

#include "crypto_core/account.hpp"
#include "crypto_core/tests/test_support.hpp"

namespace crypto_core::account {
namespace recovery_test {

using test::decrypt_text;
using test::fast_cost;

const std::string malformed = "invalid argument: malformed recovery key";

// An account with one vault and a recovery key, made once.
struct Fixture {
  AccountKeySet account;  // with the recovery wrap in place
  VaultKeySlot slot;
  UnlockedAccount unlocked;
  std::string recovery_key;
};

class Recovery : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto created = create_account("master", fast_cost);
    ASSERT_TRUE(created);
    auto vault = create_vault_keys(created->unlocked);
    ASSERT_TRUE(vault);
    auto setup = setup_recovery_key(created->unlocked);
    ASSERT_TRUE(setup);
    AccountKeySet account = created->account;
    account.vaults.push_back(vault->entry);
    account.wrapped_ark_recovery = setup->wrapped_ark_recovery;
    f = new Fixture{std::move(account), vault->slot, std::move(created->unlocked),
                    std::string(setup->recovery_key.view())};
  }
  static void TearDownTestSuite() { delete f; }
  static Fixture* f;
};
Fixture* Recovery::f = nullptr;

TEST_F(Recovery, DisplayForm) {
  const std::string& key = f->recovery_key;
  ASSERT_EQ(key.size(), 32u);
  EXPECT_TRUE(key.starts_with("OB-"));
  for (std::size_t pos = 2; pos < key.size(); pos += 6) EXPECT_EQ(key[pos], '-');
  for (std::size_t i = 0; i < key.size(); ++i) {
    if (i < 2 || (i - 2) % 6 == 0) continue;
    EXPECT_NE(base::crockford32_alphabet.find(key[i]), std::string_view::npos) << key;
  }
  EXPECT_EQ(f->account.wrapped_ark_recovery->ciphertext.size(), 48u);
}

TEST_F(Recovery, TypedFormsTable) {
  const std::string& key = f->recovery_key;
  std::string symbols;
  for (std::size_t i = 3; i < key.size(); ++i) {
    if (key[i] != '-') symbols.push_back(key[i]);
  }
  auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  const std::string accepted[] = {
      key,
      lower(key),
      symbols,
      lower(symbols),
      "  " + key + "\t\n",
      "ob " + symbols.substr(0, 7) + " - " + symbols.substr(7),
      "O-B" + symbols,
      "--" + key + "--",
      symbols.substr(0, 12) + "\xe2\x80\x83" + symbols.substr(12),  // em space
  };
  for (const auto& typed : accepted) {
    auto opened = open_ark_with_recovery_key(typed, f->account);
    ASSERT_TRUE(opened) << typed << ": " << test::error_text(opened);
    EXPECT_TRUE(opened->ark == f->unlocked.ark);
  }

  std::string with_o = symbols;
  with_o[3] = 'O';
  std::string with_i = symbols;
  with_i[3] = 'I';
  std::string other = symbols;
  other[0] = other[0] == 'A' ? 'B' : 'A';
  const std::pair<std::string, std::string> refused[] = {
      {symbols.substr(1), malformed},
      {symbols + "0", malformed},
      {"OB-" + symbols.substr(1), malformed},
      {with_o, malformed},
      {with_i, malformed},
      {symbols.substr(0, 24) + "U", malformed},
      {symbols.substr(0, 24) + "!", malformed},
      {"   \t ", malformed},
      {"-----", malformed},
      {"", malformed},
      {"OB", malformed},
      {other, std::string(decrypt_text)},
  };
  for (const auto& [typed, result] : refused) {
    EXPECT_CRYPTO_ERROR(open_ark_with_recovery_key(typed, f->account), result) << typed;
  }
}

TEST_F(Recovery, VersionAndSetupChecksComeFirst) {
  AccountKeySet newer = f->account;
  newer.version = 3;
  EXPECT_CRYPTO_ERROR(open_ark_with_recovery_key("", newer), "unsupported format version: 3");
  AccountKeySet without = f->account;
  without.wrapped_ark_recovery.reset();
  EXPECT_CRYPTO_ERROR(open_ark_with_recovery_key(f->recovery_key, without),
                      "invalid argument: recovery key not set up");
  EXPECT_CRYPTO_ERROR(open_ark_with_recovery_key("garbage", without), "invalid argument: recovery key not set up");
}

TEST_F(Recovery, ResetPassword) {
  EXPECT_CRYPTO_ERROR(reset_password_with_recovery_key("wrong", "", f->account, fast_cost),
                      "invalid argument: new password is empty");
  auto reset = reset_password_with_recovery_key(f->recovery_key, "new master", f->account, fast_cost);
  ASSERT_TRUE(reset);
  EXPECT_EQ(reset->wrapped_ark_recovery, f->account.wrapped_ark_recovery);
  EXPECT_EQ(reset->vaults, f->account.vaults);
  EXPECT_CRYPTO_ERROR(unlock_account("master", *reset), decrypt_text);
  auto unlocked = unlock_account("new master", *reset);
  ASSERT_TRUE(unlocked);
  EXPECT_TRUE(unlocked->ark == f->unlocked.ark);
  auto again = open_ark_with_recovery_key(f->recovery_key, *reset);
  ASSERT_TRUE(again);
  EXPECT_TRUE(open_vault_keys(*again, reset->vaults[0], f->slot));
}

TEST_F(Recovery, SecondSetupReplacesTheFirst) {
  auto second = setup_recovery_key(f->unlocked);
  ASSERT_TRUE(second);
  EXPECT_NE(std::string(second->recovery_key.view()), f->recovery_key);
  AccountKeySet replaced = f->account;
  replaced.wrapped_ark_recovery = second->wrapped_ark_recovery;
  EXPECT_TRUE(open_ark_with_recovery_key(second->recovery_key, replaced));
  EXPECT_CRYPTO_ERROR(open_ark_with_recovery_key(f->recovery_key, replaced), decrypt_text);
}

TEST_F(Recovery, Biometric) {
  auto wrap = wrap_ark_biometric(f->unlocked);
  ASSERT_TRUE(wrap);
  EXPECT_EQ(wrap->envelope.version, 2);
  EXPECT_EQ(wrap->envelope.account_id, f->account.account_id);
  auto opened = unwrap_ark_biometric(wrap->key, wrap->envelope, f->account);
  ASSERT_TRUE(opened);
  EXPECT_TRUE(opened->ark == f->unlocked.ark);

  auto other_key = wrap_ark_biometric(f->unlocked);
  ASSERT_TRUE(other_key);
  EXPECT_CRYPTO_ERROR(unwrap_ark_biometric(other_key->key, wrap->envelope, f->account), decrypt_text);
  AccountBiometricEnvelope foreign = wrap->envelope;
  foreign.account_id[0] ^= 1;
  EXPECT_CRYPTO_ERROR(unwrap_ark_biometric(wrap->key, foreign, f->account), decrypt_text);
  AccountBiometricEnvelope version = wrap->envelope;
  version.version = 1;
  EXPECT_CRYPTO_ERROR(unwrap_ark_biometric(wrap->key, version, f->account), "format version too old: 1");
  version.version = 3;
  EXPECT_CRYPTO_ERROR(unwrap_ark_biometric(wrap->key, version, f->account), "unsupported format version: 3");
}

TEST_F(Recovery, BiometricSurvivesPasswordChange) {
  auto wrap = wrap_ark_biometric(f->unlocked);
  ASSERT_TRUE(wrap);
  auto changed = change_password("master", "changed", f->account, fast_cost);
  ASSERT_TRUE(changed);
  auto opened = unwrap_ark_biometric(wrap->key, wrap->envelope, *changed);
  ASSERT_TRUE(opened);
  EXPECT_TRUE(opened->ark == f->unlocked.ark);
}

TEST_F(Recovery, DerivedKeysAreStableUntilRekey) {
  auto unlocked = unlock_account("master", f->account);
  ASSERT_TRUE(unlocked);
  EXPECT_TRUE(relay_auth_key(*unlocked) == relay_auth_key(f->unlocked));
  const auto inbox = ai_inbox_keypair(*unlocked);
  EXPECT_EQ(inbox.public_key, ai_inbox_keypair(f->unlocked).public_key);
  EXPECT_EQ(inbox.public_key, x25519_keypair_from_secret(inbox.secret).public_key);
  const auto relay = relay_keypair(*unlocked);
  // Three different secrets from one ARK.
  EXPECT_NE(relay.public_key, inbox.public_key);
  EXPECT_FALSE(relay.secret == inbox.secret);
  EXPECT_FALSE(relay_auth_key(*unlocked) == inbox.secret);
  EXPECT_FALSE(relay_auth_key(*unlocked) == relay.secret);

  // An envelope for the AI inbox does not open with the relay's key pair.
  auto envelope = seal_to_public_key(test::bytes_of("queued request"), inbox.public_key);
  ASSERT_TRUE(envelope);
  EXPECT_TRUE(open_sealed(*envelope, inbox.secret));
  EXPECT_CRYPTO_ERROR(open_sealed(*envelope, relay.secret), decrypt_text);

  auto rekeyed = rekey_account("master", "rotated", f->account, std::vector{f->slot}, fast_cost);
  ASSERT_TRUE(rekeyed);
  EXPECT_FALSE(rekeyed->account.wrapped_ark_recovery);
  EXPECT_FALSE(relay_auth_key(rekeyed->unlocked) == relay_auth_key(*unlocked));
  EXPECT_NE(ai_inbox_keypair(rekeyed->unlocked).public_key, inbox.public_key);
  EXPECT_NE(relay_keypair(rekeyed->unlocked).public_key, relay.public_key);
  auto old_biometric = wrap_ark_biometric(f->unlocked);
  ASSERT_TRUE(old_biometric);
  // The old envelope still opens the old ARK ...
  auto via_old = unwrap_ark_biometric(old_biometric->key, old_biometric->envelope, rekeyed->account);
  ASSERT_TRUE(via_old);
  // ... which no longer opens any vault of the rekeyed account.
  EXPECT_CRYPTO_ERROR(unlock_account_with_ark(via_old->ark, rekeyed->account), decrypt_text);
}

TEST(RecoveryAad, Lengths) {
  EXPECT_EQ(recovery_wrap_aad(RawId{}).size(), 46u);
  EXPECT_EQ(biometric_wrap_aad(RawId{}).size(), 46u);
}

}  // namespace recovery_test
}  // namespace crypto_core::account
