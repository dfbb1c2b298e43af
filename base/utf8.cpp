#include "base/utf8.hpp"

#include <algorithm>
#include <cstdint>

namespace base {

std::size_t utf8_sequence_length(std::string_view bytes) noexcept {
  if (bytes.empty()) return 0;
  const auto lead = static_cast<std::uint8_t>(bytes[0]);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  // The second byte's range is narrower after the leads that could start an
  // overlong form, a surrogate or a code point above U+10FFFF.
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (bytes.size() < length) return 0;
  const auto second = static_cast<std::uint8_t>(bytes[1]);
  if (second < low || second > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    const auto next = static_cast<std::uint8_t>(bytes[k]);
    if (next < 0x80 || next > 0xBF) return 0;
  }
  return length;
}

std::size_t utf8_char_count(std::string_view text) noexcept {
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size(); ++count) {
    const std::size_t length = utf8_sequence_length(text.substr(at));
    at += length == 0 ? 1 : length;
  }
  return count;
}

std::size_t utf16_length(std::string_view text) noexcept {
  std::size_t units = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = utf8_sequence_length(text.substr(at));
    units += length == 4 ? 2 : 1;
    at += length == 0 ? 1 : length;
  }
  return units;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

namespace {

// Behind an equal start two texts are at the same place of a scalar: both
// at a lead byte, or both within one lead byte's sequence. The lead bytes of
// U+E000-U+FFFF (0xEE, 0xEF) move past those of U+10000 and up (0xF0-0xF4),
// whose surrogates come first in UTF-16. 0xFE and 0xFF are in no
// well-formed text, so no two bytes share a rank.
constexpr unsigned utf16_rank(char byte) noexcept {
  const auto value = static_cast<unsigned char>(byte);
  return value == 0xEE || value == 0xEF ? value + 0x10u : value;
}

}  // namespace

bool utf16_order_less(std::string_view a, std::string_view b) noexcept {
  const auto [at_a, at_b] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  if (at_b == b.end()) return false;
  if (at_a == a.end()) return true;
  return utf16_rank(*at_a) < utf16_rank(*at_b);
}

// Ranked bytes, the first most significant, zeros past the end: a text that
// ends before the other's first different byte has the smaller head, as a
// start sorts before what it starts. A zero byte in the text against the
// end ties, and the texts decide.
Utf16OrderHead utf16_order_head(std::string_view text) noexcept {
  const auto eight_from = [text](std::size_t from) {
    std::uint64_t part = 0;
    for (std::size_t at = from; at < from + 8; ++at)
      part = (part << 8) | (at < text.size() ? utf16_rank(text[at]) : 0u);
    return part;
  };
  return {eight_from(0), eight_from(8)};
}

bool is_valid_utf8(std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    if (static_cast<std::uint8_t>(bytes[0]) < 0x80) {
      bytes.remove_prefix(1);
      continue;
    }
    const std::size_t length = utf8_sequence_length(bytes);
    if (length == 0) return false;
    bytes.remove_prefix(length);
  }
  return true;
}

std::string lossy_utf8(std::string_view bytes) {
  constexpr std::string_view replacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  // Each run of well-formed text is copied in one piece (a listing of tens
  // of thousands of names went a character at a time).
  std::size_t run = 0;
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (static_cast<std::uint8_t>(bytes[at]) < 0x80) {
      ++at;
      continue;
    }
    const std::size_t length = utf8_sequence_length(bytes.substr(at));
    if (length != 0) {
      at += length;
      continue;
    }
    out.append(bytes.substr(run, at - run));
    out.append(replacement);
    run = ++at;
  }
  out.append(bytes.substr(run));
  return out;
}

bool is_white_space(char32_t c) noexcept {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

namespace {

// The scalar of a well-formed sequence of `length` bytes.
char32_t decode_sequence(std::string_view sequence) noexcept {
  const auto byte = [&](std::size_t i) { return char32_t{static_cast<std::uint8_t>(sequence[i])}; };
  switch (sequence.size()) {
    case 1: return byte(0);
    case 2: return (byte(0) & 0x1F) << 6 | (byte(1) & 0x3F);
    case 3: return (byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
    default: return (byte(0) & 0x07) << 18 | (byte(1) & 0x3F) << 12 | (byte(2) & 0x3F) << 6 | (byte(3) & 0x3F);
  }
}

}  // namespace

Utf8Scalar leading_utf8_scalar(std::string_view bytes) noexcept {
  const std::size_t length = utf8_sequence_length(bytes);
  if (length == 0) return {};
  return {decode_sequence(bytes.substr(0, length)), length};
}

std::size_t scalar_length_if(std::string_view bytes, bool (*matches)(char32_t) noexcept) noexcept {
  const Utf8Scalar scalar = leading_utf8_scalar(bytes);
  return scalar.length != 0 && matches(scalar.value) ? scalar.length : 0;
}

std::string_view trim_scalars_if(std::string_view text, bool (*matches)(char32_t) noexcept) noexcept {
  std::size_t begin = 0;
  for (std::size_t length; begin < text.size() && (length = scalar_length_if(text.substr(begin), matches)) != 0;)
    begin += length;
  // Forward again, remembering where the last other scalar (or stray byte)
  // ends: UTF-8 cannot be walked backwards safely without validating it.
  std::size_t end = begin;
  for (std::size_t at = begin; at < text.size();) {
    const std::size_t matched = scalar_length_if(text.substr(at), matches);
    if (matched != 0) {
      at += matched;
      continue;
    }
    const std::size_t length = utf8_sequence_length(text.substr(at));
    at += length == 0 ? 1 : length;
    end = at;
  }
  return text.substr(begin, end - begin);
}

std::string_view trim_white_space(std::string_view text) noexcept { return trim_scalars_if(text, is_white_space); }

}  // namespace base
