#include "crypto_core/typed_text.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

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
  const auto remaining = static_cast<int32_t>(std::min<std::size_t>(text.size() - pos, 8));
  int32_t i = 0;
  UChar32 c = 0;
  U8_NEXT(bytes + pos, i, remaining, c);
  return {c, static_cast<std::size_t>(i)};
}

bool is_white_space(UChar32 c) { return c >= 0 && u_isUWhiteSpace(c); }

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const CodePoint cp = code_point_at(text, begin);
    if (!is_white_space(cp.value)) break;
    begin += cp.length;
  }
  // Scan forward so multi-byte characters are decoded from their start.
  std::size_t end = begin;
  for (std::size_t pos = begin; pos < text.size();) {
    const CodePoint cp = code_point_at(text, pos);
    pos += cp.length;
    if (!is_white_space(cp.value)) end = pos;
  }
  return text.substr(begin, end - begin);
}

base::SecretString compact_code(std::string_view text) {
  base::SecretString out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const CodePoint cp = code_point_at(text, pos);
    if (!is_white_space(cp.value) && cp.value != '-') {
      for (std::size_t k = 0; k < cp.length; ++k) {
        char c = text[pos + k];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        out.push_back(c);
      }
    }
    pos += cp.length;
  }
  return out;
}

}  // namespace crypto_core::typed_text
