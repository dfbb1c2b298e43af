/*
 * Skips leading white space, ASCII or encoded, and turns the first other character into its group
 * letter.
 */
#include "base/title_order.hpp"

namespace base::detail {

char title_letter_beyond_ascii(std::string_view title) noexcept {
  std::size_t at = 0;
  while (at < title.size()) {
    if (static_cast<unsigned char>(title[at]) < 0x80) {
      if (is_ascii_space(title[at])) {
        ++at;
        continue;
      }
      // Reached after wider spaces: U+3000 followed by "b" gives 'B'.
      return ascii_title_letter(title[at]);
    }
    const Utf8Scalar scalar = leading_utf8_scalar(title.substr(at));
    if (scalar.length == 0) return '#';
    if (!is_white_space(scalar.value)) return ideograph_title_letter(scalar.value);
    at += scalar.length;
  }
  return '#';
}

}  // namespace base::detail
