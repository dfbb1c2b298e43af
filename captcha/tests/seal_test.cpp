// The sealed payload: published AES-256-GCM vectors through the same EVP
// wrapper, the layout of nonce, ciphertext and tag, and a fresh nonce for
// every sealing.
#include <gtest/gtest.h>

#include "base/encoding.hpp"
#include "base/random.hpp"
#include "captcha/seal.hpp"

namespace seal_test {

// Copies the decoded bytes into a vector that converts to the spans the cipher functions take. The
// decode result is dereferenced unchecked, so the text must be valid hex.
std::vector<std::uint8_t> hex(std::string_view text) {
  auto bytes = base::hex_decode(text);
  return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
}

// The published AES-256 GCM test cases 13, 14 and 16 (McGrew and Viega; NIST SP 800-38D).
TEST(CaptchaSeal, PublishedVectors) {
  // Every field is hex text, decoded in the loop. The tag stands apart from the ciphertext here,
  // while the seal function returns the two joined.
  struct Vector {
    std::string key, nonce, associated, plaintext, ciphertext, tag;
  };
  const std::string k16 = "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308";
  const std::vector<Vector> vectors = {
      {std::string(64, '0'), std::string(24, '0'), "", "", "", "530f8afbc74536b9a963b4f1c4cb738b"},
      {std::string(64, '0'), std::string(24, '0'), "", std::string(32, '0'), "cea7403d4d606b6e074ec5d3baf39d18",
       "d0d1c8a799996bf0265b98b5d48ab919"},
      {k16, "cafebabefacedbaddecaf888", "feedfacedeadbeeffeedfacedeadbeefabaddad2",
       "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de"
       "657ba637b39",
       "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7"
       "a0abcc9f662",
       "76fc6ece0f4e1768cddf8853bb2d551b"},
  };
  for (const auto& v : vectors) {
    // std::copy does not check the length of its target, so a key may hold at most 64 hex digits.
    // These hold exactly 64, which fill the 32 bytes.
    const auto key_bytes = hex(v.key);
    std::array<std::uint8_t, 32> key{};
    std::copy(key_bytes.begin(), key_bytes.end(), key.begin());
    const auto nonce = hex(v.nonce);
    const auto associated = hex(v.associated);
    auto sealed = captcha::aes_256_gcm_seal(key, nonce, associated, hex(v.plaintext));
    ASSERT_TRUE(sealed);
    // The sealed bytes are the ciphertext with the 16-byte tag behind it. A 16-byte plaintext, as
    // in the second vector, therefore gives 32 bytes, or 64 hex digits.
    EXPECT_EQ(base::hex_encode(*sealed), v.ciphertext + v.tag);
    // Opening the untouched bytes has to come before the flip below, which changes the buffer in
    // place.
    auto opened = captcha::aes_256_gcm_open(key, nonce, associated, *sealed);
    ASSERT_TRUE(opened);
    EXPECT_EQ(base::hex_encode(*opened), v.plaintext);
    (*sealed)[sealed->size() - 1] ^= 1;
    // The last byte belongs to the tag, so one flipped bit there must make opening fail and give
    // back no plaintext. The tag is present even when the plaintext is empty.
    EXPECT_FALSE(captcha::aes_256_gcm_open(key, nonce, associated, *sealed));
  }
}

TEST(CaptchaSeal, NonceCiphertextTagAndAFreshNonceEachTime) {
  const std::string payload = R"({"distance":12.5,"trail":[[0,0.0,0.0]],"duration":300,"pointer":"touch"})";
  auto first = captcha::seal_payload("tok", "orbalen-tdc-v0064", payload);
  auto second = captcha::seal_payload("tok", "orbalen-tdc-v0064", payload);
  ASSERT_TRUE(first && second);
  // Token, label and payload are the same both times, so only the nonce can make the results
  // differ. GCM loses its protection when a nonce repeats under one key.
  EXPECT_NE(*first, *second);
  auto bytes = base::base64_decode(*first, base::Base64Form::standard_padded);
  ASSERT_TRUE(bytes);
  // GCM does not pad, so the ciphertext is as long as the payload. The extra 28 bytes are the
  // 12-byte nonce and the 16-byte tag.
  EXPECT_EQ(bytes->size(), payload.size() + 28);
  const auto key = captcha::payload_key("tok", "orbalen-tdc-v0064");
  // SHA-256 of the token followed by the label.
  EXPECT_EQ(base::hex_encode(key).size(), 64u);
  // The label takes part in the key: a change in its last digit alone must give another key.
  EXPECT_NE(key, captcha::payload_key("tok", "orbalen-tdc-v0065"));
  const std::span<const std::uint8_t> whole(bytes->data(), bytes->size());
  const std::string token = "tok";
  // Takes the sealed bytes apart by hand: the first 12 are the nonce, the rest is ciphertext and
  // tag. The token serves twice, in the key and as associated data, so opening needs it in both
  // places.
  auto opened = captcha::aes_256_gcm_open(key, whole.first(12),
                                          std::span(reinterpret_cast<const std::uint8_t*>(token.data()), token.size()),
                                          whole.subspan(12));
  ASSERT_TRUE(opened);
  EXPECT_EQ(std::string(opened->begin(), opened->end()), payload);
}

TEST(CaptchaSeal, ARandomSourceFailureIsAnError) {
  // With no random bytes there is no fresh nonce, and sealing must report an error instead of
  // going on with a predictable one.
  base::testing::ScopedRandomFailure failing;
  EXPECT_FALSE(captcha::seal_payload("tok", "orbalen-tdc-v0064", "{}"));
}

}  // namespace seal_test
