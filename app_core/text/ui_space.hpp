// White space as the UI's parsers and the \s of the regex layer mean it:
// the ECMAScript set (Unicode space separators, tab, vertical tab, form
// feed, the four line terminators and U+FEFF; not U+0085).
#pragma once

#include <string_view>

namespace app_core::text {

bool is_ui_space(char32_t c) noexcept;
// Whether any character of the UTF-8 text is such white space.
bool contains_ui_space(std::string_view text) noexcept;
// The text without such white space at either end; bytes that are not
// well-formed UTF-8 stay part of the text.
std::string_view trim_ui_space(std::string_view text) noexcept;

}  // namespace app_core::text
