// Byte-to-text encodings: Base64 in three fixed forms, hexadecimal and Crockford Base32.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "base/secret.hpp"

namespace base {

enum class Base64Form {
  standard_padded,    // RFC 4648 section 4 with "=" padding
  standard_unpadded,  // RFC 4648 section 4 without padding
  url_unpadded,       // RFC 4648 section 5 ("-", "_") without padding
};

enum class DecodeError {
  invalid_character,
  invalid_length,
  invalid_padding,
  non_zero_trailing_bits,
};

// A fixed English text naming what was wrong; never quotes the input.
std::string_view describe(DecodeError error) noexcept;

namespace detail {
inline constexpr std::array<std::int8_t, 256> hex_digit_values = [] {
  std::array<std::int8_t, 256> table{};
  table.fill(-1);
  for (int c = 0; c < 10; ++c) table[static_cast<std::size_t>('0' + c)] = static_cast<std::int8_t>(c);
  for (int c = 0; c < 6; ++c) {
    table[static_cast<std::size_t>('a' + c)] = static_cast<std::int8_t>(10 + c);
    table[static_cast<std::size_t>('A' + c)] = static_cast<std::int8_t>(10 + c);
  }
  return table;
}();
}  // namespace detail

// The value of a hexadecimal digit of either case, or -1; by table, since
// ids and escapes are read by the thousand.
constexpr int hex_digit_value(char c) noexcept { return detail::hex_digit_values[static_cast<unsigned char>(c)]; }

// Encoders append to any string-like output (std::string or SecretString).
template <class Out>
void append_base64(Out& out, std::span<const std::uint8_t> bytes, Base64Form form);
template <class Out>
void append_hex(Out& out, std::span<const std::uint8_t> bytes);
template <class Out>
void append_crockford32(Out& out, std::span<const std::uint8_t> bytes);

std::string base64_encode(std::span<const std::uint8_t> bytes, Base64Form form);
std::string hex_encode(std::span<const std::uint8_t> bytes);
std::string crockford32_encode(std::span<const std::uint8_t> bytes);

// Strict decoders: any character outside the form's alphabet, wrong padding,
// an impossible length or non-zero unused bits in the last symbol is refused.
// Decoded bytes may be key material, so they come back in wiping storage.
std::expected<SecretBytes, DecodeError> base64_decode(std::string_view text, Base64Form form);
// Accepts either case of the hexadecimal digits; writes lower case.
std::expected<SecretBytes, DecodeError> hex_decode(std::string_view text);
// Accepts the 32 symbols in either case; I, L, O and U are refused (no substitution).
std::expected<SecretBytes, DecodeError> crockford32_decode(std::string_view text);

inline constexpr std::string_view crockford32_alphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

// Value 0-31 of a Crockford symbol (either case), or -1.
int crockford32_value(char c) noexcept;

// URL percent-escapes (%XX, either case) undone into bytes; a malformed
// escape stays as written. "+" is not a space here.
std::string percent_decode(std::string_view text);

// ---- template definitions ----

namespace detail {
inline constexpr std::string_view base64_standard_alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
inline constexpr std::string_view base64_url_alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
}  // namespace detail

template <class Out>
void append_base64(Out& out, std::span<const std::uint8_t> bytes, Base64Form form) {
  const std::string_view alphabet =
      form == Base64Form::url_unpadded ? detail::base64_url_alphabet : detail::base64_standard_alphabet;
  const bool pad = form == Base64Form::standard_padded;
  out.reserve(out.size() + (bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out.push_back(alphabet[(v >> 18) & 63]);
    out.push_back(alphabet[(v >> 12) & 63]);
    out.push_back(alphabet[(v >> 6) & 63]);
    out.push_back(alphabet[v & 63]);
  }
  const std::size_t rest = bytes.size() - i;
  if (rest == 1) {
    const std::uint32_t v = std::uint32_t{bytes[i]} << 16;
    out.push_back(alphabet[(v >> 18) & 63]);
    out.push_back(alphabet[(v >> 12) & 63]);
    if (pad) out.append("==");
  } else if (rest == 2) {
    const std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8);
    out.push_back(alphabet[(v >> 18) & 63]);
    out.push_back(alphabet[(v >> 12) & 63]);
    out.push_back(alphabet[(v >> 6) & 63]);
    if (pad) out.push_back('=');
  }
}

template <class Out>
void append_hex(Out& out, std::span<const std::uint8_t> bytes) {
  constexpr std::string_view digits = "0123456789abcdef";
  out.reserve(out.size() + bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
}

template <class Out>
void append_crockford32(Out& out, std::span<const std::uint8_t> bytes) {
  out.reserve(out.size() + (bytes.size() * 8 + 4) / 5);
  std::uint32_t buffer = 0;
  int bits = 0;
  for (std::uint8_t b : bytes) {
    buffer = (buffer << 8) | b;
    bits += 8;
    while (bits >= 5) {
      bits -= 5;
      out.push_back(crockford32_alphabet[(buffer >> bits) & 31]);
    }
    buffer &= (1u << bits) - 1;
  }
  if (bits > 0) out.push_back(crockford32_alphabet[(buffer << (5 - bits)) & 31]);
}

}  // namespace base
