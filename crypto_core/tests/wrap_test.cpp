/*
 * Checks that wrap_key and unwrap_key carry a 32-byte key under another key, bound to the aad. Two
 * kinds of failure are kept apart: whatever does not authenticate gives one and the same decrypt
 * text, while an authentic value of the wrong length gives an invalid argument. To get such values
 * the last tests call aes_gcm_siv::seal directly with the fixture's wrapping key.
 */
#include "crypto_core/wrap.hpp"

#include <gtest/gtest.h>

#include "crypto_core/aes_gcm_siv.hpp"
#include "crypto_core/random.hpp"
#include "crypto_core/tests/test_support.hpp"

namespace crypto_core {
namespace wrap_test {

using test::decrypt_text;

base::SecretKey32 key_of(std::uint8_t fill) {
  std::array<std::uint8_t, 32> raw{};
  raw.fill(fill);
  return base::SecretKey32(raw);
}

class Wrap : public ::testing::Test {
 protected:
  base::SecretKey32 wrapping = key_of(0x11);
  base::SecretKey32 secret = key_of(0x22);
  std::vector<std::uint8_t> aad = test::bytes_of("orbalen/test/v1/ and some ids");
};

TEST_F(Wrap, RoundTripWithFreshNonces) {
  auto a = wrap_key(wrapping, secret, aad);
  auto b = wrap_key(wrapping, secret, aad);
  ASSERT_TRUE(a && b);
  // 32 key bytes and a 16-byte tag.
  EXPECT_EQ(a->ciphertext.size(), 48u);
  EXPECT_NE(a->nonce, b->nonce);
  EXPECT_NE(a->ciphertext, b->ciphertext);
  auto ua = unwrap_key(wrapping, *a, aad);
  auto ub = unwrap_key(wrapping, *b, aad);
  ASSERT_TRUE(ua && ub);
  EXPECT_TRUE(*ua == secret);
  EXPECT_TRUE(*ub == secret);
}

TEST_F(Wrap, EveryTamperingIsDecrypt) {
  auto wrapped = wrap_key(wrapping, secret, aad);
  ASSERT_TRUE(wrapped);

  EXPECT_CRYPTO_ERROR(unwrap_key(key_of(0x12), *wrapped, aad), decrypt_text);
  auto other_aad = aad;
  // Changes one bit: the final 's' (0x73) becomes 'r' (0x72).
  other_aad.back() ^= 1;
  EXPECT_CRYPTO_ERROR(unwrap_key(wrapping, *wrapped, other_aad), decrypt_text);
  EXPECT_CRYPTO_ERROR(unwrap_key(wrapping, *wrapped, {}), decrypt_text);

  WrappedKey changed_nonce = *wrapped;
  changed_nonce.nonce[0] ^= 0x80;
  EXPECT_CRYPTO_ERROR(unwrap_key(wrapping, changed_nonce, aad), decrypt_text);

  // Bits 0 to 255 lie in the encrypted key and 256 to 383 in the tag; bit 383 is the top bit of
  // byte 47, the last one.
  for (std::size_t bit : {0u, 7u, 255u, 256u, 383u}) {
    WrappedKey flipped = *wrapped;
    flipped.ciphertext[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
    EXPECT_CRYPTO_ERROR(unwrap_key(wrapping, flipped, aad), decrypt_text) << bit;
  }

  // Includes 16, the size of a bare tag, and 15, too short to hold one.
  for (std::size_t length : {47u, 16u, 15u, 0u}) {
    WrappedKey cut = *wrapped;
    cut.ciphertext.resize(length);
    EXPECT_CRYPTO_ERROR(unwrap_key(wrapping, cut, aad), decrypt_text) << length;
  }
}

TEST_F(Wrap, AuthenticValueOfAnotherLength) {
  // Only after authentication does the length matter.
  const std::array<std::uint8_t, 12> nonce{1, 2, 3};
  const std::vector<std::uint8_t> long_value(48, 0x33);
  auto sealed = aes_gcm_siv::seal(wrapping.bytes(), nonce, long_value, aad);
  ASSERT_TRUE(sealed);
  ASSERT_EQ(sealed->size(), 64u);
  const WrappedKey wrapped{nonce, *sealed};
  EXPECT_CRYPTO_ERROR(unwrap_key(wrapping, wrapped, aad), "invalid argument: symmetric key must be 32 bytes");
  // The same value under a wrong key must not reveal its length, so authentication has to come
  // first.
  EXPECT_CRYPTO_ERROR(unwrap_key(key_of(0x99), wrapped, aad), decrypt_text);
}

// The sealed value is a bare 16-byte tag, as long as one of the cut ciphertexts above, but it
// authenticates and so gets the length error.
TEST_F(Wrap, EmptyAuthenticValueIsAlsoTheWrongLength) {
  const std::array<std::uint8_t, 12> nonce{9};
  auto sealed = aes_gcm_siv::seal(wrapping.bytes(), nonce, {}, aad);
  ASSERT_TRUE(sealed);
  EXPECT_CRYPTO_ERROR(unwrap_key(wrapping, WrappedKey{nonce, *sealed}, aad),
                      "invalid argument: symmetric key must be 32 bytes");
}

}  // namespace wrap_test
}  // namespace crypto_core
