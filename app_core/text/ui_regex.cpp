/*
 * Runs UTF-8 text through ICU's regex engine, which works in UTF-16. UiRegex::compile rewrites a
 * pattern with translate_ui_pattern and keeps the result behind a shared pointer to const, so
 * copies of a UiRegex share one compiled pattern. The searching methods convert their text, run a
 * matcher of their own over it and, where they return text or positions, turn ICU's unit indexes
 * back into UTF-8. find_all and first_spans do that through Utf16ToUtf8, and split cuts the text
 * at find_all's spans.
 */
#include "app_core/text/ui_regex.hpp"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <cctype>

namespace app_core::text {

struct UiRegex::Compiled {
  std::unique_ptr<icu::RegexPattern> pattern;
  // The caller owns the returned matcher. ICU's matcher refers to `input` without copying it, so
  // the string must outlive the matcher; the callers below keep it in a named local.
  icu::RegexMatcher* matcher(const icu::UnicodeString& input, UErrorCode& status) const {
    return pattern->matcher(input, status);
  }
};

namespace {

// A backstop against a pattern that backtracks badly on hostile input,
// in ICU's units of roughly a millisecond.
constexpr int32_t ui_regex_time_limit = 2000;

// Bare set members without brackets, so that the same text can go into a class the pattern has
// open or be wrapped in [...] or [^...]. is_ui_space lists the same characters, and the two must
// change together.
constexpr std::string_view ui_regex_space_set =
    "\\x{9}-\\x{D}\\x{20}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}";
constexpr std::string_view ui_regex_word_set = "A-Za-z0-9_";
constexpr std::string_view ui_regex_any = "[^\\x{A}\\x{D}\\x{2028}\\x{2029}]";

// Two zero-width cases: a word character behind and none ahead, or the reverse. In "ab," that
// holds at 0 and 2 but not at 1 or 3. The negated form is a lookahead around the whole, so it
// consumes nothing either.
std::string ui_regex_boundary(bool negated) {
  const std::string w(ui_regex_word_set);
  const std::string at = "(?:(?<=[" + w + "])(?![" + w + "])|(?<![" + w + "])(?=[" + w + "]))";
  return negated ? "(?!" + at + ")" : at;
}

std::string ui_regex_utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace

std::string translate_ui_pattern(std::string_view pattern, bool dot_all) {
  std::string out;
  out.reserve(pattern.size() * 2);
  bool in_class = false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char ch = pattern[i];
    // An escape is consumed as a pair, so \[ outside a class does not open one. A lone backslash
    // at the very end is copied for ICU to judge.
    if (ch == '\\' && i + 1 < pattern.size()) {
      const char next = pattern[++i];
      // A class is already open here, so \d, \w and \s add bare members: [\d_] becomes [0-9_].
      if (in_class) {
        switch (next) {
          case 'd': out += "0-9"; break;
          case 'w': out += ui_regex_word_set; break;
          case 's': out += ui_regex_space_set; break;
          default: out += '\\'; out += next;
        }
        continue;
      }
      switch (next) {
        case 'd': out += "[0-9]"; break;
        case 'D': out += "[^0-9]"; break;
        case 'w':
          out += "[";
          out += ui_regex_word_set;
          out += "]";
          break;
        case 'W':
          out += "[^";
          out += ui_regex_word_set;
          out += "]";
          break;
        case 's':
          out += "[";
          out += ui_regex_space_set;
          out += "]";
          break;
        case 'S':
          out += "[^";
          out += ui_regex_space_set;
          out += "]";
          break;
        case 'b': out += ui_regex_boundary(false); break;
        case 'B': out += ui_regex_boundary(true); break;
        default: out += '\\'; out += next;
      }
      continue;
    }
    if (in_class) {
      if (ch == ']' && !(out.ends_with("[") || out.ends_with("[^"))) {
        in_class = false;
        out += ch;
      } else if (ch == '[' || ch == '&') {
        // Literal here, but a nested set or an intersection to ICU.
        out += '\\';
        out += ch;
      } else {
        out += ch;
      }
      continue;
    }
    if (ch == '[') {
      in_class = true;
      out += ch;
      if (i + 1 < pattern.size() && pattern[i + 1] == '^') out += pattern[++i];
      continue;
    }
    if (ch == '.') {
      // The plain dot relies on UREGEX_DOTALL, so translation and compilation must be given the
      // same `dot_all`, as compile() does.
      if (dot_all)
        out += '.';
      else
        out += ui_regex_any;
      continue;
    }
    // Multi-byte UTF-8 passes through byte by byte: its bytes are all 0x80 or above and never
    // equal a syntax character.
    out += ch;
  }
  return out;
}

std::string ascii_caseless_pattern(std::string_view pattern) {
  const auto is_letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  // ASCII cases differ in one bit: 'a' is 0x61 and 'A' is 0x41. Valid for letters alone, hence
  // is_letter first.
  const auto flip = [](char c) { return static_cast<char>(c ^ 0x20); };
  std::string out;
  out.reserve(pattern.size() * 2);
  bool in_class = false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char ch = pattern[i];
    if (ch == '\\' && i + 1 < pattern.size()) {
      // The letter of an escape is copied untouched, since its case carries meaning: \d and \D are
      // opposites.
      out += ch;
      const char kind = pattern[++i];
      out += kind;
      // The hex digits of \xHH and the braces of \x{..} or \p{..} are no letters to fold.
      if (i + 1 < pattern.size() && pattern[i + 1] == '{' &&
          std::string_view("xupPN").find(kind) != std::string_view::npos) {
        const auto close = pattern.find('}', i + 1);
        const auto stop = close == std::string_view::npos ? pattern.size() : close + 1;
        out += pattern.substr(i + 1, stop - i - 1);
        // The loop's own increment then lands just past the closing brace; without one, the rest
        // of the pattern has been copied and the loop ends.
        i = stop - 1;
      } else if (kind == 'x' || kind == 'u') {
        const std::size_t digits = kind == 'x' ? 2 : 4;
        for (std::size_t d = 0;
             d < digits && i + 1 < pattern.size() && std::isxdigit(static_cast<unsigned char>(pattern[i + 1])); ++d)
          out += pattern[++i];
      }
      continue;
    }
    if (in_class) {
      // A ] that stands first in the class was already copied when the class was opened, so it
      // does not end it here.
      if (ch == ']') in_class = false;
      out += ch;
      if (!is_letter(ch)) continue;
      // A letter range gains the same range in the other case.
      if (i + 2 < pattern.size() && pattern[i + 1] == '-' && is_letter(pattern[i + 2]) &&
          (ch >= 'a') == (pattern[i + 2] >= 'a')) {
        // [a-f] becomes [a-fA-F]. Both ends and the hyphen are consumed together, so that no end
        // is folded a second time as a single letter.
        out += '-';
        out += pattern[i + 2];
        out += flip(ch);
        out += '-';
        out += flip(pattern[i + 2]);
        i += 2;
      } else {
        out += flip(ch);
      }
      continue;
    }
    if (ch == '[') {
      in_class = true;
      out += ch;
      if (i + 1 < pattern.size() && pattern[i + 1] == '^') out += pattern[++i];
      if (i + 1 < pattern.size() && pattern[i + 1] == ']') out += pattern[++i];
      continue;
    }
    if (is_letter(ch)) {
      // A class counts as one item, so a quantifier that follows still applies to the whole: k+
      // becomes [kK]+.
      out += '[';
      out += ch;
      out += flip(ch);
      out += ']';
      continue;
    }
    out += ch;
  }
  return out;
}

std::expected<UiRegex, std::string> UiRegex::compile(std::string_view pattern, bool ignore_case, bool dot_all) {
  const auto translated = translate_ui_pattern(pattern, dot_all);
  UErrorCode status = U_ZERO_ERROR;
  UParseError parse_error{};
  // `ignore_case` selects ICU's own folding; ascii_caseless_pattern is not applied here, so a
  // caller that wants ASCII folding has to run it on the pattern beforehand.
  std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(
      icu::UnicodeString::fromUTF8(translated),
      (ignore_case ? UREGEX_CASE_INSENSITIVE : 0) | (dot_all ? UREGEX_DOTALL : 0), parse_error, status));
  if (U_FAILURE(status) || !compiled) return std::unexpected(std::string(u_errorName(status)));
  return UiRegex(std::make_shared<const Compiled>(Compiled{std::move(compiled)}));
}

bool UiRegex::search(std::string_view text) const {
  const auto input = icu::UnicodeString::fromUTF8(text);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(pattern_->matcher(input, status));
  if (U_SUCCESS(status)) matcher->setTimeLimit(ui_regex_time_limit, status);
  // A search that fails, for instance by running into the time limit, reports false just like one
  // that finds nothing.
  return U_SUCCESS(status) && matcher->find(status) && U_SUCCESS(status);
}

// The result has one entry per group, so indexes match group numbers: (a)|(b) on "b" gives "b",
// "", "b".
std::optional<std::vector<std::string>> UiRegex::first_match(std::string_view text) const {
  const auto input = icu::UnicodeString::fromUTF8(text);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(pattern_->matcher(input, status));
  if (U_FAILURE(status) || !matcher->find(status) || U_FAILURE(status)) return std::nullopt;
  std::vector<std::string> groups;
  for (int group = 0; group <= matcher->groupCount(); ++group) {
    // ICU calls do nothing when handed a failed status, so a status per group keeps one failure
    // from emptying the groups after it.
    UErrorCode group_status = U_ZERO_ERROR;
    const auto part = matcher->group(group, group_status);
    groups.push_back(U_SUCCESS(group_status) ? ui_regex_utf8(part) : std::string());
  }
  return groups;
}

// Copies the text between matches and puts `literal` in place of each match; `last` is the first
// unit not yet copied. Replacing x* with "-" in "ab" gives "-a-b-". If no matcher can be made, the
// text comes back unchanged.
std::string UiRegex::replace_all(std::string_view text, std::string_view literal) const {
  const auto input = icu::UnicodeString::fromUTF8(text);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(pattern_->matcher(input, status));
  if (U_FAILURE(status)) return std::string(text);
  icu::UnicodeString result;
  const auto replacement = icu::UnicodeString::fromUTF8(literal);
  int32_t last = 0;
  while (matcher->find(status) && U_SUCCESS(status)) {
    const int32_t start = matcher->start(status);
    const int32_t end = matcher->end(status);
    result.append(input, last, start - last);
    result.append(replacement);
    last = end;
    if (start == end) {
      // An empty match moves one unit on, keeping that unit.
      if (end >= input.length()) break;
      result.append(input.charAt(end));
      last = end + 1;
      matcher->reset(last, status);
      if (U_FAILURE(status)) break;
    }
  }
  // Also reached when a search fails midway: the replacements made so far stay and the remainder
  // is kept as it was.
  result.append(input, last, input.length() - last);
  return ui_regex_utf8(result);
}

// lookingAt anchors the match at the start but need not reach the end of the text. An empty match
// gives 0, which is distinct from none.
std::optional<std::size_t> UiRegex::match_prefix(std::string_view text) const {
  const auto input = icu::UnicodeString::fromUTF8(text);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(pattern_->matcher(input, status));
  if (U_SUCCESS(status)) matcher->setTimeLimit(ui_regex_time_limit, status);
  if (U_FAILURE(status) || !matcher->lookingAt(status) || U_FAILURE(status)) return std::nullopt;
  const int32_t end = matcher->end(status);
  // ICU's end counts UTF-16 units, so the prefix is converted back to be measured: "éé" is 2 units
  // but 4 bytes.
  return ui_regex_utf8(input.tempSubString(0, end)).size();
}

namespace {

// UTF-16 indexes turned into UTF-8 offsets by walking from the last index
// asked, so a whole search costs about one pass over the text.
class Utf16ToUtf8 {
 public:
  explicit Utf16ToUtf8(const icu::UnicodeString& input) : input_(input) {}
  // In "é😀a", index 3 is byte 6 (2 + 4); asking for index 1 next walks back over the 4-byte
  // character to byte 2. Going back is normal, as a group starts before the end of the whole match
  // asked for just earlier.
  std::size_t offset(int32_t index) {
    while (index_ > index) {
      index_ = input_.moveIndex32(index_, -1);
      bytes_ -= utf8_length(input_.char32At(index_));
    }
    while (index_ < index && index_ < input_.length()) {
      const UChar32 c = input_.char32At(index_);
      bytes_ += utf8_length(c);
      index_ += U16_LENGTH(c);
    }
    return bytes_;
  }

 private:
  // A lone surrogate came from no valid UTF-8; ICU reads it as U+FFFD.
  static std::size_t utf8_length(UChar32 c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }
  const icu::UnicodeString& input_;
  // Invariant: bytes_ is the UTF-8 length of the first index_ units, so the two must move
  // together.
  int32_t index_ = 0;
  std::size_t bytes_ = 0;
};

std::vector<UiRegexSpan> ui_regex_spans(icu::RegexMatcher& matcher, Utf16ToUtf8& offsets) {
  std::vector<UiRegexSpan> spans;
  for (int group = 0; group <= matcher.groupCount(); ++group) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t start = matcher.start(group, status);
    const int32_t end = matcher.end(group, status);
    // ICU reports -1 for a group that took no part. The default span holds its place, so that
    // later groups keep their numbers.
    if (U_FAILURE(status) || start < 0) {
      spans.push_back({});
      continue;
    }
    spans.push_back({offsets.offset(start), 0});
    spans.back().end = offsets.offset(end);
  }
  return spans;
}

}  // namespace

std::vector<std::vector<UiRegexSpan>> UiRegex::find_all(std::string_view text) const {
  std::vector<std::vector<UiRegexSpan>> matches;
  const auto input = icu::UnicodeString::fromUTF8(text);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(pattern_->matcher(input, status));
  if (U_FAILURE(status)) return matches;
  matcher->setTimeLimit(ui_regex_time_limit, status);
  Utf16ToUtf8 offsets(input);
  while (U_SUCCESS(status) && matcher->find(status) && U_SUCCESS(status)) {
    // The spans must be read before the reset below, which discards the matcher's current match.
    matches.push_back(ui_regex_spans(*matcher, offsets));
    const int32_t start = matcher->start(status);
    const int32_t end = matcher->end(status);
    if (start == end) {
      if (end >= input.length()) break;
      // Steps over a whole code point, so that the next search does not begin between the halves
      // of a surrogate pair.
      matcher->reset(input.moveIndex32(end, 1), status);
    }
  }
  return matches;
}

// Unlike first_match, this tells a group that matched empty text from one that took no part.
std::optional<std::vector<UiRegexSpan>> UiRegex::first_spans(std::string_view text) const {
  const auto input = icu::UnicodeString::fromUTF8(text);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(pattern_->matcher(input, status));
  if (U_FAILURE(status)) return std::nullopt;
  matcher->setTimeLimit(ui_regex_time_limit, status);
  if (U_FAILURE(status) || !matcher->find(status) || U_FAILURE(status)) return std::nullopt;
  Utf16ToUtf8 offsets(input);
  return ui_regex_spans(*matcher, offsets);
}

// The pieces are views into the caller's `text`, which must outlive them. Splitting "a,,b" at
// commas gives "a", "", "b"; without a match the whole text is the one piece.
std::vector<std::string_view> UiRegex::split(std::string_view text) const {
  std::vector<std::string_view> pieces;
  std::size_t last = 0;
  for (const auto& match : find_all(text)) {
    // An empty match separates nothing; cutting there would break the text up between characters.
    if (match[0].begin == match[0].end) continue;
    pieces.push_back(text.substr(last, match[0].begin - last));
    last = match[0].end;
  }
  pieces.push_back(text.substr(last));
  return pieces;
}

}  // namespace app_core::text
