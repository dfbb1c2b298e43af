#include "crypto_core/signing.hpp"

#include <gtest/gtest.h>
#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "crypto_core/random.hpp"
#include "crypto_core/tests/test_support.hpp"

namespace crypto_core {
namespace signing_test {

const char* const verification_text = "signature verification failed";

base::SecretKey32 key_from_hex(std::string_view hex) {
  const auto bytes = test::from_hex(hex);
  return base::SecretKey32(std::span<const std::uint8_t, 32>(bytes.data(), 32));
}

std::array<std::uint8_t, 32> point_from_hex(std::string_view hex) {
  const auto bytes = test::from_hex(hex);
  std::array<std::uint8_t, 32> out{};
  std::copy(bytes.begin(), bytes.end(), out.begin());
  return out;
}

// Short messages verify through libsodium, large ones (64 KiB and up) through
// OpenSSL; every strict rule must hold on both paths.
const std::array<std::size_t, 2> message_sizes = {0, 64 * 1024};

// The text, then zeros up to size.
std::vector<std::uint8_t> message_of(std::string_view text, std::size_t size) {
  std::vector<std::uint8_t> message = test::bytes_of(text);
  if (message.size() < size) message.resize(size, 0);
  return message;
}

VerifyingKey must_parse(const std::array<std::uint8_t, 32>& bytes) {
  auto key = parse_verifying_key(bytes);
  EXPECT_TRUE(key);
  return *key;
}

// RFC 8032 section 7.1, tests 1 to 3.
TEST(Signing, Rfc8032Vectors) {
  struct Case {
    const char* seed;
    const char* public_key;
    const char* message;
    const char* signature;
  };
  const Case cases[] = {
      {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
       "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
       "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bb"
       "e24655141438e7a100b"},
      {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
       "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
       "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302"
       "aeeb00d291612bb0c00"},
      {"c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
       "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
       "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed"
       "28dc027beceea1ec40a"},
  };
  for (const auto& c : cases) {
    const SigningKey key = signing_key_from_seed(key_from_hex(c.seed));
    EXPECT_EQ(base::hex_encode(key.verifying_key().bytes()), c.public_key);
    const auto message = test::from_hex(c.message);
    const auto signature = sign(key, message);
    EXPECT_EQ(base::hex_encode(signature), c.signature);
    EXPECT_TRUE(verify_signature(key.verifying_key(), message, signature));
  }
}

// The same seed through OpenSSL: the PKCS#8 form of an Ed25519 key is a
// fixed 16-byte prefix followed by the seed.
TEST(Signing, EqualsOpensslPkeyutl) {
  const auto dir = std::filesystem::temp_directory_path() / ("orbalen-sign-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  for (int round = 0; round < 3; ++round) {
    auto seed = random_key32();
    ASSERT_TRUE(seed);
    std::vector<std::uint8_t> der = test::from_hex("302e020100300506032b657004220420");
    der.insert(der.end(), seed->bytes().begin(), seed->bytes().end());
    {
      std::ofstream pem(dir / "key.pem");
      pem << "-----BEGIN PRIVATE KEY-----\n"
          << base::base64_encode(der, base::Base64Form::standard_padded) << "\n-----END PRIVATE KEY-----\n";
    }
    std::vector<std::uint8_t> message(100 + round * 37);
    ASSERT_TRUE(fill_random(message));
    {
      std::ofstream out(dir / "msg.bin", std::ios::binary);
      out.write(reinterpret_cast<const char*>(message.data()), static_cast<std::streamsize>(message.size()));
    }
    const std::string command = "openssl pkeyutl -sign -rawin -inkey '" + (dir / "key.pem").string() + "' -in '" +
                                (dir / "msg.bin").string() + "' | od -An -tx1 -v | tr -d ' \\n'";
    const std::string openssl_signature = test::run_command(command);
    ASSERT_EQ(openssl_signature.size(), 128u) << "openssl pkeyutl failed";

    const SigningKey key = signing_key_from_seed(*seed);
    EXPECT_EQ(base::hex_encode(sign(key, message)), openssl_signature);
    const std::string openssl_public = test::run_command("openssl pkey -in '" + (dir / "key.pem").string() +
                                                         "' -pubout -outform DER | tail -c 32 | od -An -tx1 -v | "
                                                         "tr -d ' \\n'");
    EXPECT_EQ(base::hex_encode(key.verifying_key().bytes()), openssl_public);
  }
  std::filesystem::remove_all(dir);
}

// Large messages take another library's hash; the signature must not change.
TEST(Signing, LargeMessagesSignAsLibsodiumDoes) {
  for (std::size_t size : {std::size_t{64 * 1024 - 1}, std::size_t{64 * 1024}, std::size_t{3 * 1024 * 1024 + 7}}) {
    auto key = generate_signing_seed();
    ASSERT_TRUE(key);
    std::vector<std::uint8_t> message(size);
    ASSERT_TRUE(fill_random(message));
    std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> expanded{};
    std::copy(key->seed().bytes().begin(), key->seed().bytes().end(), expanded.begin());
    std::copy(key->verifying_key().bytes().begin(), key->verifying_key().bytes().end(), expanded.begin() + 32);
    Ed25519Signature expected{};
    crypto_sign_detached(expected.data(), nullptr, message.data(), message.size(), expanded.data());
    const auto signature = sign(*key, message);
    EXPECT_EQ(signature, expected) << size;
    EXPECT_TRUE(verify_signature(key->verifying_key(), message, signature));
  }
}

// Every message bit at a step on short messages; on large ones the first and
// last bytes, where a hash split between two libraries would go wrong.
std::vector<std::size_t> bits_to_flip(std::size_t message_size) {
  std::vector<std::size_t> bits;
  if (message_size < 1024) {
    for (std::size_t bit = 0; bit < message_size * 8; bit += 13) bits.push_back(bit);
    return bits;
  }
  for (std::size_t bit = 0; bit < 128; bit += 5) bits.push_back(bit);
  for (std::size_t bit = message_size * 8 - 128; bit < message_size * 8; bit += 5) bits.push_back(bit);
  return bits;
}

TEST(Signing, DeterministicAndBitFlipsFail) {
  for (const std::size_t size : message_sizes) {
    auto key = generate_signing_seed();
    ASSERT_TRUE(key);
    const auto message = message_of("manifest bytes", size);
    const auto signature = sign(*key, message);
    EXPECT_EQ(signature, sign(*key, message));
    EXPECT_TRUE(verify_signature(key->verifying_key(), message, signature));

    for (const std::size_t bit : bits_to_flip(message.size())) {
      auto changed = message;
      changed[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
      EXPECT_CRYPTO_ERROR(verify_signature(key->verifying_key(), changed, signature), verification_text) << bit;
    }
    for (std::size_t bit = 0; bit < 512; bit += 7) {
      auto changed = signature;
      changed[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
      EXPECT_CRYPTO_ERROR(verify_signature(key->verifying_key(), message, changed), verification_text) << bit;
    }
    auto longer = message;
    longer.push_back(0);
    EXPECT_CRYPTO_ERROR(verify_signature(key->verifying_key(), longer, signature), verification_text);
    auto other = generate_signing_seed();
    ASSERT_TRUE(other);
    EXPECT_CRYPTO_ERROR(verify_signature(other->verifying_key(), message, signature), verification_text);
  }
}

// S + L is the same scalar modulo L, so only the canonical-S rule refuses it.
TEST(Signing, NonCanonicalSIsRefused) {
  for (const std::size_t size : message_sizes) {
    const SigningKey key =
        signing_key_from_seed(key_from_hex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60"));
    const auto message = message_of("m", size);
    auto signature = sign(key, message);
    const auto group_order = point_from_hex("edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010");
    unsigned carry = 0;
    for (std::size_t i = 0; i < 32; ++i) {
      const unsigned sum = signature[32 + i] + group_order[i] + carry;
      signature[32 + i] = static_cast<std::uint8_t>(sum);
      carry = sum >> 8;
    }
    ASSERT_EQ(carry, 0u);  // S < 2^253, so S + L still fits
    EXPECT_CRYPTO_ERROR(verify_signature(key.verifying_key(), message, signature), verification_text);
  }
}

// With R the neutral point and S = k*a the unreduced equation
// [S]B - [k]A = R holds; the strict rules still refuse it.
TEST(Signing, SmallOrderRIsRefused) {
  for (const std::size_t size : message_sizes) {
    ASSERT_GE(sodium_init(), 0);
    const auto seed = key_from_hex("4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb");
    const SigningKey key = signing_key_from_seed(seed);
    const auto message = message_of("forged", size);

    std::array<std::uint8_t, 64> digest{};
    crypto_hash_sha512(digest.data(), seed.data(), 32);
    std::array<std::uint8_t, 64> a_wide{};
    std::copy(digest.begin(), digest.begin() + 32, a_wide.begin());
    a_wide[0] &= 248;
    a_wide[31] &= 127;
    a_wide[31] |= 64;
    std::array<std::uint8_t, 32> a{};
    crypto_core_ed25519_scalar_reduce(a.data(), a_wide.data());

    const std::array<std::uint8_t, 32> r{1};
    std::vector<std::uint8_t> hashed(r.begin(), r.end());
    hashed.insert(hashed.end(), key.verifying_key().bytes().begin(), key.verifying_key().bytes().end());
    hashed.insert(hashed.end(), message.begin(), message.end());
    crypto_hash_sha512(digest.data(), hashed.data(), hashed.size());
    std::array<std::uint8_t, 32> k{};
    crypto_core_ed25519_scalar_reduce(k.data(), digest.data());

    Ed25519Signature signature{};
    std::copy(r.begin(), r.end(), signature.begin());
    crypto_core_ed25519_scalar_mul(signature.data() + 32, k.data(), a.data());

    // The equation holds: [S]B equals [k]A.
    std::array<std::uint8_t, 32> sb{}, ka{};
    ASSERT_EQ(crypto_scalarmult_ed25519_base_noclamp(sb.data(), signature.data() + 32), 0);
    ASSERT_EQ(crypto_scalarmult_ed25519_noclamp(ka.data(), k.data(), key.verifying_key().bytes().data()), 0);
    ASSERT_EQ(sb, ka);
    EXPECT_CRYPTO_ERROR(verify_signature(key.verifying_key(), message, signature), verification_text);
  }
}

// An order-8 point as the key, with R chosen so that [S]B - [k]A = R holds
// and R itself is not of small order.
TEST(Signing, SmallOrderKeyIsRefused) {
  for (const std::size_t size : message_sizes) {
    ASSERT_GE(sodium_init(), 0);
    const auto t8 = point_from_hex("c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac037a");
    const VerifyingKey key = must_parse(t8);
    // Multiples of T8: j*T8 for j = 0..7.
    std::array<std::array<std::uint8_t, 32>, 8> multiples{};
    multiples[0] = {1};
    for (int j = 1; j < 8; ++j) {
      ASSERT_EQ(crypto_core_ed25519_add(multiples[j].data(), multiples[j - 1].data(), t8.data()), 0);
    }
    std::array<std::uint8_t, 32> eight_t8{};
    ASSERT_EQ(crypto_core_ed25519_add(eight_t8.data(), multiples[7].data(), t8.data()), 0);
    ASSERT_EQ(eight_t8, multiples[0]);  // T8 really has order 8

    std::array<std::uint8_t, 32> s{};
    s[0] = 5;
    std::array<std::uint8_t, 32> sb{};
    ASSERT_EQ(crypto_scalarmult_ed25519_base_noclamp(sb.data(), s.data()), 0);
    bool found = false;
    for (int attempt = 0; attempt < 400 && !found; ++attempt) {
      const std::vector<std::uint8_t> message = message_of("msg " + std::to_string(attempt), size);
      for (int j = 0; j < 8 && !found; ++j) {
        // Guess k mod 8 = j, so R = [S]B - j*T8, then check the guess.
        std::array<std::uint8_t, 32> r{};
        if (j == 0) {
          r = sb;
        } else {
          ASSERT_EQ(crypto_core_ed25519_sub(r.data(), sb.data(), multiples[j].data()), 0);
        }
        std::vector<std::uint8_t> hashed(r.begin(), r.end());
        hashed.insert(hashed.end(), t8.begin(), t8.end());
        hashed.insert(hashed.end(), message.begin(), message.end());
        std::array<std::uint8_t, 64> digest{};
        crypto_hash_sha512(digest.data(), hashed.data(), hashed.size());
        std::array<std::uint8_t, 32> k{};
        crypto_core_ed25519_scalar_reduce(k.data(), digest.data());
        if ((k[0] & 7) != j) continue;
        found = true;
        Ed25519Signature signature{};
        std::copy(r.begin(), r.end(), signature.begin());
        std::copy(s.begin(), s.end(), signature.begin() + 32);
        EXPECT_CRYPTO_ERROR(verify_signature(key, message, signature), verification_text);
      }
    }
    EXPECT_TRUE(found);
  }
}

// The eight points of order dividing 8 (j*T8), with either sign bit, are
// what the list names; R of real signatures and other points are not.
TEST(Signing, SmallOrderEncodingsAreExactlyTheTorsionPoints) {
  ASSERT_GE(sodium_init(), 0);
  const auto t8 = point_from_hex("c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac037a");
  std::array<std::uint8_t, 32> point{1};
  for (int j = 0; j < 8; ++j) {
    EXPECT_TRUE(encodes_small_order_point(point)) << "j=" << j;
    auto flipped = point;
    flipped[31] ^= 0x80;
    EXPECT_TRUE(encodes_small_order_point(flipped)) << "j=" << j;
    std::array<std::uint8_t, 32> next{};
    ASSERT_EQ(crypto_core_ed25519_add(next.data(), point.data(), t8.data()), 0);
    point = next;
  }
  EXPECT_EQ(point, (std::array<std::uint8_t, 32>{1}));
  for (int i = 0; i < 32; ++i) {
    auto key = generate_signing_seed();
    ASSERT_TRUE(key);
    const auto signature = sign(*key, message_of("m" + std::to_string(i), 0));
    EXPECT_FALSE(encodes_small_order_point(std::span<const std::uint8_t, 32>(signature.data(), 32)));
    EXPECT_FALSE(encodes_small_order_point(key->verifying_key().bytes()));
  }
}

// A key with a torsion part (A = A0 + T8, not itself of small order) lets
// every point of small order be R: with S = k*a0, [S]B - [k]A = -[k]T8, so
// each of the eight is reached by a message whose k fits. All are refused.
TEST(Signing, EverySmallOrderRIsRefused) {
  ASSERT_GE(sodium_init(), 0);
  const auto seed = key_from_hex("4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb");
  std::array<std::uint8_t, 64> digest{};
  crypto_hash_sha512(digest.data(), seed.data(), 32);
  std::array<std::uint8_t, 64> a_wide{};
  std::copy(digest.begin(), digest.begin() + 32, a_wide.begin());
  a_wide[0] &= 248;
  a_wide[31] &= 127;
  a_wide[31] |= 64;
  std::array<std::uint8_t, 32> a0{};
  crypto_core_ed25519_scalar_reduce(a0.data(), a_wide.data());

  const auto t8 = point_from_hex("c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac037a");
  std::array<std::array<std::uint8_t, 32>, 8> multiples{};  // j*T8
  multiples[0] = {1};
  for (int j = 1; j < 8; ++j)
    ASSERT_EQ(crypto_core_ed25519_add(multiples[j].data(), multiples[j - 1].data(), t8.data()), 0);
  const SigningKey honest = signing_key_from_seed(seed);
  std::array<std::uint8_t, 32> mixed{};
  ASSERT_EQ(crypto_core_ed25519_add(mixed.data(), honest.verifying_key().bytes().data(), t8.data()), 0);
  const VerifyingKey key = must_parse(mixed);

  for (const std::size_t size : message_sizes) {
    for (int j = 0; j < 8; ++j) {
      const auto& r = multiples[j];
      bool found = false;
      for (int attempt = 0; attempt < 400 && !found; ++attempt) {
        const auto message = message_of("torsion " + std::to_string(attempt), size);
        std::vector<std::uint8_t> hashed(r.begin(), r.end());
        hashed.insert(hashed.end(), mixed.begin(), mixed.end());
        hashed.insert(hashed.end(), message.begin(), message.end());
        crypto_hash_sha512(digest.data(), hashed.data(), hashed.size());
        std::array<std::uint8_t, 32> k{};
        crypto_core_ed25519_scalar_reduce(k.data(), digest.data());
        // R = -[k]T8 = [8 - k mod 8]T8.
        if ((8 - (k[0] & 7)) % 8 != j) continue;
        found = true;
        Ed25519Signature signature{};
        std::copy(r.begin(), r.end(), signature.begin());
        crypto_core_ed25519_scalar_mul(signature.data() + 32, k.data(), a0.data());
        // The unreduced equation holds: [S]B - [k]A equals R.
        // [k]A = [k]A0 + [k mod 8]T8 (libsodium multiplies only points of the main subgroup).
        std::array<std::uint8_t, 32> sb{}, ka0{}, ka{}, lhs{};
        ASSERT_EQ(crypto_scalarmult_ed25519_base_noclamp(sb.data(), signature.data() + 32), 0);
        ASSERT_EQ(crypto_scalarmult_ed25519_noclamp(ka0.data(), k.data(), honest.verifying_key().bytes().data()), 0);
        if ((k[0] & 7) == 0) {
          ka = ka0;
        } else {
          ASSERT_EQ(crypto_core_ed25519_add(ka.data(), ka0.data(), multiples[k[0] & 7].data()), 0);
        }
        ASSERT_EQ(crypto_core_ed25519_sub(lhs.data(), sb.data(), ka.data()), 0);
        ASSERT_EQ(lhs, r);
        EXPECT_CRYPTO_ERROR(verify_signature(key, message, signature), verification_text) << "j=" << j;
      }
      EXPECT_TRUE(found) << "j=" << j;
    }
  }
}

TEST(Signing, NeutralKeyParsesButNeverVerifies) {
  for (const std::size_t size : message_sizes) {
    const std::array<std::uint8_t, 32> neutral{1};
    const VerifyingKey key = must_parse(neutral);
    // R = neutral, S = 0 satisfies [S]B - [k]A = R for A = neutral.
    Ed25519Signature signature{};
    signature[0] = 1;
    EXPECT_CRYPTO_ERROR(verify_signature(key, message_of("any", size), signature), verification_text);
  }
}

TEST(Signing, ParseRefusesNonPoints) {
  // y = 2 has no x on the curve.
  const auto not_a_point = point_from_hex("0200000000000000000000000000000000000000000000000000000000000000");
  EXPECT_CRYPTO_ERROR(parse_verifying_key(not_a_point), "invalid argument: invalid ed25519 verifying key");
  auto random_key = generate_signing_seed();
  ASSERT_TRUE(random_key);
  EXPECT_TRUE(parse_verifying_key(random_key->verifying_key().bytes()));
}

TEST(Signing, RNotAPointIsRefused) {
  for (const std::size_t size : message_sizes) {
    auto key = generate_signing_seed();
    ASSERT_TRUE(key);
    const auto message = message_of("m", size);
    auto signature = sign(*key, message);
    const auto not_a_point = point_from_hex("0200000000000000000000000000000000000000000000000000000000000000");
    std::copy(not_a_point.begin(), not_a_point.end(), signature.begin());
    EXPECT_CRYPTO_ERROR(verify_signature(key->verifying_key(), message, signature), verification_text);
  }
}

TEST(Signing, SeedWrapBoundToVmkAndVault) {
  VaultKeys keys{*random_key32(), *random_key32(), *random_key32(), RawId{1}, RawId{2}};
  auto signing = generate_signing_seed();
  ASSERT_TRUE(signing);
  auto wrapped = wrap_signing_seed(keys, signing->seed());
  ASSERT_TRUE(wrapped);
  EXPECT_EQ(wrapped->ciphertext.size(), 48u);
  auto seed = unwrap_signing_seed(keys, *wrapped);
  ASSERT_TRUE(seed);
  EXPECT_TRUE(*seed == signing->seed());
  EXPECT_EQ(signing_key_from_seed(*seed).verifying_key(), signing->verifying_key());

  VaultKeys other_vault = keys.clone();
  other_vault.vault_id = RawId{3};
  EXPECT_CRYPTO_ERROR(unwrap_signing_seed(other_vault, *wrapped), test::decrypt_text);
  VaultKeys other_vmk = keys.clone();
  other_vmk.vmk = *random_key32();
  EXPECT_CRYPTO_ERROR(unwrap_signing_seed(other_vmk, *wrapped), test::decrypt_text);
  EXPECT_EQ(signing_seed_wrap_aad(RawId{}).size(), 46u);
}

}  // namespace signing_test
}  // namespace crypto_core
