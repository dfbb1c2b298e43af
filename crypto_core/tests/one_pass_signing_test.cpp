#include <gtest/gtest.h>
#include <sodium.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "base/encoding.hpp"
#include "crypto_core/random.hpp"
#include "crypto_core/signing.hpp"
#include "crypto_core/tests/test_support.hpp"

namespace crypto_core {
namespace one_pass_signing_test {

std::expected<Ed25519Signature, CryptoError> sign_in_pieces(const SigningKey& key,
                                                            std::span<const std::uint8_t> message, std::size_t piece) {
  auto signer = OnePassSigner::begin(key, test::bytes_of("binding"));
  if (!signer) return std::unexpected(signer.error());
  for (std::size_t at = 0; at < message.size(); at += piece)
    if (!signer->update(message.subspan(at, std::min(piece, message.size() - at))))
      return std::unexpected(CryptoError::invalid_argument("update failed"));
  return signer->finish();
}

bool libsodium_accepts(const SigningKey& key, std::span<const std::uint8_t> message,
                       const Ed25519Signature& signature) {
  return crypto_sign_verify_detached(signature.data(), message.data(), message.size(),
                                     key.verifying_key().bytes().data()) == 0;
}

// Our strict check (libsodium below 64 KiB, OpenSSL above) and libsodium's
// own, for the sizes on either side of that line and any split.
TEST(OnePassSigner, SignaturesVerifyUnderEveryVerifier) {
  auto key = generate_signing_seed();
  ASSERT_TRUE(key);
  for (const std::size_t size : {0u, 1u, 200u, 64u * 1024u, 300'001u}) {
    std::vector<std::uint8_t> message(size);
    ASSERT_TRUE(fill_random(message));
    for (const std::size_t piece : {1u, 1000u, 65'536u, 1u << 20}) {
      if (piece == 1 && size > 1000) continue;
      auto signature = sign_in_pieces(*key, message, piece);
      ASSERT_TRUE(signature);
      EXPECT_TRUE(verify_signature(key->verifying_key(), message, *signature)) << size << " / " << piece;
      EXPECT_TRUE(libsodium_accepts(*key, message, *signature)) << size << " / " << piece;
    }
  }
}

// RFC 8032 7.1, test 2: the expanded secret is derived from the seed as the
// standard says, or the published key would not verify.
TEST(OnePassSigner, VerifiesUnderThePublishedKeyOfItsSeed) {
  const auto seed_bytes = test::from_hex("4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb");
  const auto key = signing_key_from_seed(base::SecretKey32(std::span<const std::uint8_t, 32>(seed_bytes.data(), 32)));
  EXPECT_EQ(base::hex_encode(key.verifying_key().bytes()),
            "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c");
  const auto message = test::from_hex("72");
  auto signature = sign_in_pieces(key, message, 1);
  ASSERT_TRUE(signature);
  EXPECT_TRUE(verify_signature(key.verifying_key(), message, *signature));
}

TEST(OnePassSigner, EachSignatureIsFreshAndBindsEveryByte) {
  auto key = generate_signing_seed();
  ASSERT_TRUE(key);
  std::vector<std::uint8_t> message(5000);
  ASSERT_TRUE(fill_random(message));
  auto first = sign_in_pieces(*key, message, 512);
  auto second = sign_in_pieces(*key, message, 512);
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);  // a drawn nonce: never the same R twice
  EXPECT_NE(std::vector(first->begin(), first->begin() + 32), std::vector(second->begin(), second->begin() + 32));
  for (const std::size_t at : {0u, 2500u, 4999u}) {
    auto changed = message;
    changed[at] ^= 0x01;
    EXPECT_FALSE(verify_signature(key->verifying_key(), changed, *first)) << at;
  }
  auto other = generate_signing_seed();
  ASSERT_TRUE(other);
  EXPECT_FALSE(verify_signature(other->verifying_key(), message, *first));
}

TEST(OnePassSigner, IsSpentAfterFinish) {
  auto key = generate_signing_seed();
  ASSERT_TRUE(key);
  auto signer = OnePassSigner::begin(*key, {});
  ASSERT_TRUE(signer);
  EXPECT_TRUE(signer->finish());
  EXPECT_FALSE(signer->update(test::bytes_of("more")));
  EXPECT_FALSE(signer->finish());
}

// An outside verifier: OpenSSL's command line checks what we signed.
TEST(OnePassSigner, OpensslPkeyutlVerifies) {
  const auto dir = std::filesystem::temp_directory_path() / ("orbalen-one-pass-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto key = generate_signing_seed();
  ASSERT_TRUE(key);
  std::vector<std::uint8_t> der = test::from_hex("302a300506032b6570032100");
  der.insert(der.end(), key->verifying_key().bytes().begin(), key->verifying_key().bytes().end());
  {
    std::ofstream pem(dir / "public.pem");
    pem << "-----BEGIN PUBLIC KEY-----\n"
        << base::base64_encode(der, base::Base64Form::standard_padded) << "\n-----END PUBLIC KEY-----\n";
  }
  std::vector<std::uint8_t> message(150'000);
  ASSERT_TRUE(fill_random(message));
  auto signature = sign_in_pieces(*key, message, 4096);
  ASSERT_TRUE(signature);
  auto write = [&](const char* name, std::span<const std::uint8_t> bytes) {
    std::ofstream out(dir / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  };
  write("msg.bin", message);
  write("good.sig", *signature);
  auto bad = *signature;
  bad[40] ^= 1;
  write("bad.sig", bad);
  auto verify = [&](const char* sig) {
    return test::run_command("openssl pkeyutl -verify -pubin -rawin -inkey '" + (dir / "public.pem").string() +
                             "' -in '" + (dir / "msg.bin").string() + "' -sigfile '" + (dir / sig).string() + "' 2>&1");
  };
  EXPECT_NE(verify("good.sig").find("Signature Verified Successfully"), std::string::npos) << verify("good.sig");
  EXPECT_EQ(verify("bad.sig").find("Signature Verified Successfully"), std::string::npos);
  std::filesystem::remove_all(dir);
}

}  // namespace one_pass_signing_test
}  // namespace crypto_core
