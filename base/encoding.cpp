#include "base/encoding.hpp"

#include <array>

#include "base/percent_decoding.hpp"

namespace base {

std::string_view describe(DecodeError error) noexcept {
  switch (error) {
    case DecodeError::invalid_character: return "invalid character";
    case DecodeError::invalid_length: return "invalid length";
    case DecodeError::invalid_padding: return "invalid padding";
    case DecodeError::non_zero_trailing_bits: return "non-zero trailing bits";
  }
  return "invalid encoding";
}

std::string base64_encode(std::span<const std::uint8_t> bytes, Base64Form form) {
  std::string out;
  append_base64(out, bytes, form);
  return out;
}

std::string hex_encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  append_hex(out, bytes);
  return out;
}

std::string crockford32_encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  append_crockford32(out, bytes);
  return out;
}

namespace {

int base64_value(char c, Base64Form form) noexcept {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (form == Base64Form::url_unpadded) {
    if (c == '-') return 62;
    if (c == '_') return 63;
  } else {
    if (c == '+') return 62;
    if (c == '/') return 63;
  }
  return -1;
}

// Splits off the "=" padding of the padded form and checks it is exactly what
// the data length calls for.
std::expected<std::string_view, DecodeError> strip_padding(std::string_view text) {
  if (text.size() % 4 != 0) return std::unexpected(DecodeError::invalid_length);
  std::size_t pad = 0;
  while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
  std::string_view data = text.substr(0, text.size() - pad);
  if (data.find('=') != std::string_view::npos) return std::unexpected(DecodeError::invalid_padding);
  return data;
}

}  // namespace

std::expected<SecretBytes, DecodeError> base64_decode(std::string_view text, Base64Form form) {
  std::string_view data = text;
  if (form == Base64Form::standard_padded) {
    auto stripped = strip_padding(text);
    if (!stripped) return std::unexpected(stripped.error());
    data = *stripped;
  }
  if (data.size() % 4 == 1) {
    return std::unexpected(data.find('=') != std::string_view::npos ? DecodeError::invalid_padding
                                                                    : DecodeError::invalid_length);
  }
  SecretBytes out;
  out.reserve(data.size() / 4 * 3 + 2);
  std::uint32_t buffer = 0;
  int bits = 0;
  for (char c : data) {
    const int v = base64_value(c, form);
    if (v < 0) return std::unexpected(c == '=' ? DecodeError::invalid_padding : DecodeError::invalid_character);
    buffer = (buffer << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>(buffer >> bits));
      buffer &= (1u << bits) - 1;
    }
  }
  if (buffer != 0) return std::unexpected(DecodeError::non_zero_trailing_bits);
  return out;
}

std::expected<SecretBytes, DecodeError> hex_decode(std::string_view text) {
  if (text.size() % 2 != 0) return std::unexpected(DecodeError::invalid_length);
  SecretBytes out;
  out.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int hi = hex_digit_value(text[i]);
    const int lo = hex_digit_value(text[i + 1]);
    if (hi < 0 || lo < 0) return std::unexpected(DecodeError::invalid_character);
    out.push_back(static_cast<std::uint8_t>((hi << 4) | lo));
  }
  return out;
}

int crockford32_value(char c) noexcept {
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  const auto pos = crockford32_alphabet.find(c);
  return pos == std::string_view::npos ? -1 : static_cast<int>(pos);
}

std::expected<SecretBytes, DecodeError> crockford32_decode(std::string_view text) {
  // Lengths whose last symbol would carry no whole byte cannot come from an encoder.
  const std::size_t rem = text.size() % 8;
  if (rem == 1 || rem == 3 || rem == 6) return std::unexpected(DecodeError::invalid_length);
  SecretBytes out;
  out.reserve(text.size() * 5 / 8);
  std::uint32_t buffer = 0;
  int bits = 0;
  for (char c : text) {
    const int v = crockford32_value(c);
    if (v < 0) return std::unexpected(DecodeError::invalid_character);
    buffer = (buffer << 5) | static_cast<std::uint32_t>(v);
    bits += 5;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>(buffer >> bits));
      buffer &= (1u << bits) - 1;
    }
  }
  if (buffer != 0) return std::unexpected(DecodeError::non_zero_trailing_bits);
  return out;
}

std::string percent_decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  append_percent_decoded(bytes, text);
  return bytes;
}

}  // namespace base
