/*
 * Checks that a message sealed piece by piece comes out byte for byte as xchacha_seal makes it in
 * one call. The pieces go to the sealer in message order, each into an output span of its own
 * length, and a single finish then gives the tag, which the caller puts after the ciphertext. The
 * other cases cover calls the sealer must refuse, and an item whose ciphertext is filled in by the
 * caller before open_item reads it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "crypto_core/item.hpp"
#include "crypto_core/random.hpp"
#include "crypto_core/tests/test_support.hpp"
#include "crypto_core/xchacha.hpp"

namespace crypto_core {
namespace streamed_sealing_test {

// Seals `plaintext` in pieces of `piece` bytes (the last one shorter).
std::optional<std::vector<std::uint8_t>> seal_in_pieces(const base::SecretKey32& key, const XChaChaNonce& nonce,
                                                        std::span<const std::uint8_t> plaintext,
                                                        std::span<const std::uint8_t> aad, std::size_t piece) {
  XChaChaPieceSealer sealer(key, nonce, aad);
  std::vector<std::uint8_t> out(plaintext.size());
  // With 1000 bytes and a piece of 64, this makes 15 full pieces and a last one of 40. An empty
  // plaintext skips the loop, so the result is the tag alone.
  for (std::size_t at = 0; at < plaintext.size(); at += piece) {
    const std::size_t n = std::min(piece, plaintext.size() - at);
    if (!sealer.seal(plaintext.subspan(at, n), std::span<std::uint8_t>(out).subspan(at, n))) return std::nullopt;
  }
  auto tag = sealer.finish();
  if (!tag) return std::nullopt;
  out.insert(out.end(), tag->begin(), tag->end());
  return out;
}

// The whole-message seal is libsodium's own construction: every split of
// every length must give its exact bytes, the tag's padding cases included.
TEST(XChaChaPieceSealer, EqualsTheWholeSealForAnySplit) {
  auto key = random_key32();
  ASSERT_TRUE(key);
  const XChaChaNonce nonce{9, 8, 7, 6, 5, 4, 3, 2, 1};
  // Poly1305 pads the aad to 16 bytes: 5 needs 11 more, 16 needs none and 33 needs 15.
  for (const std::size_t aad_size : {0u, 5u, 16u, 33u}) {
    std::vector<std::uint8_t> aad(aad_size, 0xa5);
    for (const std::size_t size : {0u, 1u, 15u, 16u, 63u, 64u, 65u, 1000u, 70'001u}) {
      std::vector<std::uint8_t> plaintext(size);
      ASSERT_TRUE(fill_random(plaintext));
      const auto whole = xchacha_seal(*key, nonce, plaintext, aad);
      ASSERT_TRUE(whole);
      // Each size is a multiple of ChaCha20's 64-byte block, so only the last piece can end inside
      // a block.
      for (const std::size_t piece : {64u, 128u, 4096u, 65'536u}) {
        EXPECT_EQ(seal_in_pieces(*key, nonce, plaintext, aad, piece), whole)
            << "aad " << aad_size << ", size " << size << ", piece " << piece;
      }
    }
  }
}

TEST(XChaChaPieceSealer, RefusesAPieceAfterAShortOneOrAfterTheTag) {
  auto key = random_key32();
  ASSERT_TRUE(key);
  XChaChaPieceSealer sealer(*key, XChaChaNonce{}, {});
  std::vector<std::uint8_t> in(100), out(100);
  EXPECT_TRUE(sealer.seal(in, out));
  EXPECT_FALSE(sealer.seal(std::span(in).first(64), std::span(out).first(64)));  // the stream would skip bytes
  // The refused piece did not spoil the sealer: the tag can still be taken, but only once.
  EXPECT_TRUE(sealer.finish());
  EXPECT_FALSE(sealer.seal(std::span(in).first(64), std::span(out).first(64)));
  EXPECT_FALSE(sealer.finish());

  XChaChaPieceSealer mismatched(*key, XChaChaNonce{}, {});
  EXPECT_FALSE(mismatched.seal(in, std::span(out).first(64)));
}

TEST(XChaChaPieceSealer, AnItemSealInPiecesOpensAsAnItem) {
  VaultKeys keys{*random_key32(), *random_key32(), *random_key32(), RawId{0xaa}, RawId{0x17}};
  const RawId item_id{1, 2, 3};
  std::vector<std::uint8_t> payload(200'000);
  ASSERT_TRUE(fill_random(payload));

  auto seal = begin_item_seal(item_id, keys);
  ASSERT_TRUE(seal);
  EXPECT_TRUE(seal->head.blob.ciphertext.empty());
  // A reference into the head, so the bytes and tag written here complete the very item that
  // open_item gets.
  auto& ciphertext = seal->head.blob.ciphertext;
  ciphertext.resize(payload.size());
  ASSERT_TRUE(seal->sealer.seal(payload, ciphertext));
  const auto tag = seal->sealer.finish();
  ASSERT_TRUE(tag);
  ciphertext.insert(ciphertext.end(), tag->begin(), tag->end());

  auto opened = open_item(seal->head, item_id, keys);
  ASSERT_TRUE(opened);
  EXPECT_EQ(std::vector<std::uint8_t>(opened->begin(), opened->end()), payload);
  EXPECT_FALSE(open_item(seal->head, RawId{1, 2, 4}, keys));
}

}  // namespace streamed_sealing_test
}  // namespace crypto_core
