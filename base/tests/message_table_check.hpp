// Checks that keep a program's texts in its message table (a messages.tsv
// that tools/l10n/gen_messages.py turns into one class): no Chinese text
// written inline in a source file that reads its texts from the table, no
// row of the table that no source reads, and no English text in Chinese.
#pragma once

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/item_kinds.hpp"

namespace base::testing {

inline std::string read_whole_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Whether `text` holds a Chinese character (CJK ideographs, symbols and
// full-width forms: U+3000 to U+9FFF, U+FF00 to U+FFEF), by the lead bytes
// of their UTF-8 forms.
inline bool holds_chinese(std::string_view text) {
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const auto next = static_cast<unsigned char>(text[i + 1]);
    const bool ideograph_or_symbol = lead >= 0xE3 && lead <= 0xE9;
    const bool full_width = lead == 0xEF && next >= 0xBC && next <= 0xBF;
    if (ideograph_or_symbol || full_width) return true;
  }
  return false;
}

// Each line of `file` that holds a Chinese character, as "file:line: text".
// A text in both languages written inline has one.
inline std::vector<std::string> chinese_lines(const std::filesystem::path& file) {
  std::vector<std::string> found;
  std::ifstream in(file, std::ios::binary);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number)
    if (holds_chinese(line)) found.push_back(file.string() + ":" + std::to_string(number) + ": " + line);
  return found;
}

// Every .cpp and .hpp below `root` outside its tests/ folders, sorted: a
// program's own sources.
inline std::vector<std::filesystem::path> program_sources(const std::filesystem::path& root) {
  std::vector<std::filesystem::path> sources;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const auto& path = entry.path();
    if (!entry.is_regular_file() || (path.extension() != ".cpp" && path.extension() != ".hpp")) continue;
    if (path.string().find("/tests/") != std::string::npos) continue;
    sources.push_back(path);
  }
  std::ranges::sort(sources);
  return sources;
}

// The keys of a messages.tsv (the first cell of each row that is not blank
// or a comment); with a section, only the rows below the comment line
// "# <section>" up to the next comment line.
inline std::vector<std::string> message_keys(const std::filesystem::path& table, std::string_view section = {}) {
  std::vector<std::string> keys;
  std::ifstream in(table, std::ios::binary);
  std::string line;
  bool in_section = section.empty();
  while (std::getline(in, line)) {
    if (!line.empty() && line.front() == '#') {
      if (!section.empty()) in_section = line == "# " + std::string(section);
      continue;
    }
    if (!line.empty() && in_section) keys.push_back(line.substr(0, line.find('\t')));
  }
  return keys;
}

// The keys of the rows of `table` whose English text (or English plural
// form) holds a Chinese character: a row still waiting for its English.
inline std::vector<std::string> rows_with_chinese_in_english(const std::filesystem::path& table) {
  std::vector<std::string> found;
  std::ifstream in(table, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line.front() == '#') continue;
    std::vector<std::string_view> cells;
    for (std::string_view rest = line;;) {
      const auto tab = rest.find('\t');
      cells.push_back(rest.substr(0, tab));
      if (tab == std::string_view::npos) break;
      rest.remove_prefix(tab + 1);
    }
    const bool english = cells.size() > 1 && holds_chinese(cells[1]);
    const bool english_plural = cells.size() > 3 && holds_chinese(cells[3]);
    if (english || english_plural) found.emplace_back(cells[0]);
  }
  return found;
}

// The plural rows that other rows of `table` render a number through
// ("{count:count_items}"): the table itself reads them.
inline std::set<std::string> plural_rows_named_in(const std::filesystem::path& table) {
  std::set<std::string> named;
  const std::string text = read_whole_file(table);
  const std::regex placeholder(R"(\{[a-z_][a-z0-9_]*:([a-z0-9_]+)\})");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), placeholder); it != std::sregex_iterator(); ++it)
    if ((*it)[1].str() != "n") named.insert((*it)[1].str());
  return named;
}

namespace message_scan {

inline bool word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }
// An accessor's name: a lower-case letter, then lower-case letters, digits and '_'.
inline bool accessor_name(std::string_view word) {
  if (word.empty() || word[0] < 'a' || word[0] > 'z') return false;
  return std::all_of(word.begin(), word.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; });
}

// A row name pasted in an expansion of the kind table (`&T::item_kind_##snake`,
// `t.kind_##snake()`) reads the row of every kind.
constexpr std::string_view kind_paste = "##snake";

inline void add_name_or_kind_rows(std::string_view name, std::string_view after, std::set<std::string>& called) {
  if (!after.starts_with(kind_paste)) {
    called.emplace(name);
    return;
  }
  for (const std::string_view kind : base::item_kinds::names) called.emplace(std::string(name) + std::string(kind));
}

// The names a source calls (`name(`) or takes the address of
// (`&Class::name`), found by hand: std::regex over every source of a
// program takes seconds in a debug build.
inline void add_called_names(std::string_view text, std::set<std::string>& called) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '&') {
      // &A::B::name: the last accessor name after at least one "::".
      std::size_t at = i + 1;
      std::string_view last;
      bool after_scope = false;
      while (at < text.size() && (word_char(text[at]) && std::isdigit(static_cast<unsigned char>(text[at])) == 0)) {
        const std::size_t begin = at;
        while (at < text.size() && word_char(text[at])) ++at;
        const std::string_view word = text.substr(begin, at - begin);
        if (after_scope && accessor_name(word)) last = word;
        if (text.substr(at, 2) != "::") break;
        at += 2;
        after_scope = true;
      }
      if (!last.empty()) add_name_or_kind_rows(last, text.substr(at), called);
      ++i;
      continue;
    }
    if (!word_char(text[i])) {
      ++i;
      continue;
    }
    const std::size_t begin = i;
    while (i < text.size() && word_char(text[i])) ++i;
    const std::string_view word = text.substr(begin, i - begin);
    if (!accessor_name(word)) continue;
    if (i < text.size() && text[i] == '(') called.emplace(word);
    const std::string_view rest = text.substr(i);
    if (!rest.starts_with(kind_paste)) continue;
    if (rest.substr(kind_paste.size()).starts_with('(')) add_name_or_kind_rows(word, rest, called);
    i += kind_paste.size();
  }
}

}  // namespace message_scan

// Those of `keys` that no file below `roots` (.cpp and .hpp, the program's
// own sources; tests excluded) calls as an accessor, `key(`, or takes as a
// member pointer for a table of labels, `&Class::key`.
inline std::vector<std::string> unread_message_keys(const std::vector<std::string>& keys,
                                                    const std::vector<std::filesystem::path>& roots) {
  std::set<std::string> called;
  for (const auto& root : roots) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
      const auto& path = entry.path();
      if (!entry.is_regular_file() || (path.extension() != ".cpp" && path.extension() != ".hpp")) continue;
      if (path.string().find("/tests/") != std::string::npos) continue;
      message_scan::add_called_names(read_whole_file(path), called);
    }
  }
  std::vector<std::string> unread;
  for (const auto& key : keys)
    if (!called.contains(key)) unread.push_back(key);
  return unread;
}

}  // namespace base::testing
