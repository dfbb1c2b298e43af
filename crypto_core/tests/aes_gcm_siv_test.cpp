#include "crypto_core/aes_gcm_siv.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/encoding.hpp"

namespace aes_gcm_siv_test {

namespace siv = crypto_core::aes_gcm_siv;
using Bytes = std::vector<std::uint8_t>;

Bytes from_hex(const std::string& text) {
  auto decoded = base::hex_decode(text);
  EXPECT_TRUE(decoded.has_value()) << "bad hex in test data";
  if (!decoded) return {};
  return Bytes(decoded->begin(), decoded->end());
}

Bytes plain_bytes(const base::SecretBytes& secret) { return Bytes(secret.begin(), secret.end()); }

struct Vector {
  Bytes key;
  Bytes nonce;
  Bytes aad;
  Bytes plaintext;
  Bytes result;
};

std::vector<Vector> load_vectors(const std::string& name) {
  std::ifstream in(std::string(ORBALEN_TESTDATA_DIR "/crypto/") + name);
  EXPECT_TRUE(in.good()) << "missing testdata/crypto/" << name;
  std::vector<Vector> vectors;
  try {
    for (const auto& entry : nlohmann::json::parse(in)) {
      vectors.push_back({from_hex(entry.at("key")), from_hex(entry.at("nonce")), from_hex(entry.at("aad")),
                         from_hex(entry.at("plaintext")), from_hex(entry.at("result"))});
    }
  } catch (const nlohmann::json::exception& e) {
    ADD_FAILURE() << "cannot read the vectors: " << e.what();
  }
  return vectors;
}

std::span<const std::uint8_t, siv::key_size> key_of(const Bytes& key) {
  return std::span<const std::uint8_t, siv::key_size>(key.data(), siv::key_size);
}

std::span<const std::uint8_t, siv::nonce_size> nonce_of(const Bytes& nonce) {
  return std::span<const std::uint8_t, siv::nonce_size>(nonce.data(), siv::nonce_size);
}

// Deterministic filler so failures can be reproduced.
Bytes pattern(std::size_t size, std::uint8_t seed) {
  Bytes out(size);
  std::uint32_t state = 0x9e3779b9u * (seed + 1u);
  for (auto& byte : out) {
    state = state * 1664525u + 1013904223u;
    byte = static_cast<std::uint8_t>(state >> 24);
  }
  return out;
}

void expect_vectors_match(const std::vector<Vector>& vectors) {
  for (std::size_t i = 0; i < vectors.size(); ++i) {
    const auto& v = vectors[i];
    ASSERT_EQ(v.key.size(), siv::key_size) << "vector " << i;
    ASSERT_EQ(v.nonce.size(), siv::nonce_size) << "vector " << i;
    auto sealed = siv::seal(key_of(v.key), nonce_of(v.nonce), v.plaintext, v.aad);
    ASSERT_TRUE(sealed.has_value()) << "vector " << i;
    EXPECT_EQ(base::hex_encode(*sealed), base::hex_encode(v.result)) << "vector " << i;

    auto opened = siv::open(key_of(v.key), nonce_of(v.nonce), v.result, v.aad);
    ASSERT_TRUE(opened.has_value()) << "vector " << i;
    EXPECT_EQ(plain_bytes(*opened), v.plaintext) << "vector " << i;
  }
}

TEST(AesGcmSivVectors, SealAndOpenMatchEveryPublishedVector) {
  const auto vectors = load_vectors("rfc8452-aes256-gcm-siv.json");
  // 24 from Appendix C.2, then the two counter-wrap vectors of C.3.
  ASSERT_EQ(vectors.size(), 26u);
  expect_vectors_match(vectors);
}

// The published vectors stop at 64 bytes; these, from an independent
// implementation, cover long inputs across many counter batches.
TEST(AesGcmSivVectors, LongInputsMatchAnIndependentImplementation) {
  const auto vectors = load_vectors("aes256-gcm-siv-long.json");
  ASSERT_EQ(vectors.size(), 7u);
  expect_vectors_match(vectors);
}

// Each way of altering a sealed message must fail authentication the same way.
TEST(AesGcmSivTamper, EveryAlterationFailsAuthentication) {
  const Bytes key = pattern(32, 1);
  const Bytes nonce = pattern(12, 2);
  const Bytes aad = pattern(21, 3);
  const Bytes plaintext = pattern(48, 4);
  const auto sealed = siv::seal(key_of(key), nonce_of(nonce), plaintext, aad);
  ASSERT_TRUE(sealed.has_value());

  struct Case {
    const char* name;
    Bytes key;
    Bytes nonce;
    Bytes ciphertext;
    Bytes aad;
  };
  auto flip = [](Bytes bytes, std::size_t index, std::uint8_t bit) {
    bytes[index] ^= bit;
    return bytes;
  };
  Bytes truncated(sealed->begin(), sealed->end() - 1);
  Bytes tag_only_prefix(sealed->begin(), sealed->begin() + 15);
  Bytes aad_extended = aad;
  aad_extended.push_back(0);
  const std::vector<Case> cases = {
      {"flipped tag bit", key, nonce, flip(*sealed, sealed->size() - 1, 0x80), aad},
      {"flipped first tag bit", key, nonce, flip(*sealed, sealed->size() - siv::tag_size, 0x01), aad},
      {"flipped ciphertext bit", key, nonce, flip(*sealed, 0, 0x01), aad},
      {"flipped last ciphertext bit", key, nonce, flip(*sealed, plaintext.size() - 1, 0x40), aad},
      {"wrong aad", key, nonce, *sealed, flip(aad, 5, 0x10)},
      {"aad with a zero byte added", key, nonce, *sealed, aad_extended},
      {"missing aad", key, nonce, *sealed, {}},
      {"wrong nonce", key, flip(nonce, 11, 0x01), *sealed, aad},
      {"wrong key", flip(key, 31, 0x01), nonce, *sealed, aad},
      {"truncated by one byte", key, nonce, truncated, aad},
      {"shorter than a tag", key, nonce, tag_only_prefix, aad},
      {"empty", key, nonce, {}, aad},
  };
  for (const auto& c : cases) {
    auto opened = siv::open(key_of(c.key), nonce_of(c.nonce), c.ciphertext, c.aad);
    ASSERT_FALSE(opened.has_value()) << c.name;
    EXPECT_EQ(opened.error(), siv::AeadError::authentication_failed) << c.name;
  }
}

TEST(AesGcmSivRoundTrip, SizesAroundBlockAndBatchBoundaries) {
  const Bytes key = pattern(32, 5);
  const Bytes nonce = pattern(12, 6);
  for (std::size_t size : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 33u, 48u, 1023u, 1024u, 1025u, 4096u, 65537u}) {
    const Bytes plaintext = pattern(size, 7);
    const Bytes aad = pattern(size % 37, 8);
    auto sealed = siv::seal(key_of(key), nonce_of(nonce), plaintext, aad);
    ASSERT_TRUE(sealed.has_value()) << size;
    ASSERT_EQ(sealed->size(), size + siv::tag_size);
    auto opened = siv::open(key_of(key), nonce_of(nonce), *sealed, aad);
    ASSERT_TRUE(opened.has_value()) << size;
    EXPECT_EQ(plain_bytes(*opened), plaintext) << size;
  }
}

TEST(AesGcmSivRoundTrip, SameInputsGiveTheSameOutputAndOtherNoncesDiffer) {
  const Bytes key = pattern(32, 9);
  const Bytes nonce = pattern(12, 10);
  const Bytes other_nonce = pattern(12, 11);
  const Bytes plaintext = pattern(32, 12);
  auto first = siv::seal(key_of(key), nonce_of(nonce), plaintext, {});
  auto second = siv::seal(key_of(key), nonce_of(nonce), plaintext, {});
  auto third = siv::seal(key_of(key), nonce_of(other_nonce), plaintext, {});
  ASSERT_TRUE(first && second && third);
  EXPECT_EQ(*first, *second);
  EXPECT_NE(*first, *third);
}

// Sizes beyond the limits cannot be allocated in a test, so the checks that
// seal() and open() run first are tested on their own.
TEST(AesGcmSivLimits, SealSizeCheck) {
  EXPECT_TRUE(siv::check_seal_sizes(0, 0).has_value());
  EXPECT_TRUE(siv::check_seal_sizes(siv::max_plaintext, siv::max_aad).has_value());
  EXPECT_EQ(siv::check_seal_sizes(siv::max_plaintext + 1, 0).error(), siv::AeadError::input_too_long);
  EXPECT_EQ(siv::check_seal_sizes(0, siv::max_aad + 1).error(), siv::AeadError::input_too_long);
  EXPECT_EQ(siv::check_seal_sizes(UINT64_MAX, UINT64_MAX).error(), siv::AeadError::input_too_long);
}

TEST(AesGcmSivLimits, OpenSizeCheck) {
  EXPECT_TRUE(siv::check_open_sizes(siv::tag_size, 0).has_value());
  EXPECT_TRUE(siv::check_open_sizes(siv::max_plaintext + siv::tag_size, siv::max_aad).has_value());
  EXPECT_EQ(siv::check_open_sizes(siv::max_plaintext + siv::tag_size + 1, 0).error(), siv::AeadError::input_too_long);
  EXPECT_EQ(siv::check_open_sizes(siv::tag_size, siv::max_aad + 1).error(), siv::AeadError::input_too_long);
  EXPECT_EQ(siv::check_open_sizes(UINT64_MAX, 0).error(), siv::AeadError::input_too_long);
  EXPECT_EQ(siv::check_open_sizes(siv::tag_size - 1, 0).error(), siv::AeadError::authentication_failed);
  EXPECT_EQ(siv::check_open_sizes(0, 0).error(), siv::AeadError::authentication_failed);
}

}  // namespace aes_gcm_siv_test
