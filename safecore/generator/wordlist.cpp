/*
 * Splits a word-list text into trimmed lines without copying them. The returned views point into
 * the given text, which must outlive them.
 */
#include "safecore/generator/wordlist.hpp"

namespace safecore::generator {

namespace {
// Includes the carriage return, so lines ending in CRLF give clean words.
constexpr std::string_view line_white_space = " \t\r\v\f";

std::string_view trim_line(std::string_view line) {
  const auto first = line.find_first_not_of(line_white_space);
  if (first == std::string_view::npos) return {};
  const auto last = line.find_last_not_of(line_white_space);
  return line.substr(first, last - first + 1);
}
}  // namespace

std::vector<std::string_view> split_word_lines(std::string_view text) {
  std::vector<std::string_view> words;
  while (!text.empty()) {
    const auto end = text.find('\n');
    // On a last line without a newline, end is npos and substr takes the whole rest.
    const std::string_view word = trim_line(text.substr(0, end));
    if (!word.empty()) words.push_back(word);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return words;
}

std::span<const std::string_view> eff_long_words() {
  // Initialised once; concurrent first callers wait for it.
  static const std::vector<std::string_view> words = split_word_lines(eff_long_wordlist_text);
  // The vector is never changed after its construction and lives until the program ends, so the
  // span stays valid.
  return words;
}

}  // namespace safecore::generator
