/*
 * Checks that an identity's secret keys can be sealed under a vault's keys and opened again, and
 * that the fingerprint of its two public keys has a fixed form. The sealing tests wrap a secret,
 * change the keys, the account or the record, and open it again. A broken binding gives the
 * general decrypt error, while a wrong version or plaintext length has its own message. One test
 * compares the fingerprint with b3sum and needs that program installed.
 */
#include "crypto_core/identity.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>

#include "crypto_core/random.hpp"
#include "crypto_core/tests/test_support.hpp"
#include "crypto_core/xchacha.hpp"

namespace crypto_core {
namespace identity_test {

using test::decrypt_text;

// The keys are random on each call and just the ids come from the arguments. Two calls with equal
// arguments therefore give keys that cannot open each other's records.
VaultKeys vault_keys(std::uint8_t account, std::uint8_t vault) {
  return VaultKeys{*random_key32(), *random_key32(), *random_key32(), RawId{account}, RawId{vault}};
}

TEST(Identity, SealAndOpenKeepThePublicKeys) {
  auto identity = generate_identity();
  ASSERT_TRUE(identity);
  const VaultKeys keys = vault_keys(1, 2);
  auto wrapped = seal_identity_secret(*identity, keys);
  ASSERT_TRUE(wrapped);
  EXPECT_EQ(wrapped->schema_version, 2);
  // The plaintext is 64 bytes and the authentication tag adds 16.
  EXPECT_EQ(wrapped->envelope.ciphertext.size(), 80u);

  auto opened = open_identity_secret(*wrapped, keys);
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->x25519_public, identity->x25519_public);
  EXPECT_EQ(opened->signing_key.verifying_key(), identity->signing_key.verifying_key());
  EXPECT_TRUE(opened->x25519_secret == identity->x25519_secret);
  EXPECT_EQ(identity_fingerprint(opened->x25519_public, opened->signing_key.verifying_key().bytes()),
            identity_fingerprint(identity->x25519_public, identity->signing_key.verifying_key().bytes()));
  // Computes the public key again from the opened secret, which shows that the two still form a
  // pair.
  EXPECT_EQ(opened->x25519_public, x25519_keypair_from_secret(opened->x25519_secret).public_key);
}

TEST(Identity, BoundToKekAndAccount) {
  auto identity = generate_identity();
  ASSERT_TRUE(identity);
  const VaultKeys keys = vault_keys(1, 2);
  auto wrapped = seal_identity_secret(*identity, keys);
  ASSERT_TRUE(wrapped);
  // The ids are the same as before, so the new random keys alone cause the refusal.
  EXPECT_CRYPTO_ERROR(open_identity_secret(*wrapped, vault_keys(1, 2)), decrypt_text);
  // The clone keeps the KEK, so the account id is all that differs.
  VaultKeys other_account = keys.clone();
  other_account.account_id = RawId{7};
  EXPECT_CRYPTO_ERROR(open_identity_secret(*wrapped, other_account), decrypt_text);
  // The vault id is not part of the binding: only the KEK and the account.
  VaultKeys other_vault_id = keys.clone();
  other_vault_id.vault_id = RawId{8};
  EXPECT_TRUE(open_identity_secret(*wrapped, other_vault_id));
  WrappedIdentity altered = *wrapped;
  altered.envelope.nonce[0] ^= 1;
  EXPECT_CRYPTO_ERROR(open_identity_secret(altered, keys), decrypt_text);
}

TEST(Identity, OnlyVersionTwoOpens) {
  auto identity = generate_identity();
  ASSERT_TRUE(identity);
  const VaultKeys keys = vault_keys(1, 2);
  auto wrapped = seal_identity_secret(*identity, keys);
  ASSERT_TRUE(wrapped);
  // Older and newer versions get the same message here, unlike items, where version 2 is reported
  // as too old.
  for (std::uint16_t version : {0, 1, 3}) {
    WrappedIdentity other = *wrapped;
    other.schema_version = version;
    EXPECT_CRYPTO_ERROR(open_identity_secret(other, keys), "unsupported format version: " + std::to_string(version));
  }
}

TEST(Identity, WrongPlaintextLength) {
  const VaultKeys keys = vault_keys(1, 2);
  const std::vector<std::uint8_t> short_secret(63, 0x11);
  // Sealed with the right key and associated data, so decryption succeeds and the length check is
  // what refuses the 63 bytes.
  auto sealed = seal_blob(keys.kek, short_secret, identity_secret_aad(keys.account_id));
  ASSERT_TRUE(sealed);
  EXPECT_CRYPTO_ERROR(open_identity_secret(WrappedIdentity{2, *sealed}, keys),
                      "invalid argument: identity plaintext length must be 64 bytes");
}

TEST(Identity, FingerprintShape) {
  auto identity = generate_identity();
  ASSERT_TRUE(identity);
  const auto& x = identity->x25519_public;
  const auto& ed = identity->signing_key.verifying_key().bytes();
  const std::string fp = identity_fingerprint(x, ed);
  // 32 hex digits in groups of four need 7 spaces between them: 32 + 7 = 39.
  ASSERT_EQ(fp.size(), 39u);
  for (std::size_t i = 0; i < fp.size(); ++i) {
    // Each group and its space take five characters, so the spaces are at 4, 9 and so on up to 34.
    if ((i + 1) % 5 == 0) {
      EXPECT_EQ(fp[i], ' ') << i;
    } else {
      EXPECT_TRUE((fp[i] >= '0' && fp[i] <= '9') || (fp[i] >= 'A' && fp[i] <= 'F')) << i;
    }
  }
  // The order of the two keys matters: swapping them gives another fingerprint.
  EXPECT_NE(identity_fingerprint(ed, x), fp);
}

TEST(Identity, FingerprintEqualsB3sum) {
  auto identity = generate_identity();
  ASSERT_TRUE(identity);
  const auto& x = identity->x25519_public;
  const auto& ed = identity->signing_key.verifying_key().bytes();
  const auto path = std::filesystem::temp_directory_path() / ("orbalen-fp-" + std::to_string(::getpid()));
  {
    // The inner scope closes the stream, so all 64 bytes are in the file before b3sum reads it.
    // The X25519 key must come first, as in the fingerprint.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(x.data()), 32);
    out.write(reinterpret_cast<const char*>(ed.data()), 32);
  }
  const std::string digest = test::run_command("b3sum --no-names '" + path.string() + "'");
  // Removed before the assertion, which would otherwise leave the file behind when it ends the
  // test.
  std::filesystem::remove(path);
  ASSERT_GE(digest.size(), 32u) << "b3sum not available";
  std::string expected;
  // Uses the first 32 hex digits, that is 16 bytes of the digest, with a space before digits 4, 8
  // and so on up to 28.
  for (std::size_t i = 0; i < 32; ++i) {
    if (i > 0 && i % 4 == 0) expected.push_back(' ');
    // toupper is undefined for negative values, hence the cast to unsigned char.
    expected.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(digest[i]))));
  }
  EXPECT_EQ(identity_fingerprint(x, ed), expected);
}

}  // namespace identity_test
}  // namespace crypto_core
