// Trimming of Unicode white space (the White_Space property) from UTF-8 text.
#pragma once

#include <string_view>

namespace safecore::text {

bool is_unicode_white_space(char32_t c) noexcept;

// The text without white space at either end. Trimming stops at a byte
// sequence that is not valid UTF-8, which stays part of the text.
std::string_view trim_unicode_white_space(std::string_view input) noexcept;

}  // namespace safecore::text
