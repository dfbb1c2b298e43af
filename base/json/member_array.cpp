/*
 * Walks the text once with a single depth counter for all brackets and notes where the wanted
 * array and its elements lie. Strings are jumped over whole, so brackets and commas inside them do
 * not count. The top-level object is depth 1 and the wanted array depth 2, which is where commas
 * part its elements. For {"k":[1, 2]} and the key k it gives open 5, close 10 and the elements (6,
 * 1) and (9, 1).
 */
#include "base/json/member_array.hpp"

#include <array>
#include <cstring>

namespace base::json {

namespace {

constexpr bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The characters the scan stops at; everything else (digits, letters of
// literals, spaces) passes without a look.
constexpr std::array<bool, 256> stops = [] {
  std::array<bool, 256> table{};
  for (unsigned char c : std::string_view("\"{}[],:")) table[c] = true;
  return table;
}();

// The offset just behind the string that opens at `at`, or npos when it never ends.
std::size_t end_of_string(std::string_view text, std::size_t at) {
  for (std::size_t i = at + 1; i < text.size();) {
    const void* found = std::memchr(text.data() + i, '"', text.size() - i);
    if (found == nullptr) return std::string_view::npos;
    const std::size_t quote = static_cast<const char*>(found) - text.data();
    // An odd run of backslashes before the quote escapes it; an even run is made of escaped
    // backslashes, so the quote closes the string.
    std::size_t backslashes = 0;
    while (quote - backslashes > at + 1 && text[quote - backslashes - 1] == '\\') ++backslashes;
    if (backslashes % 2 == 0) return quote + 1;
    i = quote + 1;
  }
  return std::string_view::npos;
}

std::pair<std::size_t, std::size_t> trimmed(std::string_view text, std::size_t from, std::size_t to) {
  while (from < to && is_space(text[from])) ++from;
  while (to > from && is_space(text[to - 1])) --to;
  return {from, to - from};
}

}  // namespace

std::optional<MemberArray> find_member_array(std::string_view text, std::string_view key, std::size_t most_depth) {
  MemberArray found;
  bool found_open = false;
  bool found_close = false;
  std::size_t depth = 0;
  std::size_t element_from = 0;
  bool expecting_key = false;  // in the top-level object, where a key may stand
  bool key_matched = false;    // the last top-level key was `key`, its value not yet begun
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!stops[static_cast<unsigned char>(c)]) {
      // A scalar has begun, so a later bracket must not be taken for the start of the key's value.
      if (depth == 1 && !is_space(c)) key_matched = false;
      continue;
    }
    if (c == '"') {
      const std::size_t end = end_of_string(text, i);
      if (end == std::string_view::npos) return std::nullopt;
      if (depth == 1 && expecting_key) {
        // Compared raw, without the quotes; a key spelt with escapes does not match.
        key_matched = text.substr(i + 1, end - i - 2) == key;
        expecting_key = false;
      } else if (depth == 1) {
        key_matched = false;  // a value, not a key
      }
      i = end - 1;
      continue;
    }
    switch (c) {
      case '{':
      case '[':
        if (++depth > most_depth) return std::nullopt;
        if (depth == 1) expecting_key = c == '{';
        if (depth == 2 && key_matched) {
          // An object under the key, or a second container under it once the array was found,
          // makes the answer none.
          if (c != '[' || found_open) return std::nullopt;
          found_open = true;
          found.open = i;
          element_from = i + 1;
        }
        key_matched = false;
        break;
      case '}':
      case ']':
        if (depth == 0) return std::nullopt;
        if (depth == 2 && found_open && !found_close) {
          if (c != ']') return std::nullopt;
          found_close = true;
          found.close = i;
          auto last = trimmed(text, element_from, i);
          // An empty rest is right only for [], where no element has been stored yet.
          if (last.second > 0)
            found.elements.push_back(last);
          else if (!found.elements.empty())
            return std::nullopt;  // a comma before the bracket
        }
        --depth;
        break;
      case ',':
        if (depth == 1) expecting_key = true;
        // Commas deeper than 2 belong to an element: [[1,2],3] has two elements.
        if (depth == 2 && found_open && !found_close) {
          auto element = trimmed(text, element_from, i);
          if (element.second == 0) return std::nullopt;
          found.elements.push_back(element);
          element_from = i + 1;
        }
        break;
      default:  // ':'
        break;
    }
  }
  if (!found_close || depth != 0) return std::nullopt;
  return found;
}

}  // namespace base::json
