/*
 * Checks the two ciphers that seal and open a sync manifest: one is handed the vault keys, the
 * other looks them up through the session open in CoreState. The fixture gives both the same keys,
 * so each must open what the other sealed. The remaining tests cover refusals: a blob sealed under
 * another item id, bytes that do not parse, and a vault without a session. The two ciphers report
 * a failed decryption through different SyncError kinds, and the tests pin both.
 */
#include "safecore/session/manifest_ciphers.hpp"

#include <gtest/gtest.h>

#include "crypto_core/item.hpp"
#include "safecore/json_files.hpp"
#include "safecore/session/pseudo_item_ids.hpp"
#include "safecore/tests/account_fixture.hpp"
#include "safecore/tests/core_test_support.hpp"
#include "vault_core/records/key_records.hpp"

namespace safecore::session {
namespace manifest_cipher_test {

using sync::SyncError;

// The span only points into the text, so the string passed in has to outlive its use.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string text_of(std::span<const std::uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }

class ManifestCiphers : public ::testing::Test {
 protected:
  void SetUp() override {
    auto made = test::add_vault(dir.path(), "default", account);
    // Cloned before the keys are moved into the session below; afterwards made.keys no longer
    // holds them.
    keys_copy = made.keys.clone();
    auto manager = vault_folder_handle(dir / "default");
    ASSERT_TRUE(manager);
    ASSERT_TRUE(state.insert_session("default", Session{std::move(*manager), std::move(made.keys)}));
  }

  // An item's own envelope, as the vault layer writes it.
  std::vector<std::uint8_t> sealed_item(std::string_view plain) {
    // The id is made here and not returned, so the blob is bound to an id that is not the
    // manifest's.
    const auto id = base::generate_uuid_v7().value();
    const auto blob = crypto_core::seal_item(bytes_of(plain), id.bytes, keys_copy).value();
    const std::string text = json_text(blob, base::json::Layout::compact);
    return {text.begin(), text.end()};
  }

  test::TempDir dir;
  test::TestAccount account = test::make_account();
  crypto_core::VaultKeys keys_copy;
  CoreState state;
};

TEST_F(ManifestCiphers, BothCiphersSealAndOpenTheSameEnvelope) {
  SessionManifestCipher by_session(state, "default");
  KeyManifestCipher by_keys(keys_copy);
  const std::string manifest = R"({"items":[],"version":12})";
  auto from_session = by_session.seal(bytes_of(manifest));
  auto from_keys = by_keys.seal(bytes_of(manifest));
  ASSERT_TRUE(from_session && from_keys);
  EXPECT_NE(*from_session, *from_keys);  // fresh item key and nonces each time
  EXPECT_EQ(text_of(by_keys.open(*from_session).value()), manifest);
  EXPECT_EQ(text_of(by_session.open(*from_keys).value()), manifest);
}

TEST_F(ManifestCiphers, AnItemBlobNeverOpensAsAManifestNorTheReverse) {
  // Sealed with the very keys both ciphers use, so the refusals below come from the item id and
  // not from a wrong key.
  const auto item = sealed_item("{\"title\":\"bank\"}");
  SessionManifestCipher by_session(state, "default");
  KeyManifestCipher by_keys(keys_copy);

  auto through_session = by_session.open(item);
  ASSERT_FALSE(through_session);
  const auto* unavailable = through_session.error().get_if<SyncError::Unavailable>();
  ASSERT_NE(unavailable, nullptr);
  EXPECT_EQ(unavailable->text, "manifest decrypt: InvalidCredentials");
  // The flag lets a caller tell a manifest that would not open from other Unavailable errors
  // without reading the text.
  EXPECT_TRUE(unavailable->manifest_unopened);

  auto through_keys = by_keys.open(item);
  ASSERT_FALSE(through_keys);
  const auto* crypto = through_keys.error().get_if<SyncError::Crypto>();
  ASSERT_NE(crypto, nullptr);
  EXPECT_EQ(crypto->error.kind(), crypto_core::CryptoError::Kind::Decrypt);

  // A sealed manifest under any item id does not open either.
  const auto manifest = by_keys.seal(bytes_of("{}")).value();
  // A sealed manifest parses as an ordinary item blob. The pair of checks below differs only in
  // the id, which shows that the id alone decides whether it opens.
  auto blob = base::json::read<crypto_core::EncryptedItemBlob>(text_of(manifest)).value();
  const auto some_item_id = base::generate_uuid_v4().value();
  EXPECT_FALSE(crypto_core::open_item(blob, some_item_id.bytes, keys_copy));
  EXPECT_TRUE(crypto_core::open_item(blob, sync_manifest_item_id, keys_copy));
}

TEST_F(ManifestCiphers, UnparsableBytesAreSerializationWithoutTheirText) {
  KeyManifestCipher by_keys(keys_copy);
  SessionManifestCipher by_session(state, "default");
  const sync::ManifestCipher* ciphers[] = {&by_keys, &by_session};
  for (const sync::ManifestCipher* cipher : ciphers) {
    auto opened = cipher->open(bytes_of(R"({"version": "my secret note"})"));
    ASSERT_FALSE(opened);
    const auto* serialization = opened.error().get_if<SyncError::Serialization>();
    ASSERT_NE(serialization, nullptr);
    // Column 13 is the quote that opens the string value: the brace, the quoted seven-letter name,
    // the colon and the space take up the first twelve. The message gives the place and leaves out
    // the value found there.
    EXPECT_EQ(serialization->text, "invalid type at line 1 column 13");
  }
}

TEST_F(ManifestCiphers, TheSessionCipherNeedsAnOpenSession) {
  // Constructing the cipher for an unknown vault raises no error; the missing session shows only
  // when seal is called.
  SessionManifestCipher missing(state, "v_none");
  auto sealed = missing.seal(bytes_of("{}"));
  ASSERT_FALSE(sealed);
  ASSERT_NE(sealed.error().get_if<SyncError::Unavailable>(), nullptr);
  EXPECT_EQ(sealed.error().get_if<SyncError::Unavailable>()->text, "manifest encrypt: NotUnlocked");
}

TEST(PseudoItemIds, AreNoUuidOfAnyVersionAndDiffer) {
  for (const auto& id : {sync_manifest_item_id, shared_storage_secrets_item_id}) {
    // A version 4 or 7 id, as generated in the tests above, has 4 or 7 in this half byte, and its
    // variant bits 10 make the shift below give 4 or 5. A generated item id can therefore never
    // equal either constant.
    EXPECT_EQ(id[6] >> 4, 0);      // no version
    EXPECT_EQ(id[8] >> 5, 0b111);  // reserved variant
  }
  EXPECT_NE(sync_manifest_item_id, shared_storage_secrets_item_id);
}

}  // namespace manifest_cipher_test
}  // namespace safecore::session
