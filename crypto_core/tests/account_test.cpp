#include "crypto_core/account.hpp"

#include <gtest/gtest.h>

#include "crypto_core/tests/test_support.hpp"

namespace crypto_core::account {
namespace account_test {

using test::decrypt_text;
using test::fast_cost;

// An account with two vaults, made once at the client minimum cost.
struct Fixture {
  AccountKeySet account;
  std::vector<VaultKeySlot> slots;
  std::vector<VaultKeys> keys;
};

Fixture make_account(std::string_view password, int vault_count) {
  Fixture f;
  auto created = create_account(password, fast_cost);
  EXPECT_TRUE(created);
  f.account = created->account;
  for (int i = 0; i < vault_count; ++i) {
    auto material = create_vault_keys(created->unlocked);
    EXPECT_TRUE(material);
    f.account.vaults.push_back(material->entry);
    f.slots.push_back(material->slot);
    f.keys.push_back(std::move(material->keys));
  }
  return f;
}

bool same_keys(const VaultKeys& a, const VaultKeys& b) {
  return a.kek == b.kek && a.vmk == b.vmk && a.ikek == b.ikek && a.account_id == b.account_id &&
         a.vault_id == b.vault_id;
}

class Account : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { shared = new Fixture(make_account("correct horse", 2)); }
  static void TearDownTestSuite() {
    delete shared;
    shared = nullptr;
  }
  static Fixture* shared;
  const AccountKeySet& account() const { return shared->account; }
};
Fixture* Account::shared = nullptr;

TEST(AccountCreate, WritesTheAccountRecord) {
  auto created = create_account("pw", fast_cost);
  ASSERT_TRUE(created);
  const AccountKeySet& a = created->account;
  EXPECT_EQ(a.version, 2);
  EXPECT_EQ(a.created_at, 0);
  EXPECT_EQ(a.kdf.algorithm, "argon2id");
  EXPECT_EQ(a.wrapped_ark.ciphertext.size(), 48u);
  EXPECT_FALSE(a.wrapped_ark_recovery);
  EXPECT_TRUE(a.vaults.empty());
  EXPECT_EQ(created->unlocked.account_id, a.account_id);
  EXPECT_CRYPTO_ERROR(create_account("", fast_cost), "invalid argument: master password is empty");
}

TEST_F(Account, UnlockOpensEveryVault) {
  auto unlocked = unlock_account("correct horse", account());
  ASSERT_TRUE(unlocked);
  EXPECT_EQ(unlocked->account_id, account().account_id);
  for (std::size_t i = 0; i < shared->slots.size(); ++i) {
    auto keys = open_vault_keys(*unlocked, account().vaults[i], shared->slots[i]);
    ASSERT_TRUE(keys);
    EXPECT_TRUE(same_keys(*keys, shared->keys[i]));
  }
}

TEST_F(Account, WrongPasswordAndAlteredRecordsAreDecrypt) {
  EXPECT_CRYPTO_ERROR(unlock_account("correct horsf", account()), decrypt_text);
  EXPECT_CRYPTO_ERROR(unlock_account("", account()), "invalid argument: password is empty");

  AccountKeySet salt_changed = account();
  salt_changed.kdf.salt[5] ^= 1;
  EXPECT_CRYPTO_ERROR(unlock_account("correct horse", salt_changed), decrypt_text);

  AccountKeySet passes_changed = account();
  passes_changed.kdf.time_cost = 3;  // still above the minimum
  EXPECT_CRYPTO_ERROR(unlock_account("correct horse", passes_changed), decrypt_text);

  AccountKeySet id_changed = account();
  id_changed.account_id[0] ^= 1;
  EXPECT_CRYPTO_ERROR(unlock_account("correct horse", id_changed), decrypt_text);

  AccountKeySet below = account();
  below.kdf.memory_kib = 19455;
  EXPECT_CRYPTO_ERROR(unlock_account("correct horse", below), "invalid argument: kdf params below client minimum");

  AccountKeySet above = account();
  above.kdf.parallelism = 65;
  EXPECT_CRYPTO_ERROR(unlock_account("correct horse", above), "invalid argument: kdf params above client maximum");
}

TEST_F(Account, VersionsAreTestedFirst) {
  AccountKeySet newer = account();
  newer.version = 3;
  newer.kdf.memory_kib = 1;  // would fail later; the version wins
  EXPECT_CRYPTO_ERROR(unlock_account("correct horse", newer), "unsupported format version: 3");
  AccountKeySet older = account();
  older.version = 1;
  EXPECT_CRYPTO_ERROR(unlock_account("", older), "format version too old: 1");

  auto unlocked = unlock_account("correct horse", account());
  ASSERT_TRUE(unlocked);
  VaultKeySlot slot = shared->slots[0];
  slot.version = 3;
  EXPECT_CRYPTO_ERROR(open_vault_keys(*unlocked, account().vaults[0], slot), "unsupported format version: 3");
  slot.version = 1;
  EXPECT_CRYPTO_ERROR(open_vault_keys(*unlocked, account().vaults[0], slot), "format version too old: 1");
}

TEST_F(Account, SlotsBoundToTheirAccountAndVault) {
  auto unlocked = unlock_account("correct horse", account());
  ASSERT_TRUE(unlocked);
  // An entry paired with another vault's slot.
  EXPECT_CRYPTO_ERROR(open_vault_keys(*unlocked, account().vaults[0], shared->slots[1]), decrypt_text);
  // A slot copied from another account.
  Fixture other = make_account("other", 1);
  auto other_unlocked = unlock_account("other", other.account);
  ASSERT_TRUE(other_unlocked);
  EXPECT_CRYPTO_ERROR(open_vault_keys(*unlocked, other.account.vaults[0], other.slots[0]), decrypt_text);
  // The same slot with its account id rewritten still fails: the KEK wrap names the account.
  VaultKeySlot relabelled = other.slots[0];
  relabelled.account_id = account().account_id;
  EXPECT_CRYPTO_ERROR(open_vault_keys(*unlocked, other.account.vaults[0], relabelled), decrypt_text);
  // An altered wrap.
  VaultKeySlot altered = shared->slots[0];
  altered.wrapped_ikek.ciphertext[0] ^= 1;
  EXPECT_CRYPTO_ERROR(open_vault_keys(*unlocked, account().vaults[0], altered), decrypt_text);
}

// One password tried on many key sets opens each as unlock_account does:
// the key kept from one set's parameters never opens a set with others, and
// the refusals come as unlock_account gives them, in any order.
TEST_F(Account, PasswordKeysOpenEachKeySetAsUnlockDoes) {
  Fixture other = make_account("correct horse", 1);
  auto own = unlock_account("correct horse", account());
  auto others = unlock_account("correct horse", other.account);
  ASSERT_TRUE(own && others);
  AccountKeySet salt_changed = account();
  salt_changed.kdf.salt[5] ^= 1;
  AccountKeySet below = account();
  below.kdf.memory_kib = 19455;
  AccountKeySet newer = account();
  newer.version = 3;
  AccountKeySet ark_changed = account();
  ark_changed.wrapped_ark.ciphertext[0] ^= 1;
  struct Case {
    const AccountKeySet* set;
    std::string_view right;  // with the right password: "" for the account's key
    std::string_view wrong;  // with a wrong one
    const UnlockedAccount* opens;
  };
  const std::string_view below_text = "invalid argument: kdf params below client minimum";
  const std::string_view newer_text = "unsupported format version: 3";
  const std::vector<Case> cases = {
      {&account(), "", decrypt_text, &*own},        {&salt_changed, decrypt_text, decrypt_text, nullptr},
      {&other.account, "", decrypt_text, &*others}, {&below, below_text, below_text, nullptr},
      {&newer, newer_text, newer_text, nullptr},    {&ark_changed, decrypt_text, decrypt_text, nullptr},
      {&account(), "", decrypt_text, &*own},
  };
  for (const bool right : {true, false}) {
    PasswordKeys keys(right ? "correct horse" : "correct horsf");
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const Case& c = cases[i];
      auto opened = keys.unlock(*c.set);
      const std::string_view expected = right ? c.right : c.wrong;
      if (expected.empty()) {
        ASSERT_TRUE(opened) << i << ": " << opened.error().describe();
        EXPECT_TRUE(opened->ark == c.opens->ark) << i;
        EXPECT_EQ(opened->account_id, c.opens->account_id) << i;
      } else {
        EXPECT_CRYPTO_ERROR(opened, expected) << i << (right ? " (right password)" : " (wrong password)");
      }
    }
  }
}

TEST_F(Account, UnlockWithArk) {
  auto unlocked = unlock_account("correct horse", account());
  ASSERT_TRUE(unlocked);
  auto again = unlock_account_with_ark(unlocked->ark, account());
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->ark == unlocked->ark);

  std::array<std::uint8_t, 32> wrong{};
  wrong.fill(3);
  EXPECT_CRYPTO_ERROR(unlock_account_with_ark(base::SecretKey32(wrong), account()), decrypt_text);

  AccountKeySet no_vaults = account();
  no_vaults.vaults.clear();
  EXPECT_CRYPTO_ERROR(unlock_account_with_ark(unlocked->ark, no_vaults), decrypt_text);
}

TEST_F(Account, ChangePasswordKeepsTheArkAndVaults) {
  EXPECT_CRYPTO_ERROR(change_password("wrong", "", account(), fast_cost), "invalid argument: new password is empty");
  EXPECT_CRYPTO_ERROR(change_password("wrong", "new", account(), fast_cost), decrypt_text);

  auto changed = change_password("correct horse", "battery staple", account(), fast_cost);
  ASSERT_TRUE(changed);
  EXPECT_NE(changed->kdf.salt, account().kdf.salt);
  EXPECT_EQ(changed->account_id, account().account_id);
  EXPECT_EQ(changed->vaults, account().vaults);
  EXPECT_EQ(changed->wrapped_ark_recovery, account().wrapped_ark_recovery);
  EXPECT_CRYPTO_ERROR(unlock_account("correct horse", *changed), decrypt_text);

  auto before = unlock_account("correct horse", account());
  auto after = unlock_account("battery staple", *changed);
  ASSERT_TRUE(before && after);
  EXPECT_TRUE(before->ark == after->ark);
  auto keys = open_vault_keys(*after, changed->vaults[1], shared->slots[1]);
  ASSERT_TRUE(keys);
  EXPECT_TRUE(same_keys(*keys, shared->keys[1]));
}

TEST_F(Account, RekeyRotatesEverything) {
  AccountKeySet with_recovery = account();
  with_recovery.wrapped_ark_recovery = account().wrapped_ark;  // any value: rekeying must drop it
  with_recovery.created_at = 1700000000000;
  // Slots given in the other order: results follow the slots.
  const std::vector<VaultKeySlot> slots = {shared->slots[1], shared->slots[0]};
  auto rekeyed = rekey_account("correct horse", "new password", with_recovery, slots, fast_cost);
  ASSERT_TRUE(rekeyed);
  const AccountKeySet& a = rekeyed->account;
  EXPECT_EQ(a.account_id, account().account_id);
  EXPECT_EQ(a.created_at, 1700000000000);
  EXPECT_FALSE(a.wrapped_ark_recovery);
  ASSERT_EQ(a.vaults.size(), 2u);
  EXPECT_EQ(a.vaults[0].vault_id, shared->slots[1].vault_id);
  EXPECT_EQ(a.vaults, rekey_collect_vault_entries(rekeyed->vaults));

  auto old_unlocked = unlock_account("correct horse", account());
  auto new_unlocked = unlock_account("new password", a);
  ASSERT_TRUE(old_unlocked && new_unlocked);
  EXPECT_FALSE(old_unlocked->ark == new_unlocked->ark);
  EXPECT_TRUE(new_unlocked->ark == rekeyed->unlocked.ark);
  EXPECT_CRYPTO_ERROR(unlock_account("correct horse", a), decrypt_text);

  for (std::size_t i = 0; i < 2; ++i) {
    const VaultRekey& v = rekeyed->vaults[i];
    const std::size_t original = 1 - i;
    EXPECT_TRUE(same_keys(v.previous_keys, shared->keys[original]));
    auto reopened = open_vault_keys(*new_unlocked, v.entry, v.slot);
    ASSERT_TRUE(reopened);
    EXPECT_TRUE(same_keys(*reopened, v.rotated_keys));
    EXPECT_FALSE(v.rotated_keys.vmk == v.previous_keys.vmk);
    EXPECT_FALSE(v.rotated_keys.ikek == v.previous_keys.ikek);
    // The old ARK no longer opens the new chain.
    EXPECT_CRYPTO_ERROR(open_vault_keys(*old_unlocked, v.entry, v.slot), decrypt_text);
  }
}

TEST_F(Account, RekeyMustCoverTheAccount) {
  const auto& s = shared->slots;
  const std::string cover = "invalid argument: rekey must cover every vault of the account";
  EXPECT_CRYPTO_ERROR(rekey_account("correct horse", "", account(), s, fast_cost),
                      "invalid argument: new password is empty");
  EXPECT_CRYPTO_ERROR(rekey_account("correct horse", "n", account(), std::vector{s[0]}, fast_cost), cover);
  EXPECT_CRYPTO_ERROR(rekey_account("correct horse", "n", account(), std::vector{s[0], s[1], s[1]}, fast_cost), cover);
  EXPECT_CRYPTO_ERROR(rekey_account("correct horse", "n", account(), std::vector{s[0], s[0]}, fast_cost), cover);
  EXPECT_CRYPTO_ERROR(rekey_account("wrong", "n", account(), std::vector{s[0]}, fast_cost), decrypt_text);

  // The account names its first vault twice; the slots name it and a vault the account lacks.
  AccountKeySet doubled = account();
  doubled.vaults = {account().vaults[0], account().vaults[0]};
  EXPECT_CRYPTO_ERROR(rekey_account("correct horse", "n", doubled, std::vector{s[0], s[1]}, fast_cost),
                      "invalid argument: slot without account entry");
}

TEST_F(Account, RewrapKeepsVmkAndIkekUnderANewKek) {
  auto unlocked = unlock_account("correct horse", account());
  ASSERT_TRUE(unlocked);
  auto rewrapped = rewrap_vault_keys(*unlocked, shared->keys[0]);
  ASSERT_TRUE(rewrapped);
  EXPECT_FALSE(rewrapped->keys.kek == shared->keys[0].kek);
  EXPECT_TRUE(rewrapped->keys.vmk == shared->keys[0].vmk);
  EXPECT_TRUE(rewrapped->keys.ikek == shared->keys[0].ikek);
  EXPECT_EQ(rewrapped->entry.vault_id, shared->keys[0].vault_id);
  auto reopened = open_vault_keys(*unlocked, rewrapped->entry, rewrapped->slot);
  ASSERT_TRUE(reopened);
  EXPECT_TRUE(same_keys(*reopened, rewrapped->keys));
}

TEST(AccountSharedVault, MembersDeriveTheSameKeys) {
  Fixture alice = make_account("alice", 0);
  Fixture bob = make_account("bob", 0);
  auto alice_unlocked = unlock_account("alice", alice.account);
  auto bob_unlocked = unlock_account("bob", bob.account);
  ASSERT_TRUE(alice_unlocked && bob_unlocked);
  std::array<std::uint8_t, 32> raw{};
  raw.fill(0x42);
  const base::SecretKey32 shared_key(raw);
  const RawId vault_id{9, 9, 9};

  auto a = new_shared_vault_keys(*alice_unlocked, vault_id, shared_key);
  auto b = new_shared_vault_keys(*bob_unlocked, vault_id, shared_key);
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(a->keys.vmk == b->keys.vmk);
  EXPECT_TRUE(a->keys.ikek == b->keys.ikek);
  EXPECT_FALSE(a->keys.kek == b->keys.kek);
  EXPECT_NE(a->entry.wrapped_kek, b->entry.wrapped_kek);
  auto derived = derive_shared_vault_keys(shared_key, vault_id);
  EXPECT_TRUE(derived.vmk == a->keys.vmk);
  EXPECT_FALSE(derived.vmk == derived.ikek);
  EXPECT_FALSE(derive_shared_vault_keys(shared_key, RawId{9, 9, 8}).vmk == derived.vmk);

  // A new shared key after a member leaves: new VMK and IKEK, same KEK, the entry still valid.
  raw.fill(0x43);
  auto rewrap = rewrap_shared_vault_keys(a->keys, base::SecretKey32(raw));
  ASSERT_TRUE(rewrap);
  EXPECT_TRUE(rewrap->keys.kek == a->keys.kek);
  EXPECT_FALSE(rewrap->keys.vmk == a->keys.vmk);
  auto reopened = open_vault_keys(*alice_unlocked, a->entry, rewrap->slot);
  ASSERT_TRUE(reopened);
  EXPECT_TRUE(same_keys(*reopened, rewrap->keys));
}

TEST(AccountAad, LayoutsAndLengths) {
  const RawId account_id{0xa1};
  const RawId vault_id{0xb2};
  KdfParams kdf;
  kdf.memory_kib = 131072;
  kdf.time_cost = 3;
  kdf.parallelism = 4;
  kdf.salt.fill(0xcc);
  EXPECT_EQ(ark_wrap_aad(account_id, kdf).size(), 82u);
  EXPECT_EQ(vault_kek_wrap_aad(account_id, vault_id).size(), 59u);
  EXPECT_EQ(vmk_wrap_aad(account_id, vault_id).size(), 53u);
  EXPECT_EQ(ikek_wrap_aad(vault_id).size(), 38u);
  // Pinned: stored accounts depend on these exact bytes.
  const auto aad = ikek_wrap_aad(vault_id);
  EXPECT_EQ(std::string(aad.begin(), aad.begin() + 22), "orbalen/vault-ikek/v1/");
  EXPECT_EQ(aad[22], 0xb2);
  const auto ark = ark_wrap_aad(account_id, kdf);
  EXPECT_EQ(std::string(ark.begin(), ark.begin() + 21), "orbalen/ark-pwkey/v1/");
  EXPECT_EQ(ark[21], 0xa1);
  EXPECT_EQ(ark[37], 0x01);
}

}  // namespace account_test
}  // namespace crypto_core::account
