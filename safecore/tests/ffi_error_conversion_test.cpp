#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

#include "crypto_core/error.hpp"
#include "safecore/ffi_error.hpp"
#include "safecore/io_error.hpp"

namespace safecore {
namespace {

using crypto_core::CryptoError;

struct Conversion {
  FfiError converted;
  FfiError expected;
  const char* display;
};

void expect_conversions(const std::vector<Conversion>& cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(c.converted, c.expected) << c.converted.debug();
    EXPECT_EQ(c.converted.display(), c.display);
  }
}

TEST(FfiErrorFromCrypto, EveryKind) {
  expect_conversions({
      {FfiError::from_crypto_error(CryptoError::invalid_argument("master password is empty")),
       FfiError::InvalidInput{"master password is empty"}, "invalid input: master password is empty"},
      {FfiError::from_crypto_error(CryptoError(CryptoError::Kind::KeyDerivation)),
       FfiError::Internal{"key derivation failed"}, "internal error: key derivation failed"},
      {FfiError::from_crypto_error(CryptoError(CryptoError::Kind::Encrypt)), FfiError::Internal{"encrypt failed"},
       "internal error: encrypt failed"},
      {FfiError::from_crypto_error(CryptoError(CryptoError::Kind::Decrypt)), FfiError::InvalidCredentials{},
       "invalid master password or secret key"},
      {FfiError::from_crypto_error(CryptoError(CryptoError::Kind::Rng)), FfiError::Internal{"system rng failed"},
       "internal error: system rng failed"},
      {FfiError::from_crypto_error(CryptoError(CryptoError::Kind::Serialization)),
       FfiError::Internal{"serialization failed"}, "internal error: serialization failed"},
      {FfiError::from_crypto_error(CryptoError::unsupported_format_version(3)), FfiError::UnsupportedSchema{3},
       "vault schema version 3 is newer than this client supports"},
      {FfiError::from_crypto_error(CryptoError::format_version_too_old(1)), FfiError::SchemaTooOld{1},
       "vault schema version 1 is older than this client supports"},
      {FfiError::from_crypto_error(CryptoError(CryptoError::Kind::SignatureVerification)),
       FfiError::InvalidCredentials{}, "invalid master password or secret key"},
  });
}

TEST(FfiErrorFromIo, ByKind) {
  expect_conversions({
      {FfiError::from_io_error(IoError::from_errno(ENOENT, "open /d/account.json")), FfiError::NotFound{},
       "vault not found"},
      {FfiError::from_io_error(IoError::from_errno(EEXIST, "create /d/v")), FfiError::AlreadyExists{},
       "vault already exists at this path"},
      {FfiError::from_io_error(IoError::from_errno(EACCES, "open /d/account.json")),
       FfiError::Io{"open /d/account.json: Permission denied"}, "io error: open /d/account.json: Permission denied"},
      {FfiError::from_io_error(IoError::invalid_input("path has no file name")),
       FfiError::Io{"path has no file name"}, "io error: path has no file name"},
  });
}

}  // namespace
}  // namespace safecore
