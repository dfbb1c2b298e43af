// The EFF long word list for dice passphrases, built into the library.
#pragma once

#include <span>
#include <string_view>
#include <vector>

namespace safecore::generator {

// The list as carried in the library: one word per line. Defined in a source
// file generated at build time from the system's copy of the list.
extern const std::string_view eff_long_wordlist_text;

// The lines of a word-list text, each trimmed of white space, empty ones dropped.
std::vector<std::string_view> split_word_lines(std::string_view text);

// The words of the built-in list, split on first use and then shared read-only.
std::span<const std::string_view> eff_long_words();

}  // namespace safecore::generator
