// A failing system random source ends every operation that draws, with
// "system rng failed" and nothing half-made.
#include "crypto_core/random.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "base/random.hpp"
#include "crypto_core/account.hpp"
#include "crypto_core/backup.hpp"
#include "crypto_core/identity.hpp"
#include "crypto_core/item.hpp"
#include "crypto_core/recovery.hpp"
#include "crypto_core/sealing.hpp"
#include "crypto_core/share.hpp"
#include "crypto_core/signing.hpp"
#include "crypto_core/tests/test_support.hpp"
#include "crypto_core/wrap.hpp"
#include "crypto_core/xchacha.hpp"

namespace crypto_core {
namespace random_test {

template <class T>
std::string text_of(std::expected<T, CryptoError> result) {
  return test::error_text(result);
}

TEST(Random, EmptyBufferNeverAsksTheSource) {
  base::testing::ScopedRandomFailure failing;
  std::vector<std::uint8_t> empty;
  EXPECT_TRUE(fill_random(empty));
}

TEST(Random, DrawsDiffer) {
  auto a = random_key32();
  auto b = random_key32();
  ASSERT_TRUE(a && b);
  EXPECT_FALSE(*a == *b);
  std::array<std::uint8_t, 64> buffer{};
  ASSERT_TRUE(fill_random(buffer));
  EXPECT_NE(buffer, (std::array<std::uint8_t, 64>{}));
}

TEST(Random, FailingSourceTable) {
  // Everything an operation needs besides randomness is made before the source fails.
  auto created = account::create_account("pw", test::fast_cost);
  ASSERT_TRUE(created);
  const UnlockedAccount& unlocked = created->unlocked;
  auto material = account::create_vault_keys(unlocked);
  ASSERT_TRUE(material);
  const VaultKeys& keys = material->keys;
  AccountKeySet account = created->account;
  account.vaults.push_back(material->entry);
  const std::vector<VaultKeySlot> slots = {material->slot};
  auto identity = generate_identity();
  ASSERT_TRUE(identity);
  auto backup_key = new_backup_key("pw", test::fast_cost);
  ASSERT_TRUE(backup_key);
  const auto member = x25519_keypair_from_secret(*random_key32());
  const std::vector<X25519PublicKey> members = {member.public_key};
  const auto payload = test::bytes_of("payload");

  const std::pair<const char*, std::function<std::string()>> cases[] = {
      {"fill_random",
       [] {
         std::array<std::uint8_t, 1> one{};
         return text_of(fill_random(one));
       }},
      {"random_key32", [] { return text_of(random_key32()); }},
      {"wrap_key", [&] { return text_of(wrap_key(keys.kek, keys.vmk, {})); }},
      {"seal_blob", [&] { return text_of(seal_blob(keys.kek, payload, {})); }},
      {"new_kdf_params", [] { return text_of(new_kdf_params()); }},
      {"create_account", [] { return text_of(account::create_account("pw", test::fast_cost)); }},
      {"change_password", [&] { return text_of(account::change_password("pw", "new", account, test::fast_cost)); }},
      {"rekey_account", [&] { return text_of(account::rekey_account("pw", "new", account, slots, test::fast_cost)); }},
      {"create_vault_keys", [&] { return text_of(account::create_vault_keys(unlocked)); }},
      {"new_vault_keys",
       [&] { return text_of(account::new_vault_keys(unlocked, RawId{1}, keys.vmk.clone(), keys.ikek.clone())); }},
      {"rewrap_vault_keys", [&] { return text_of(account::rewrap_vault_keys(unlocked, keys)); }},
      {"rewrap_shared_vault_keys", [&] { return text_of(account::rewrap_shared_vault_keys(keys, keys.vmk)); }},
      {"seal_item", [&] { return text_of(seal_item(payload, RawId{2}, keys)); }},
      {"seal_to_public_key", [&] { return text_of(seal_to_public_key(payload, member.public_key)); }},
      {"seal_key_to_member", [&] { return text_of(seal_key_to_member(keys.kek, member.public_key)); }},
      {"new_shared_vault_key_for_member", [&] { return text_of(new_shared_vault_key_for_member(members)); }},
      {"generate_identity", [] { return text_of(generate_identity()); }},
      {"seal_identity_secret", [&] { return text_of(seal_identity_secret(*identity, keys)); }},
      {"generate_signing_seed", [] { return text_of(generate_signing_seed()); }},
      {"wrap_signing_seed", [&] { return text_of(wrap_signing_seed(keys, keys.ikek)); }},
      {"seal_share", [&] { return text_of(share::seal_share(payload, 1)); }},
      {"new_backup_key", [] { return text_of(new_backup_key("pw", test::fast_cost)); }},
      {"seal_backup_header", [&] { return text_of(seal_backup_header(*backup_key, payload)); }},
      {"seal_backup_part", [&] { return text_of(seal_backup_part(*backup_key, RawId{3}, payload)); }},
      {"setup_recovery_key", [&] { return text_of(account::setup_recovery_key(unlocked)); }},
      {"wrap_ark_biometric", [&] { return text_of(account::wrap_ark_biometric(unlocked)); }},
  };
  base::testing::ScopedRandomFailure failing;
  for (const auto& [name, run] : cases) EXPECT_EQ(run(), test::rng_text) << name;
}

TEST(Random, OpeningNeedsNoRandomness) {
  auto created = account::create_account("pw", test::fast_cost);
  ASSERT_TRUE(created);
  auto material = account::create_vault_keys(created->unlocked);
  ASSERT_TRUE(material);
  auto sealed = seal_item(test::bytes_of("x"), RawId{1}, material->keys);
  ASSERT_TRUE(sealed);
  base::testing::ScopedRandomFailure failing;
  EXPECT_TRUE(account::unlock_account("pw", created->account));
  EXPECT_TRUE(account::open_vault_keys(created->unlocked, material->entry, material->slot));
  EXPECT_TRUE(open_item(*sealed, RawId{1}, material->keys));
}

}  // namespace random_test
}  // namespace crypto_core
