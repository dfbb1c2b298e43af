#include "base/tests/error_text_scan.hpp"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <regex>

namespace base::testing {

namespace {

const std::regex& search_over_error_text() {
  static const std::regex pattern{
      R"((\w*(error|message|failure|warning)\w*(\(\))?(\.|->)(find|starts_with|ends_with|contains)\()|)"
      R"(((^|[^.>\w])has(_any)?\(")|(\b\w*_(holds|contains|names)\(\s*\w*(error|message|warning|detail))|)"
      R"((\w*(error|failure)\w*(\(\))?(\.|->)(text|message)(\(\))?\s*==)|)"
      // A search over a field or display form of an error, or an error compared whole with a text.
      R"((\w*(error|failure)\w*(\(\))?(\.|->)(text|message|display|body)(\(\))?(\.|->)(find|starts_with|ends_with|contains)\()|)"
      R"((\w*(error|failure)\w*\(\)\s*==\s*")|)"
      // Any value's text searched for a fixed word.
      R"((\w+(\.|->)(text|message|detail|summary)(\(\))?(\.|->)(find|starts_with|ends_with|contains)\(")|)"
      // A detail or display text searched, whatever for.
      R"((\b\w*(detail|display)\w*(\(\))?(\.|->)find\([^;]*npos)|)"
      R"((\b\w*(detail|display)\w*(\(\))?(\.|->)(starts_with|ends_with|contains)\()|)"
      // A table row pairing an error's cause or kind with a text to find.
      R"((\{\s*(\w+::)*(\w*Cause|ErrorKind)::\w+\s*,\s*")|)"
      // An error compared whole with an error made of a text.
      R"(((==|!=)\s*(\w+::)*\w*Error\(\s*(\w+::)*\w*Error::\w+\{)|)"
      // An error typed again from its display text, to decide by.
      R"((=\s*(\w+::)*\w*_of_display_text\())",
      std::regex::icase};
  return pattern;
}

// Whether a line holds the words one of the pattern's forms needs: std::regex
// is slow, and most lines hold none of them. Every form that compares with
// "==" or "!=" also names an error or a failure, and most comparisons don't.
bool may_search_a_text(std::string_view line) {
  std::string lower(line);
  std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const auto holds = [&](std::string_view word) { return lower.find(word) != std::string::npos; };
  constexpr std::string_view needed[] = {"find(",  "starts_with(", "ends_with(", "contains(", "has(",  "has_any(",
                                         "holds(", "names(",       "cause::",    "kind::",    "_text("};
  if (std::ranges::any_of(needed, holds)) return true;
  return (holds("==") || holds("!=")) && (holds("error") || holds("failure"));
}

}  // namespace

bool searches_an_error_text(const std::string& line) {
  return may_search_a_text(line) && std::regex_search(line, search_over_error_text());
}

std::vector<std::string> searching_lines(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::vector<std::string> found;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number)
    if (searches_an_error_text(line)) found.push_back(std::to_string(number) + ": " + line);
  return found;
}

}  // namespace base::testing
