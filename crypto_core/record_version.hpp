// Record versions are tested before anything else is done with a record.
#pragma once

#include <cstdint>
#include <expected>

#include "crypto_core/error.hpp"

namespace crypto_core {

// Newer than supported: UnsupportedFormatVersion; older: FormatVersionTooOld.
inline std::expected<void, CryptoError> check_record_version(std::uint16_t found, std::uint16_t supported) noexcept {
  if (found > supported) return std::unexpected(CryptoError::unsupported_format_version(found));
  if (found < supported) return std::unexpected(CryptoError::format_version_too_old(found));
  return {};
}

}  // namespace crypto_core
