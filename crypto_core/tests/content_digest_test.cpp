// SHA-256 and HMAC-SHA256 against the published vectors (FIPS 180-2's
// examples, RFC 4231), whole and fed in pieces of every split.
#include "crypto_core/content_digest.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "test_support.hpp"

namespace content_digest_test {

using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }
Bytes digest_bytes(const crypto_core::Sha256Digest& digest) { return Bytes(digest.begin(), digest.end()); }

// The one-shot function and the incremental digester are held to the same table.
TEST(ContentDigest, Sha256MatchesThePublishedVectorsWholeAndInPieces) {
  struct Case {
    std::string message;
    std::string_view digest_hex;
  };
  // The lengths exercise padding, which adds at least 9 bytes. The 56-byte message needs 56 + 9 =
  // 65, one more than a block, so it spills into a second one. A million bytes are exactly 15625
  // blocks, so the padding takes a block of its own.
  const std::vector<Case> cases = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1'000'000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& [message, digest_hex] : cases) {
    const Bytes expected = crypto_core::test::from_hex(digest_hex);
    const Bytes input = bytes_of(message);
    EXPECT_EQ(digest_bytes(crypto_core::sha256(input)), expected) << message.size();
    // Splits at the start, after one byte, in the middle and at the end. For the empty message the
    // split at 1 is cut to 0 by std::min, since first(1) on an empty span is undefined.
    for (const std::size_t split : {std::size_t{0}, std::size_t{1}, input.size() / 2, input.size()}) {
      crypto_core::ContentDigester digester;
      // The first piece goes in as bytes and the second as text, so both forms of update() are
      // used on one digester.
      digester.update(std::span(input).first(std::min(split, input.size())));
      digester.update(std::string_view(message).substr(std::min(split, message.size())));
      EXPECT_EQ(digest_bytes(digester.finish()), expected) << message.size() << " split at " << split;
    }
  }
}

TEST(ContentDigest, HmacSha256MatchesRfc4231) {
  struct Case {
    Bytes key;
    Bytes data;
    std::string_view mac_hex;
  };
  // The first two keys are shorter than the 64-byte block and are filled up with zeros.
  const std::vector<Case> cases = {
      {Bytes(20, 0x0b), bytes_of("Hi There"), "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {bytes_of("Jefe"), bytes_of("what do ya want for nothing?"),
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      // A key longer than the block is hashed first.
      {Bytes(131, 0xaa), bytes_of("Test Using Larger Than Block-Size Key - Hash Key First"),
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
  };
  for (const auto& [key, data, mac_hex] : cases)
    EXPECT_EQ(digest_bytes(crypto_core::hmac_sha256(key, data)), crypto_core::test::from_hex(mac_hex));
}

}  // namespace content_digest_test
