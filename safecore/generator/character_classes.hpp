// The fixed character classes of the password generator and the filter that
// removes characters people confuse when they read or type a password.
#pragma once

#include <string>
#include <string_view>

namespace safecore::generator {

inline constexpr std::string_view lowercase_class = "abcdefghijklmnopqrstuvwxyz";
inline constexpr std::string_view uppercase_class = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
inline constexpr std::string_view digit_class = "0123456789";
inline constexpr std::string_view symbol_class = "!@#$%^&*-_=+.,:?";

// Characters that look alike in common fonts, or vanish when printed.
inline constexpr std::string_view ambiguous_characters = "0Oo1lIi|'`\" \t";

// A copy of the class text; with exclude_ambiguous set, without the ambiguous
// characters, order kept.
std::string filter_ambiguous(std::string_view class_text, bool exclude_ambiguous);

}  // namespace safecore::generator
