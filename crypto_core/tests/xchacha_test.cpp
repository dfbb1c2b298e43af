#include "crypto_core/xchacha.hpp"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/mman.h>

#include "base/cores.hpp"
#include "crypto_core/tests/test_support.hpp"

namespace crypto_core {
namespace xchacha_test {

base::SecretKey32 key_of(std::uint8_t fill) {
  std::array<std::uint8_t, 32> raw{};
  raw.fill(fill);
  return base::SecretKey32(raw);
}

TEST(XChaCha, RoundTripAndLayout) {
  const auto key = key_of(7);
  const XChaChaNonce nonce{1, 2, 3, 4};
  const auto plaintext = test::bytes_of("the payload");
  const auto aad = test::bytes_of("aad");
  auto ct = xchacha_seal(key, nonce, plaintext, aad);
  ASSERT_TRUE(ct);
  EXPECT_EQ(ct->size(), plaintext.size() + 16);
  auto pt = xchacha_open(key, nonce, *ct, aad);
  ASSERT_TRUE(pt);
  EXPECT_EQ(std::vector<std::uint8_t>(pt->begin(), pt->end()), plaintext);
}

// draft-irtf-cfrg-xchacha-03, appendix A.3.1.
TEST(XChaCha, PublishedVector) {
  const auto key_bytes = test::from_hex("808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f");
  const base::SecretKey32 key(std::span<const std::uint8_t, 32>(key_bytes.data(), 32));
  const auto nonce_bytes = test::from_hex("404142434445464748494a4b4c4d4e4f5051525354555657");
  XChaChaNonce nonce{};
  std::copy(nonce_bytes.begin(), nonce_bytes.end(), nonce.begin());
  const auto aad = test::from_hex("50515253c0c1c2c3c4c5c6c7");
  const auto plaintext = test::bytes_of(
      "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the future, sunscreen would "
      "be it.");
  auto ct = xchacha_seal(key, nonce, plaintext, aad);
  ASSERT_TRUE(ct);
  EXPECT_EQ(
      base::hex_encode(*ct),
      "bd6d179d3e83d43b9576579493c0e939572a1700252bfaccbed2902c21396cbb731c7f1b0b4aa6440bf3a82f4eda7e39ae64c6708c"
      "54c216cb96b72e1213b4522f8c9ba40db5d945b11b69b982c1bb9e3f3fac2bc369488f76b2383565d3fff921f9664c97637da9768812"
      "f615c68b13b52ec0875924c1c7987947deafd8780acf49");
}

TEST(XChaCha, ShortAndEmpty) {
  const auto key = key_of(7);
  const XChaChaNonce nonce{};
  auto empty = xchacha_seal(key, nonce, {}, {});
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->size(), 16u);
  auto opened = xchacha_open(key, nonce, *empty, {});
  ASSERT_TRUE(opened);
  EXPECT_TRUE(opened->empty());

  const std::vector<std::uint8_t> fifteen(empty->begin(), empty->begin() + 15);
  EXPECT_FALSE(xchacha_open(key, nonce, fifteen, {}));
  EXPECT_FALSE(xchacha_open(key, nonce, {}, {}));
}

TEST(XChaCha, TamperingFails) {
  const auto key = key_of(7);
  const XChaChaNonce nonce{5};
  const auto aad = test::bytes_of("aad");
  auto ct = xchacha_seal(key, nonce, test::bytes_of("payload"), aad);
  ASSERT_TRUE(ct);
  for (std::size_t i = 0; i < ct->size(); ++i) {
    auto flipped = *ct;
    flipped[i] ^= 1;
    EXPECT_FALSE(xchacha_open(key, nonce, flipped, aad)) << i;
  }
  XChaChaNonce other_nonce = nonce;
  other_nonce[23] = 1;
  EXPECT_FALSE(xchacha_open(key, other_nonce, *ct, aad));
  EXPECT_FALSE(xchacha_open(key, nonce, *ct, test::bytes_of("aaD")));
  EXPECT_FALSE(xchacha_open(key_of(8), nonce, *ct, aad));
}

// A random plaintext of `length` bytes and libsodium's own seal of it.
struct Sealed {
  std::vector<std::uint8_t> plaintext;
  std::vector<std::uint8_t> sealed;
};
Sealed sealed_by_libsodium(const base::SecretKey32& key, const XChaChaNonce& nonce, std::span<const std::uint8_t> aad,
                           std::size_t length) {
  Sealed out{std::vector<std::uint8_t>(length), std::vector<std::uint8_t>(length + xchacha_tag_size)};
  randombytes_buf(out.plaintext.data(), out.plaintext.size());
  unsigned long long written = 0;
  if (crypto_aead_xchacha20poly1305_ietf_encrypt(out.sealed.data(), &written, out.plaintext.data(), length, aad.data(),
                                                 aad.size(), nullptr, nonce.data(), key.data()) != 0)
    out.sealed.clear();
  return out;
}

// Long ciphertexts (a vault's manifest) open on several threads: the same
// plaintext as libsodium's own, for lengths that end anywhere in a block,
// and no plaintext for a change anywhere, in any thread's run of blocks.
// A reader beside the tag is handed that same plaintext once, a long one
// before the open returns; whatever it was handed, a change still gives no
// plaintext. A short ciphertext, checked before it is decrypted, is never
// handed to the reader.
TEST(XChaCha, LongCiphertextsOpenAsLibsodiumSealsThem) {
  const auto key = key_of(9);
  const XChaChaNonce nonce{7, 7, 7};
  const auto aad = test::bytes_of("manifest aad");
  std::vector<std::uint8_t> read;
  int reads = 0;
  const PlaintextReader reader = [&](std::span<const std::uint8_t> plaintext) {
    read.assign(plaintext.begin(), plaintext.end());
    ++reads;
  };
  for (const PlaintextReader* beside_tag : {static_cast<const PlaintextReader*>(nullptr), &reader})
    for (const std::size_t length : {std::size_t{1000}, std::size_t{2} << 20, (std::size_t{2} << 20) + 1,
                                     (std::size_t{3} << 20) + 63, (std::size_t{5} << 20) + 65}) {
      SCOPED_TRACE(length);
      SCOPED_TRACE(beside_tag ? "read beside the tag" : "no reader");
      const bool long_one = length >= (std::size_t{2} << 20);
      const auto [plaintext, sealed] = sealed_by_libsodium(key, nonce, aad, length);
      ASSERT_EQ(sealed.size(), length + xchacha_tag_size);
      reads = 0;
      read.clear();
      const auto opened = xchacha_open(key, nonce, sealed, aad, {}, beside_tag);
      ASSERT_TRUE(opened);
      EXPECT_TRUE(std::equal(opened->begin(), opened->end(), plaintext.begin(), plaintext.end()));
      // One usable core opens every ciphertext on the caller's thread,
      // where the caller reads the plaintext returned.
      const bool on_threads = long_one && base::usable_cores() > 1;
      EXPECT_EQ(reads, beside_tag && on_threads ? 1 : 0);
      if (reads == 1) EXPECT_TRUE(std::equal(read.begin(), read.end(), plaintext.begin(), plaintext.end()));

      for (const std::size_t at : {std::size_t{0}, length / 2, length * 3 / 4, length - 1, length, sealed.size() - 1}) {
        auto flipped = sealed;
        flipped[at] ^= 0x80;
        reads = 0;
        EXPECT_FALSE(xchacha_open(key, nonce, flipped, aad, {}, beside_tag)) << at;
        EXPECT_LE(reads, 1);
      }
      EXPECT_FALSE(xchacha_open(key, nonce, sealed, test::bytes_of("manifest aaD"), {}, beside_tag));
      EXPECT_FALSE(xchacha_open(key_of(10), nonce, sealed, aad, {}, beside_tag));
    }
}

// A room made ahead of time is what the plaintext is written into when it
// is exactly the plaintext's size, on one thread and on several; any other
// room is dropped and a fresh buffer holds the plaintext.
TEST(XChaCha, APlaintextIsWrittenIntoARoomOfItsSize) {
  const auto key = key_of(4);
  const XChaChaNonce nonce{1, 2, 3};
  const auto aad = test::bytes_of("room aad");
  for (const std::size_t length : {std::size_t{1000}, (std::size_t{3} << 20) + 5}) {
    SCOPED_TRACE(length);
    const auto [plaintext, sealed] = sealed_by_libsodium(key, nonce, aad, length);
    ASSERT_EQ(sealed.size(), length + xchacha_tag_size);
    for (const std::size_t room_size : {length, length - 1, length + 1, std::size_t{0}}) {
      SCOPED_TRACE(room_size);
      base::SecretBytes room(room_size, 0xAA);
      const std::uint8_t* room_data = room.data();
      const auto opened = xchacha_open(key, nonce, sealed, aad, std::move(room));
      ASSERT_TRUE(opened);
      EXPECT_TRUE(std::equal(opened->begin(), opened->end(), plaintext.begin(), plaintext.end()));
      if (room_size == length) EXPECT_EQ(opened->data(), room_data);
    }
    auto flipped = sealed;
    flipped[length / 2] ^= 1;
    EXPECT_FALSE(xchacha_open(key, nonce, flipped, aad, base::SecretBytes(length)));
  }
}

TEST(XChaCha, RefusesPlaintextsAtTheLimit) {
  // An inaccessible reservation of the limit's size: the length check must
  // refuse it before a single byte is read.
  const std::size_t size = static_cast<std::size_t>(xchacha_plaintext_limit);
  void* region = ::mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (region == MAP_FAILED) GTEST_SKIP() << "cannot reserve address space";
  const std::span<const std::uint8_t> huge(static_cast<const std::uint8_t*>(region), size);
  EXPECT_FALSE(xchacha_seal(key_of(1), XChaChaNonce{}, huge, {}));
  ::munmap(region, size);
}

TEST(XChaCha, BlobHelpers) {
  const auto key = key_of(3);
  const auto aad = test::bytes_of("label");
  auto a = seal_blob(key, test::bytes_of("x"), aad);
  auto b = seal_blob(key, test::bytes_of("x"), aad);
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->nonce, b->nonce);
  auto opened = open_blob(key, *a, aad);
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->size(), 1u);
  EXPECT_CRYPTO_ERROR(open_blob(key, *a, test::bytes_of("other")), test::decrypt_text);
}

}  // namespace xchacha_test
}  // namespace crypto_core
