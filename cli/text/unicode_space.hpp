// Unicode white space at the ends of a text (the ASCII set, NEL, NBSP and
// the general punctuation and ideographic spaces).
#pragma once

#include <string_view>

namespace cli {

std::string_view trim_unicode_space(std::string_view text);

}  // namespace cli
