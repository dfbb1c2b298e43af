/*
 * Fixes what callers can see of a CryptoError: its display text, the number behind its kind, and
 * the text or version it carries. The backup, identity and item tests expect the same texts, so a
 * changed wording breaks them too.
 */
#include "crypto_core/error.hpp"

#include <gtest/gtest.h>

namespace crypto_core {
namespace error_test {

using Kind = CryptoError::Kind;

TEST(CryptoError, DisplayTexts) {
  struct Case {
    CryptoError error;
    const char* text;
  };
  // 65535 is the largest 16-bit value and must print unsigned.
  const Case cases[] = {
      {CryptoError::invalid_argument("password is empty"), "invalid argument: password is empty"},
      {CryptoError(Kind::KeyDerivation), "key derivation failed"},
      {CryptoError(Kind::Encrypt), "encrypt failed"},
      {CryptoError(Kind::Decrypt), "decrypt or authentication failed"},
      {CryptoError(Kind::Rng), "system rng failed"},
      {CryptoError(Kind::Serialization), "serialization failed"},
      {CryptoError::unsupported_format_version(3), "unsupported format version: 3"},
      {CryptoError::unsupported_format_version(65535), "unsupported format version: 65535"},
      {CryptoError::format_version_too_old(1), "format version too old: 1"},
      {CryptoError(Kind::SignatureVerification), "signature verification failed"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.describe(), c.text);
}

// A kind inserted ahead of SignatureVerification shifts its number and fails here.
TEST(CryptoError, TagsArePositions) {
  EXPECT_EQ(static_cast<int>(Kind::InvalidArgument), 0);
  EXPECT_EQ(static_cast<int>(Kind::Rng), 4);
  EXPECT_EQ(static_cast<int>(Kind::SignatureVerification), 8);
}

TEST(CryptoError, CarriesItsTextAndVersion) {
  const auto e = CryptoError::invalid_argument("kdf salt all-zero");
  EXPECT_EQ(e.kind(), Kind::InvalidArgument);
  // The bare text comes back; the "invalid argument: " prefix is added by describe().
  EXPECT_EQ(e.text(), "kdf salt all-zero");
  EXPECT_EQ(CryptoError::format_version_too_old(7).version(), 7);
  // Equal versions do not make errors equal, because the kind counts as well.
  EXPECT_NE(CryptoError::format_version_too_old(7), CryptoError::unsupported_format_version(7));
}

}  // namespace error_test
}  // namespace crypto_core
