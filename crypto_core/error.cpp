/*
 * Turns a CryptoError into display text by its kind; only an invalid argument adds its fixed text,
 * and only the two format-version kinds add a number.
 */
#include "crypto_core/error.hpp"

#include <fmt/core.h>

namespace crypto_core {

std::string CryptoError::describe() const {
  switch (kind_) {
    case Kind::InvalidArgument: return fmt::format("invalid argument: {}", text_);
    case Kind::KeyDerivation: return "key derivation failed";
    case Kind::Encrypt: return "encrypt failed";
    case Kind::Decrypt: return "decrypt or authentication failed";
    case Kind::Rng: return "system rng failed";
    case Kind::Serialization: return "serialization failed";
    case Kind::UnsupportedFormatVersion: return fmt::format("unsupported format version: {}", version_);
    case Kind::FormatVersionTooOld: return fmt::format("format version too old: {}", version_);
    case Kind::SignatureVerification: return "signature verification failed";
  }
  // Reached only when kind_ holds a value outside the enumerators, as a cast can produce.
  return "unknown crypto error";
}

}  // namespace crypto_core
