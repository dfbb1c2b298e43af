/*
 * Tests and trims white space one UTF-8 character at a time, with is_ui_space as the shared test.
 */
#include "app_core/text/ui_space.hpp"

#include "base/utf8.hpp"

namespace app_core::text {

bool is_ui_space(char32_t c) noexcept {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

bool contains_ui_space(std::string_view text) noexcept {
  for (std::size_t at = 0; at < text.size();) {
    if (base::scalar_length_if(text.substr(at), is_ui_space) != 0) return true;
    // A length of 0 means no well-formed sequence starts here; moving one byte on keeps the loop
    // from standing still.
    const std::size_t length = base::utf8_sequence_length(text.substr(at));
    at += length == 0 ? 1 : length;
  }
  return false;
}

std::string_view trim_ui_space(std::string_view text) noexcept { return base::trim_scalars_if(text, is_ui_space); }

}  // namespace app_core::text
