#include "app_core/text/ui_regex.hpp"

#include <unicode/regex.h>
#include <unicode/unistr.h>

namespace app_core::text {

struct UiRegex::Compiled {
  std::unique_ptr<icu::RegexPattern> pattern;
  icu::RegexMatcher* matcher(const icu::UnicodeString& input, UErrorCode& status) const {
    return pattern->matcher(input, status);
  }
};

namespace {

constexpr std::string_view ui_regex_space_set =
    "\\x{9}-\\x{D}\\x{20}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}";
constexpr std::string_view ui_regex_word_set = "A-Za-z0-9_";
constexpr std::string_view ui_regex_any = "[^\\x{A}\\x{D}\\x{2028}\\x{2029}]";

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

std::string translate_ui_pattern(std::string_view pattern) {
  std::string out;
  out.reserve(pattern.size() * 2);
  bool in_class = false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char ch = pattern[i];
    if (ch == '\\' && i + 1 < pattern.size()) {
      const char next = pattern[++i];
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
      out += ui_regex_any;
      continue;
    }
    out += ch;
  }
  return out;
}

std::expected<UiRegex, std::string> UiRegex::compile(std::string_view pattern, bool ignore_case) {
  const auto translated = translate_ui_pattern(pattern);
  UErrorCode status = U_ZERO_ERROR;
  UParseError parse_error{};
  std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(
      icu::UnicodeString::fromUTF8(translated), ignore_case ? UREGEX_CASE_INSENSITIVE : 0, parse_error, status));
  if (U_FAILURE(status) || !compiled) return std::unexpected(std::string(u_errorName(status)));
  return UiRegex(std::make_shared<const Compiled>(Compiled{std::move(compiled)}));
}

bool UiRegex::search(std::string_view text) const {
  const auto input = icu::UnicodeString::fromUTF8(text);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(pattern_->matcher(input, status));
  return U_SUCCESS(status) && matcher->find(status) && U_SUCCESS(status);
}

std::optional<std::vector<std::string>> UiRegex::first_match(std::string_view text) const {
  const auto input = icu::UnicodeString::fromUTF8(text);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(pattern_->matcher(input, status));
  if (U_FAILURE(status) || !matcher->find(status) || U_FAILURE(status)) return std::nullopt;
  std::vector<std::string> groups;
  for (int group = 0; group <= matcher->groupCount(); ++group) {
    UErrorCode group_status = U_ZERO_ERROR;
    const auto part = matcher->group(group, group_status);
    groups.push_back(U_SUCCESS(group_status) ? ui_regex_utf8(part) : std::string());
  }
  return groups;
}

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
  result.append(input, last, input.length() - last);
  return ui_regex_utf8(result);
}

std::optional<std::size_t> UiRegex::match_prefix(std::string_view text) const {
  const auto input = icu::UnicodeString::fromUTF8(text);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(pattern_->matcher(input, status));
  if (U_FAILURE(status) || !matcher->lookingAt(status) || U_FAILURE(status)) return std::nullopt;
  const int32_t end = matcher->end(status);
  return ui_regex_utf8(input.tempSubString(0, end)).size();
}

}  // namespace app_core::text
