#include "safecore/text/unicode_trim.hpp"

#include "base/utf8.hpp"

namespace safecore::text {

bool is_unicode_white_space(char32_t c) noexcept { return base::is_white_space(c); }

std::string_view trim_unicode_white_space(std::string_view input) noexcept { return base::trim_white_space(input); }

}  // namespace safecore::text
