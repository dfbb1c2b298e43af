// The crypto layer's one error type.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace crypto_core {

class CryptoError {
 public:
  // The position of each kind is its tag; the order never changes.
  enum class Kind : std::uint8_t {
    InvalidArgument = 0,
    KeyDerivation = 1,
    Encrypt = 2,
    Decrypt = 3,
    Rng = 4,
    Serialization = 5,
    UnsupportedFormatVersion = 6,
    FormatVersionTooOld = 7,
    SignatureVerification = 8,
  };

  // An InvalidArgument text is always a literal known at compile time, so no
  // input (which may be a secret) can ever end up in an error.
  class FixedText {
   public:
    consteval FixedText(const char* text) : text_(text) {}
    constexpr std::string_view view() const noexcept { return text_; }

   private:
    std::string_view text_;
  };

  constexpr explicit CryptoError(Kind kind) noexcept : kind_(kind) {}

  static constexpr CryptoError invalid_argument(FixedText text) noexcept {
    CryptoError e(Kind::InvalidArgument);
    e.text_ = text.view();
    return e;
  }
  static constexpr CryptoError unsupported_format_version(std::uint16_t version) noexcept {
    CryptoError e(Kind::UnsupportedFormatVersion);
    e.version_ = version;
    return e;
  }
  static constexpr CryptoError format_version_too_old(std::uint16_t version) noexcept {
    CryptoError e(Kind::FormatVersionTooOld);
    e.version_ = version;
    return e;
  }

  constexpr Kind kind() const noexcept { return kind_; }
  // The fixed text of InvalidArgument; empty for the other kinds.
  constexpr std::string_view text() const noexcept { return text_; }
  // The version of the two format-version kinds; 0 for the others.
  constexpr std::uint16_t version() const noexcept { return version_; }

  // The display text, e.g. "format version too old: 1".
  std::string describe() const;

  friend constexpr bool operator==(const CryptoError& a, const CryptoError& b) noexcept {
    return a.kind_ == b.kind_ && a.text_ == b.text_ && a.version_ == b.version_;
  }

 private:
  Kind kind_;
  std::string_view text_{};
  std::uint16_t version_ = 0;
};

}  // namespace crypto_core
