// Key material goes through the wiping types: each buffer that held a key or
// a plaintext is overwritten with zeros before it is released.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/secret.hpp"
#include "crypto_core/account.hpp"
#include "crypto_core/backup.hpp"
#include "crypto_core/identity.hpp"
#include "crypto_core/item.hpp"
#include "crypto_core/random.hpp"
#include "crypto_core/recovery.hpp"
#include "crypto_core/sealing.hpp"
#include "crypto_core/share.hpp"
#include "crypto_core/tests/test_support.hpp"

namespace crypto_core {
namespace wipe_test {

// The address serves only for comparison, since the memory may be gone by the time a test looks;
// all_zero keeps what the bytes were at the moment of the call.
struct WipedBlock {
  const void* data;
  std::size_t size;
  bool all_zero;
};
// Links the free function observe to the running test's list; null outside a test, and observe
// then records nothing.
std::vector<WipedBlock>* observed = nullptr;

// Reads the bytes during the call, while the block still exists. A block of size zero counts as
// all zero.
void observe(const void* data, std::size_t size) {
  if (observed == nullptr) return;
  const auto* p = static_cast<const std::uint8_t*>(data);
  observed->push_back({data, size, std::all_of(p, p + size, [](std::uint8_t b) { return b == 0; })});
}

// Gives each test its own list of wiped blocks, filled through observe from SetUp until TearDown.
class Wipe : public ::testing::Test {
 protected:
  void SetUp() override {
    observed = &blocks;
    base::testing::set_wipe_observer(observe);
  }
  void TearDown() override {
    // The hook goes first, then the pointer, so observe is not left with the address of a list
    // that dies with the fixture.
    base::testing::set_wipe_observer(nullptr);
    observed = nullptr;
  }
  // The block at `data` was wiped (and was all zero when released).
  bool wiped(const void* data, std::size_t size) const {
    // The address must match exactly, but the block may be larger than the value it held.
    return std::any_of(blocks.begin(), blocks.end(),
                       [&](const WipedBlock& b) { return b.data == data && b.size >= size && b.all_zero; });
  }
  // For buffers inside a call, whose address the test cannot learn; the size has to tell them
  // apart.
  bool wiped_block_of_at_least(std::size_t size) const {
    return std::any_of(blocks.begin(), blocks.end(), [&](const WipedBlock& b) { return b.size >= size && b.all_zero; });
  }
  // Also true when nothing was recorded, so the tests pair it with a check that some block was
  // wiped.
  bool every_block_zero() const {
    return std::all_of(blocks.begin(), blocks.end(), [](const WipedBlock& b) { return b.all_zero; });
  }
  std::vector<WipedBlock> blocks;
};

// The inner scope ends the owners' lives, and only then are the wipes looked for. The addresses
// are taken from the final owners and are only compared afterwards, not read through.
TEST_F(Wipe, OpenKeysOnDrop) {
  const void* ark = nullptr;
  const void* kek = nullptr;
  const void* vmk = nullptr;
  const void* ikek = nullptr;
  {
    auto created = account::create_account("pw", test::fast_cost);
    ASSERT_TRUE(created);
    auto material = account::create_vault_keys(created->unlocked);
    ASSERT_TRUE(material);
    ark = created->unlocked.ark.data();
    kek = material->keys.kek.data();
    vmk = material->keys.vmk.data();
    ikek = material->keys.ikek.data();
  }
  EXPECT_TRUE(wiped(ark, 32));
  EXPECT_TRUE(wiped(kek, 32));
  EXPECT_TRUE(wiped(vmk, 32));
  EXPECT_TRUE(wiped(ikek, 32));
  EXPECT_TRUE(every_block_zero());
}

TEST_F(Wipe, DerivedAndEnvelopeKeysOnDrop) {
  const void* share_key = nullptr;
  const void* backup_key = nullptr;
  const void* identity_secret = nullptr;
  const void* identity_seed = nullptr;
  const void* pair_secret = nullptr;
  {
    auto share = share::seal_share(test::bytes_of("item"), 1);
    auto backup = new_backup_key("pw", test::fast_cost);
    auto identity = generate_identity();
    ASSERT_TRUE(share && backup && identity);
    const auto pair = x25519_keypair_from_secret(identity->x25519_secret);
    share_key = share->key.data();
    backup_key = backup->key.data();
    identity_secret = identity->x25519_secret.data();
    identity_seed = identity->signing_key.seed().data();
    pair_secret = pair.secret.data();
  }
  EXPECT_TRUE(wiped(share_key, 32));
  EXPECT_TRUE(wiped(backup_key, 32));
  EXPECT_TRUE(wiped(identity_secret, 32));
  EXPECT_TRUE(wiped(identity_seed, 32));
  EXPECT_TRUE(wiped(pair_secret, 32));
  EXPECT_TRUE(every_block_zero());
}

TEST_F(Wipe, PlaintextsAndTexts) {
  VaultKeys keys{*random_key32(), *random_key32(), *random_key32(), RawId{1}, RawId{2}};
  const std::vector<std::uint8_t> payload(300, 'p');
  auto sealed = seal_item(payload, RawId{3}, keys);
  ASSERT_TRUE(sealed);
  const void* opened_data = nullptr;
  {
    auto opened = open_item(*sealed, RawId{3}, keys);
    ASSERT_TRUE(opened);
    opened_data = opened->data();
  }
  EXPECT_TRUE(wiped(opened_data, payload.size()));

  const void* key_text = nullptr;
  {
    const base::SecretString text = share::format_share_key(keys.kek);
    key_text = text.data();
  }
  // The 76 is a lower bound on the block's size, so a string buffer with spare capacity passes
  // too.
  EXPECT_TRUE(wiped(key_text, 76));

  auto created = account::create_account("pw", test::fast_cost);
  ASSERT_TRUE(created);
  const void* recovery_text = nullptr;
  {
    auto setup = account::setup_recovery_key(created->unlocked);
    ASSERT_TRUE(setup);
    recovery_text = setup->recovery_key.data();
  }
  EXPECT_TRUE(wiped(recovery_text, 32));
  // Covers blocks no address was noted for as well, such as those released while the account was
  // created.
  EXPECT_TRUE(every_block_zero());
}

TEST_F(Wipe, WorkingBuffersOnEveryPath) {
  // The normalised copy of a password.
  const std::string password(200, 'x');
  KdfParams params;
  params.memory_kib = test::fast_cost.memory_kib;
  params.time_cost = test::fast_cost.time_cost;
  params.parallelism = test::fast_cost.parallelism;
  params.salt.fill(1);
  ASSERT_TRUE(derive_password_key(password, params));
  // The password has 200 characters so that the block of a 32-byte key cannot pass for its copy.
  EXPECT_TRUE(wiped_block_of_at_least(password.size()));

  // An opened envelope of the wrong length for a key is wiped before the refusal.
  blocks.clear();
  const auto pair = x25519_keypair_from_secret(*random_key32());
  // Sealing takes any 40 bytes, but a member key must have 32, so the refusal comes after the
  // envelope has opened. The list was cleared first because the 200-byte block from above would
  // also satisfy the search for 40.
  auto envelope = seal_to_public_key(std::vector<std::uint8_t>(40, 9), pair.public_key);
  ASSERT_TRUE(envelope);
  EXPECT_FALSE(open_key_from_member(*envelope, pair.secret));
  EXPECT_TRUE(wiped_block_of_at_least(40));

  // A refused rekey wipes what it opened and drew so far.
  blocks.clear();
  auto created = account::create_account("pw", test::fast_cost);
  ASSERT_TRUE(created);
  auto material = account::create_vault_keys(created->unlocked);
  ASSERT_TRUE(material);
  AccountKeySet account = created->account;
  // Both lists hold two elements, yet the stray slot's id matches neither entry. The first slot is
  // valid, so the rekey has already handled one vault's keys when it refuses.
  account.vaults = {material->entry, material->entry};
  VaultKeySlot stray = material->slot;
  stray.vault_id = RawId{0xee};
  // Counted after the setup, so wipes from creating the account do not add to the total. The 10 is
  // the two ARKs, two password keys, and three old and three new keys of the first vault.
  const std::size_t before = blocks.size();
  EXPECT_CRYPTO_ERROR(account::rekey_account("pw", "new", account, std::vector{material->slot, stray}, test::fast_cost),
                      "invalid argument: slot without account entry");
  // At least: the old ARK, the new ARK, both password keys, and the first vault's old and new keys.
  EXPECT_GE(blocks.size() - before, 10u);
  // Speaks for the blocks since the last clear, which dropped the earlier records.
  EXPECT_TRUE(every_block_zero());
}

}  // namespace wipe_test
}  // namespace crypto_core
