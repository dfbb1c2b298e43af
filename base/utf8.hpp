// Well-formed UTF-8 (no overlong forms, no surrogates, nothing above
// U+10FFFF), and text made from bytes that may not be.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace base {

// The length of the well-formed sequence at the start of `bytes`; 0 when it
// is empty or starts with a byte that begins no well-formed sequence.
std::size_t utf8_sequence_length(std::string_view bytes) noexcept;

bool is_valid_utf8(std::string_view bytes) noexcept;

// The scalar the well-formed sequence at the start of `bytes` encodes, and
// that sequence's length; a length of 0 when utf8_sequence_length is 0.
struct Utf8Scalar {
  char32_t value = 0;
  std::size_t length = 0;
};
Utf8Scalar leading_utf8_scalar(std::string_view bytes) noexcept;

// The code points of the text; a byte that begins no well-formed sequence
// counts as one.
std::size_t utf8_char_count(std::string_view text) noexcept;

// The length in UTF-16 code units, as lengths shown to the user and length
// rules count: a scalar above U+FFFF is two units, a byte that begins no
// well-formed sequence one.
std::size_t utf16_length(std::string_view text) noexcept;

// Whether `a` sorts before `b` in UTF-16 code-unit order (as QString and
// Java strings compare), for well-formed UTF-8 and without converting it:
// byte order, but for scalars above U+FFFF, which there come before
// U+E000-U+FFFF.
bool utf16_order_less(std::string_view a, std::string_view b) noexcept;

// The first sixteen bytes of `text` as numbers whose order is that order:
// when two texts' heads differ, the smaller head is the text that sorts
// first; when they are equal, utf16_order_less decides. A sort that keeps
// each text's head beside it settles most comparisons without reading the
// texts.
struct Utf16OrderHead {
  std::uint64_t first = 0;
  std::uint64_t second = 0;
  friend auto operator<=>(const Utf16OrderHead&, const Utf16OrderHead&) = default;
};
Utf16OrderHead utf16_order_head(std::string_view text) noexcept;

// `bytes` with every byte that begins no well-formed sequence replaced by
// U+FFFD, one replacement a byte (file names and file text shown to the user).
std::string lossy_utf8(std::string_view bytes);

// The text with ASCII capitals lowered; every other byte kept (host names,
// header names, codes compared without case).
std::string ascii_lower(std::string_view text);

// The Unicode White_Space property (Unicode 15: 25 code points).
bool is_white_space(char32_t c) noexcept;

// The text without White_Space at either end. Trimming stops at bytes that
// are not well-formed UTF-8, which stay part of the text.
std::string_view trim_white_space(std::string_view text) noexcept;

// The byte length of the scalar starting `bytes` when `matches` holds for
// it, else 0 (also for bytes that are not well-formed UTF-8).
std::size_t scalar_length_if(std::string_view bytes, bool (*matches)(char32_t) noexcept) noexcept;
// The text without scalars that `matches` at either end; bytes that are not
// well-formed UTF-8 stay part of the text.
std::string_view trim_scalars_if(std::string_view text, bool (*matches)(char32_t) noexcept) noexcept;

}  // namespace base
