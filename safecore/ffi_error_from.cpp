// The conversions into FfiError, each lower layer's error in one place.
#include <string>
#include <utility>

#include "crypto_core/error.hpp"
#include "safecore/ffi_error.hpp"
#include "safecore/io_error.hpp"

namespace safecore {

FfiError FfiError::from_crypto_error(crypto_core::CryptoError error) {
  using Kind = crypto_core::CryptoError::Kind;
  switch (error.kind()) {
    case Kind::InvalidArgument: return InvalidInput{std::string(error.text())};
    case Kind::KeyDerivation:
    case Kind::Encrypt:
    case Kind::Rng:
    case Kind::Serialization: return Internal{error.describe()};
    case Kind::Decrypt:
    case Kind::SignatureVerification: return InvalidCredentials{};
    case Kind::UnsupportedFormatVersion: return UnsupportedSchema{error.version()};
    case Kind::FormatVersionTooOld: return SchemaTooOld{error.version()};
  }
  return Internal{"unknown crypto error"};
}

FfiError FfiError::from_io_error(IoError error) {
  switch (error.kind) {
    case IoError::Kind::NotFound: return NotFound{};
    case IoError::Kind::AlreadyExists: return AlreadyExists{};
    default: return Io{std::move(error.text)};
  }
}

}  // namespace safecore
