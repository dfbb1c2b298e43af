/*
 * Checks item records built in two layers: the payload is encrypted in a blob, and the key for it
 * travels in the same record, wrapped under the vault's keys. The tests seal a payload, alter the
 * record, the ids or the keys, and open it again. Version errors are reported by name, while other
 * mismatches give the one general decrypt error.
 */
#include "crypto_core/item.hpp"

#include <gtest/gtest.h>

#include "crypto_core/random.hpp"
#include "crypto_core/tests/test_support.hpp"

namespace crypto_core {
namespace item_test {

using test::decrypt_text;

// The three keys are new on each call; the account id is fixed and the argument sets the vault id.
VaultKeys random_vault_keys(std::uint8_t vault_byte) {
  VaultKeys keys{*random_key32(), *random_key32(), *random_key32(), RawId{0xaa}, RawId{vault_byte}};
  return keys;
}

std::vector<std::uint8_t> plain(const base::SecretBytes& b) { return {b.begin(), b.end()}; }

class Item : public ::testing::Test {
 protected:
  // gtest builds the fixture anew for each test, so no two tests share these keys.
  VaultKeys keys = random_vault_keys(1);
  RawId item_id{0x10, 0x20};
  std::vector<std::uint8_t> payload = test::bytes_of(R"({"body":{"type":"login"}})");
};

TEST_F(Item, RoundTrip) {
  auto sealed = seal_item(payload, item_id, keys);
  ASSERT_TRUE(sealed);
  EXPECT_EQ(sealed->version, 3);
  // A 32-byte item key and its 16-byte tag. The payload blob grows by the same 16 bytes.
  EXPECT_EQ(sealed->wrapped_item_key.ciphertext.size(), 48u);
  EXPECT_EQ(sealed->blob.ciphertext.size(), payload.size() + 16);
  auto opened = open_item(*sealed, item_id, keys);
  ASSERT_TRUE(opened);
  EXPECT_EQ(plain(*opened), payload);
}

TEST_F(Item, EmptyPayload) {
  auto sealed = seal_item({}, item_id, keys);
  ASSERT_TRUE(sealed);
  EXPECT_EQ(sealed->blob.ciphertext.size(), 16u);
  auto opened = open_item(*sealed, item_id, keys);
  ASSERT_TRUE(opened);
  EXPECT_TRUE(opened->empty());
}

TEST_F(Item, EverySealIsFresh) {
  auto a = seal_item(payload, item_id, keys);
  auto b = seal_item(payload, item_id, keys);
  ASSERT_TRUE(a && b);
  // Payload, id and keys are the same both times, so the differences come from what sealing draws
  // at random.
  EXPECT_NE(a->wrapped_item_key, b->wrapped_item_key);
  EXPECT_NE(a->blob.nonce, b->blob.nonce);
  EXPECT_NE(a->blob.ciphertext, b->blob.ciphertext);
  EXPECT_TRUE(open_item(*a, item_id, keys));
  EXPECT_TRUE(open_item(*b, item_id, keys));
}

TEST_F(Item, VersionBeforeAnyKey) {
  auto sealed = seal_item(payload, item_id, keys);
  ASSERT_TRUE(sealed);
  EncryptedItemBlob record = *sealed;
  record.version = 2;
  EXPECT_CRYPTO_ERROR(open_item(record, item_id, keys), "format version too old: 2");
  record.version = 4;
  // These keys could not open the record anyway, so getting the version message shows that the
  // version is checked first.
  EXPECT_CRYPTO_ERROR(open_item(record, item_id, random_vault_keys(9)), "unsupported format version: 4");
}

TEST_F(Item, BoundToItemAndVault) {
  auto sealed = seal_item(payload, item_id, keys);
  ASSERT_TRUE(sealed);
  EXPECT_CRYPTO_ERROR(open_item(*sealed, RawId{0x10, 0x21}, keys), decrypt_text);
  // The same IKEK under another vault id.
  VaultKeys moved = keys.clone();
  moved.vault_id = RawId{2};
  EXPECT_CRYPTO_ERROR(open_item(*sealed, item_id, moved), decrypt_text);
  // Vault and account ids match here, and only the keys are different.
  EXPECT_CRYPTO_ERROR(open_item(*sealed, item_id, random_vault_keys(1)), decrypt_text);
}

TEST_F(Item, SwappedBlobsFailBothWays) {
  // Both texts are 5 bytes long and share item id and vault keys, so neither length nor ids tell
  // the blobs apart. The swap fails because each record wraps its own item key.
  auto a = seal_item(test::bytes_of("first"), item_id, keys);
  auto b = seal_item(test::bytes_of("other"), item_id, keys);
  ASSERT_TRUE(a && b);
  EncryptedItemBlob a_swapped = *a;
  EncryptedItemBlob b_swapped = *b;
  std::swap(a_swapped.blob, b_swapped.blob);
  EXPECT_CRYPTO_ERROR(open_item(a_swapped, item_id, keys), decrypt_text);
  EXPECT_CRYPTO_ERROR(open_item(b_swapped, item_id, keys), decrypt_text);
}

TEST_F(Item, TamperedOrTruncatedIsDecrypt) {
  auto sealed = seal_item(payload, item_id, keys);
  ASSERT_TRUE(sealed);
  EncryptedItemBlob changed = *sealed;
  changed.blob.ciphertext[3] ^= 1;
  EXPECT_CRYPTO_ERROR(open_item(changed, item_id, keys), decrypt_text);
  // Starts again from the intact record, so each check sees a single change.
  changed = *sealed;
  // Too short to hold even the 16-byte tag, yet it must give the same decrypt error as altered
  // bytes.
  changed.blob.ciphertext.clear();
  EXPECT_CRYPTO_ERROR(open_item(changed, item_id, keys), decrypt_text);
  changed = *sealed;
  // Breaks the unwrapping of the item key, while the other changes hit the payload blob.
  changed.wrapped_item_key.nonce[0] ^= 1;
  EXPECT_CRYPTO_ERROR(open_item(changed, item_id, keys), decrypt_text);
  changed = *sealed;
  changed.blob.nonce[23] ^= 1;
  EXPECT_CRYPTO_ERROR(open_item(changed, item_id, keys), decrypt_text);
}

TEST(ItemAad, Lengths) {
  // Two 16-byte ids take 32 bytes, which leaves 26 here and 22 below for the rest. Records sealed
  // with one layout do not open under another, so these sizes must stay as they are.
  EXPECT_EQ(item_key_wrap_aad(RawId{}, RawId{}).size(), 58u);
  EXPECT_EQ(item_blob_aad(RawId{}, RawId{}).size(), 54u);
}

}  // namespace item_test
}  // namespace crypto_core
