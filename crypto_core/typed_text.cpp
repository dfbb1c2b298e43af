/*
 * Cleans typed codes by decoding them one code point at a time, so that a multi-byte space is
 * dropped whole, and copying the rest into a SecretString.
 */
#include "crypto_core/typed_text.hpp"

#include <unicode/utf8.h>

#include <cstdint>

#include "base/utf8.hpp"

namespace crypto_core::typed_text {

namespace {

// The code point at `pos` and its length in bytes; ill-formed bytes come back
// as a negative code point of length 1.
struct CodePoint {
  UChar32 value;
  std::size_t length;
};

CodePoint code_point_at(std::string_view text, std::size_t pos) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  // A code point takes at most 4 bytes, so a window of 8 cuts none short and keeps the count
  // within int32_t.
  const auto remaining = static_cast<int32_t>(std::min<std::size_t>(text.size() - pos, 8));
  int32_t i = 0;
  UChar32 c = 0;
  U8_NEXT(bytes + pos, i, remaining, c);
  return {c, static_cast<std::size_t>(i)};
}

bool is_white_space(UChar32 c) { return c >= 0 && base::is_white_space(char32_t(c)); }

}  // namespace

std::string_view trim_white_space(std::string_view text) { return base::trim_white_space(text); }

base::SecretString compact_code(std::string_view text) {
  base::SecretString out;
  // Nothing is added to the text, so this room is enough for the whole result.
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const CodePoint cp = code_point_at(text, pos);
    if (!is_white_space(cp.value) && cp.value != '-') {
      for (std::size_t k = 0; k < cp.length; ++k) {
        char c = text[pos + k];
        // Bytes of multi-byte characters lie outside a-z and pass unchanged.
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        out.push_back(c);
      }
    }
    pos += cp.length;
  }
  return out;
}

}  // namespace crypto_core::typed_text
