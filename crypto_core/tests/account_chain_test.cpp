// One account's whole life, the way the account store and the vault store
// drive it: every way in, and a rotation that items survive.
#include <gtest/gtest.h>

#include "crypto_core/account.hpp"
#include "crypto_core/item.hpp"
#include "crypto_core/recovery.hpp"
#include "crypto_core/tests/test_support.hpp"

namespace crypto_core::account {
namespace account_chain_test {

using test::decrypt_text;
using test::fast_cost;

std::vector<std::uint8_t> plain(const base::SecretBytes& b) { return {b.begin(), b.end()}; }

TEST(AccountChain, RoundTrip) {
  // Create, with one vault and one item.
  auto created = create_account("first password", fast_cost);
  ASSERT_TRUE(created);
  auto vault = create_vault_keys(created->unlocked);
  ASSERT_TRUE(vault);
  AccountKeySet account = created->account;
  account.vaults.push_back(vault->entry);
  VaultKeySlot slot = vault->slot;
  const RawId item_id{0x17};
  const auto payload = test::bytes_of(R"({"title":"mail"})");
  auto item = seal_item(payload, item_id, vault->keys);
  ASSERT_TRUE(item);

  // Unlock; a wrong password is Decrypt.
  EXPECT_CRYPTO_ERROR(unlock_account("first passw0rd", account), decrypt_text);
  auto unlocked = unlock_account("first password", account);
  ASSERT_TRUE(unlocked);
  auto keys = open_vault_keys(*unlocked, account.vaults[0], slot);
  ASSERT_TRUE(keys);
  auto opened = open_item(*item, item_id, *keys);
  ASSERT_TRUE(opened);
  EXPECT_EQ(plain(*opened), payload);

  // Change the password.
  auto changed = change_password("first password", "second password", account, fast_cost);
  ASSERT_TRUE(changed);
  account = *changed;
  EXPECT_CRYPTO_ERROR(unlock_account("first password", account), decrypt_text);
  unlocked = unlock_account("second password", account);
  ASSERT_TRUE(unlocked);

  // Recovery key, then a reset through it.
  auto recovery = setup_recovery_key(*unlocked);
  ASSERT_TRUE(recovery);
  account.wrapped_ark_recovery = recovery->wrapped_ark_recovery;
  auto reset = reset_password_with_recovery_key(recovery->recovery_key, "third password", account, fast_cost);
  ASSERT_TRUE(reset);
  account = *reset;
  EXPECT_CRYPTO_ERROR(unlock_account("second password", account), decrypt_text);
  unlocked = unlock_account("third password", account);
  ASSERT_TRUE(unlocked);

  // Biometric wrap.
  auto biometric = wrap_ark_biometric(*unlocked);
  ASSERT_TRUE(biometric);
  auto via_biometric = unwrap_ark_biometric(biometric->key, biometric->envelope, account);
  ASSERT_TRUE(via_biometric);
  EXPECT_TRUE(via_biometric->ark == unlocked->ark);

  // Rotation: the item moves from the old IKEK to the new one.
  auto rekeyed = rekey_account("third password", "fourth password", account, std::vector{slot}, fast_cost);
  ASSERT_TRUE(rekeyed);
  const VaultRekey& rotation = rekeyed->vaults[0];
  auto moved_payload = open_item(*item, item_id, rotation.previous_keys);
  ASSERT_TRUE(moved_payload);
  auto moved = seal_item(*moved_payload, item_id, rotation.rotated_keys);
  ASSERT_TRUE(moved);
  account = rekeyed->account;
  slot = rotation.slot;

  EXPECT_CRYPTO_ERROR(unlock_account("third password", account), decrypt_text);
  unlocked = unlock_account("fourth password", account);
  ASSERT_TRUE(unlocked);
  keys = open_vault_keys(*unlocked, account.vaults[0], slot);
  ASSERT_TRUE(keys);
  EXPECT_CRYPTO_ERROR(open_item(*item, item_id, *keys), decrypt_text);
  opened = open_item(*moved, item_id, *keys);
  ASSERT_TRUE(opened);
  EXPECT_EQ(plain(*opened), payload);

  // What belonged to the old ARK no longer leads anywhere.
  EXPECT_CRYPTO_ERROR(open_ark_with_recovery_key(recovery->recovery_key, account),
                      "invalid argument: recovery key not set up");
  auto stale = unwrap_ark_biometric(biometric->key, biometric->envelope, account);
  ASSERT_TRUE(stale);
  EXPECT_CRYPTO_ERROR(unlock_account_with_ark(stale->ark, account), decrypt_text);
  EXPECT_CRYPTO_ERROR(open_vault_keys(*stale, account.vaults[0], slot), decrypt_text);
}

}  // namespace account_chain_test
}  // namespace crypto_core::account
