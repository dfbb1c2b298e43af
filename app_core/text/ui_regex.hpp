// Regular expressions for the UI's parsers and error texts, on ICU. ICU's
// classes are Unicode-wide; the UI's patterns are written for the narrower
// meanings most regex dialects of the web give them, so each pattern is
// rewritten before it is compiled: \d is [0-9], \w is [A-Za-z0-9_], \b is
// the boundary of those word characters, \s is the ECMAScript white space
// set (Unicode spaces, line terminators and U+FEFF), and . is any character
// but \n, \r, U+2028 and U+2029. Lookaround and backreferences stay.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app_core::text {

// The pattern in ICU's syntax with the meanings above; with `dot_all`, . is
// any character at all, line breaks included.
std::string translate_ui_pattern(std::string_view pattern, bool dot_all = false);

// The pattern with every ASCII letter outside escapes standing for both of
// its cases, as the web's case-insensitive flag treats them; ICU's own flag
// folds more ("ſ" would match "s", "K" would match "k").
std::string ascii_caseless_pattern(std::string_view pattern);

// Byte offsets into the UTF-8 text searched; a group that took no part has
// `begin` at npos.
struct UiRegexSpan {
  std::size_t begin = std::string_view::npos;
  std::size_t end = std::string_view::npos;
  bool matched() const noexcept { return begin != std::string_view::npos; }
};

class UiRegex {
 public:
  // Fails with ICU's error name on a malformed pattern.
  static std::expected<UiRegex, std::string> compile(std::string_view pattern, bool ignore_case = false,
                                                     bool dot_all = false);

  // Whether the pattern matches anywhere in `text`.
  bool search(std::string_view text) const;
  // The first match's groups (0 is the whole match; a group that took no
  // part is empty), none without a match.
  std::optional<std::vector<std::string>> first_match(std::string_view text) const;
  // `text` with every match replaced by `literal` (no group references).
  std::string replace_all(std::string_view text, std::string_view literal) const;
  // The byte length of the match that starts at the beginning of `text`,
  // none when the pattern does not match there.
  std::optional<std::size_t> match_prefix(std::string_view text) const;

  // Every match left to right (an empty match moves one character on),
  // each as its groups' spans, group 0 the whole match. A search that runs
  // past the time limit stops with the matches found so far.
  std::vector<std::vector<UiRegexSpan>> find_all(std::string_view text) const;
  // The first match's spans, none without a match.
  std::optional<std::vector<UiRegexSpan>> first_spans(std::string_view text) const;
  // The pieces of `text` between matches, empty pieces kept.
  std::vector<std::string_view> split(std::string_view text) const;

 private:
  struct Compiled;
  explicit UiRegex(std::shared_ptr<const Compiled> pattern) : pattern_(std::move(pattern)) {}
  std::shared_ptr<const Compiled> pattern_;
};

}  // namespace app_core::text
