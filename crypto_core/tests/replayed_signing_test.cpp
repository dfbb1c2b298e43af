// Signatures over a message made twice in chunks are libsodium's own
// signatures of the whole message, wherever the chunks are cut.
#include <gtest/gtest.h>
#include <sodium.h>

#include <random>
#include <vector>

#include "crypto_core/random.hpp"
#include "crypto_core/signing.hpp"
#include "crypto_core/tests/test_support.hpp"

namespace crypto_core {
namespace replayed_signing_test {

using Bytes = std::vector<std::uint8_t>;

// libsodium's detached signature of the whole message under the seed.
Ed25519Signature libsodium_signature(std::span<const std::uint8_t, 32> seed, std::span<const std::uint8_t> message) {
  std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> public_key{};
  std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> secret_key{};
  EXPECT_EQ(crypto_sign_seed_keypair(public_key.data(), secret_key.data(), seed.data()), 0);
  Ed25519Signature signature{};
  crypto_sign_detached(signature.data(), nullptr, message.data(), message.size(), secret_key.data());
  return signature;
}

// Each making cuts the message at fresh random places (empty chunks too).
ReplayedMessage cut_at_random(const Bytes& message, std::mt19937& random, std::vector<MessagePass>& passes) {
  return [&message, &random, &passes](MessagePass pass, const ChunkTaker& take) {
    passes.push_back(pass);
    std::size_t at = 0;
    while (at < message.size()) {
      const std::size_t most = std::uniform_int_distribution<std::size_t>(0, 3)(random) == 0 ? 8 : 300;
      const std::size_t n = std::min(message.size() - at, std::uniform_int_distribution<std::size_t>(0, most)(random));
      take(std::span<const std::uint8_t>(message).subspan(at, n));
      at += n;
    }
    take({});
    return true;
  };
}

Bytes random_bytes(std::size_t size, std::mt19937& random) {
  Bytes bytes(size);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

// RFC 8032 section 7.1: tests 1 to 3 and SHA(abc).
TEST(ReplayedSigning, GivesTheRfc8032SignaturesAndLibsodiumsWhereverCut) {
  struct Case {
    const char* seed;
    const char* message;
    const char* signature;
  };
  const Case cases[] = {
      {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60", "",
       "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bb"
       "e24655141438e7a100b"},
      {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb", "72",
       "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302"
       "aeeb00d291612bb0c00"},
      {"c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7", "af82",
       "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed"
       "28dc027beceea1ec40a"},
      {"833fe62409237b9d62ec77587520911e9a759cec1d19755b7da901b96dca3d42",
       "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce8"
       "0e2a9ac94fa54ca49f",
       "dc2a4459e7369633a52b1bf277839a00201009a3efbf3ecb69bea2186c26b58909351fc9ac90b3ecfdfbc7c66431e0303dca179c138ac"
       "17ad9bef1177331a704"},
  };
  std::mt19937 random(8032);
  for (const auto& c : cases) {
    const Bytes seed_bytes = test::from_hex(c.seed);
    const base::SecretKey32 seed(std::span<const std::uint8_t, 32>(seed_bytes.data(), 32));
    const SigningKey key = signing_key_from_seed(seed);
    const Bytes message = test::from_hex(c.message);
    std::vector<MessagePass> passes;
    auto signature = sign_replayed(key, cut_at_random(message, random, passes));
    ASSERT_TRUE(signature) << test::error_text(signature);
    EXPECT_EQ(base::hex_encode(*signature), c.signature);
    EXPECT_EQ(*signature, libsodium_signature(seed.bytes(), message));
    EXPECT_EQ(passes, (std::vector<MessagePass>{MessagePass::nonce, MessagePass::challenge}));
  }
}

TEST(ReplayedSigning, RandomMessagesOfManyLengthsSignAsLibsodiumDoes) {
  std::mt19937 random(25519);
  std::vector<std::size_t> sizes;
  for (std::size_t n = 0; n <= 260; ++n) sizes.push_back(n);  // across SHA-512's 128-byte blocks
  for (std::size_t n : {1023u, 1024u, 4096u, 65535u, 65536u, 65537u, 300'000u}) sizes.push_back(n);
  for (const std::size_t size : sizes) {
    auto seed = random_key32();
    ASSERT_TRUE(seed);
    const SigningKey key = signing_key_from_seed(*seed);
    const Bytes message = random_bytes(size, random);
    std::vector<MessagePass> passes;
    auto signature = sign_replayed(key, cut_at_random(message, random, passes));
    ASSERT_TRUE(signature) << size << ": " << test::error_text(signature);
    ASSERT_EQ(*signature, libsodium_signature(seed->bytes(), message)) << "message of " << size << " bytes";
    ASSERT_EQ(*signature, sign(key, message)) << "message of " << size << " bytes";
    EXPECT_TRUE(verify_signature(key.verifying_key(), message, *signature));
  }
}

// No signature when a making fails, or when the second is not the first's message.
TEST(ReplayedSigning, GivesNoSignatureForAMessageNotMadeOrMadeTwoWays) {
  auto seed = random_key32();
  ASSERT_TRUE(seed);
  const SigningKey key = signing_key_from_seed(*seed);
  const Bytes text = test::bytes_of("the message");
  struct Case {
    const char* what;
    ReplayedMessage make;
  };
  const Case cases[] = {
      {"the first making fails", [](MessagePass, const ChunkTaker&) { return false; }},
      {"the second making fails",
       [&](MessagePass pass, const ChunkTaker& take) {
         take(text);
         return pass == MessagePass::nonce;
       }},
      {"the second making is longer",
       [&](MessagePass pass, const ChunkTaker& take) {
         take(text);
         if (pass == MessagePass::challenge) take(text);
         return true;
       }},
  };
  for (const Case& c : cases) EXPECT_FALSE(sign_replayed(key, c.make)) << c.what;
}

}  // namespace replayed_signing_test
}  // namespace crypto_core
