// URL percent-escapes undone, into any output that takes characters one at
// a time (std::string, SecretString, SecretBytes): one reading for links,
// OAuth redirects and pasted text alike.
#pragma once

#include <cstddef>
#include <string_view>

#include "base/encoding.hpp"

namespace base {

// Whether "+" stands for a space, as in a form's or a query's values.
enum class PlusSign { kept, space };

// Appends `text` with its %XX escapes (either case) undone; a malformed
// escape stays as written.
template <class Out>
void append_percent_decoded(Out& out, std::string_view text, PlusSign plus = PlusSign::kept) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int high = text[i] == '%' && i + 2 < text.size() ? hex_digit_value(text[i + 1]) : -1;
    const int low = high >= 0 ? hex_digit_value(text[i + 2]) : -1;
    if (low >= 0) {
      out.push_back(static_cast<char>(high * 16 + low));
      i += 2;
    } else {
      out.push_back(text[i] == '+' && plus == PlusSign::space ? ' ' : text[i]);
    }
  }
}

}  // namespace base
