// Well-formed UTF-8 (no overlong forms, no surrogates, nothing above
// U+10FFFF), and text made from bytes that may not be.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace base {

// The length of the well-formed sequence at the start of `bytes`; 0 when it
// is empty or starts with a byte that begins no well-formed sequence.
std::size_t utf8_sequence_length(std::string_view bytes) noexcept;

bool is_valid_utf8(std::string_view bytes) noexcept;

// `bytes` with every byte that begins no well-formed sequence replaced by
// U+FFFD, one replacement a byte (file names and file text shown to the user).
std::string lossy_utf8(std::string_view bytes);

}  // namespace base
