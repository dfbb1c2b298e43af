#include "base/csv.hpp"

#include <array>
#include <cstddef>
#include <utility>

namespace base::csv {

namespace {

constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";

enum class FieldState { Start, Unquoted, Quoted, QuoteInQuoted };

}  // namespace

char detect_separator(std::string_view text) noexcept {
  if (text.starts_with(utf8_bom)) text.remove_prefix(utf8_bom.size());
  constexpr std::array<char, 3> candidates{',', ';', '\t'};
  std::array<std::size_t, 3> counts{};
  bool quoted = false;
  for (const char c : text) {
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == '\n' || c == '\r') break;
    for (std::size_t n = 0; n < candidates.size(); ++n)
      if (c == candidates[n]) ++counts[n];
  }
  std::size_t best = 0;
  for (std::size_t n = 1; n < candidates.size(); ++n)
    if (counts[n] > counts[best]) best = n;
  return candidates[best];
}

Reader::Reader(std::string_view text, Dialect dialect) : rest_(text), dialect_(dialect) {
  if (dialect_.skip_leading_bom && rest_.starts_with(utf8_bom)) rest_.remove_prefix(utf8_bom.size());
}

bool Reader::ends_record(char c) const noexcept {
  return c == '\n' || (c == '\r' && dialect_.record_end == RecordEnd::AnyLineBreak);
}

// One record from the start of the rest. Without `multiline` a line end
// inside quotes ends the record, as it ends every other.
Reader::Parsed Reader::parse(bool multiline) const {
  Parsed out;
  SecretString field;
  FieldState state = FieldState::Start;
  bool line_empty = true;
  std::size_t at = 0;
  for (; at < rest_.size(); ++at) {
    const char c = rest_[at];
    if (state == FieldState::Quoted) {
      if (c == '"') {
        state = FieldState::QuoteInQuoted;
        continue;
      }
      if (ends_record(c)) {
        if (!multiline) break;
        out.crossed_line = true;
      }
      field.push_back(c);
      continue;
    }
    if (state == FieldState::QuoteInQuoted) {
      if (c == '"') {
        field.push_back('"');
        state = FieldState::Quoted;
        continue;
      }
      // Text after the closing quote of a field that ran over a line end:
      // the quote was most likely never meant to open a field.
      if (c != dialect_.separator && !ends_record(c) && out.crossed_line) out.damaged = true;
    }
    if (ends_record(c)) break;
    line_empty = false;
    if (c == dialect_.separator) {
      out.record.push_back(std::move(field));
      field = SecretString();
      state = FieldState::Start;
    } else if (c == '"' && state == FieldState::Start) {
      state = FieldState::Quoted;
    } else {
      // After a closing quote, further characters join the field as they are.
      field.push_back(c);
      state = FieldState::Unquoted;
    }
  }
  if (state == FieldState::Quoted) {  // a quote never closed runs to the end (or, cut, to its line end)
    line_empty = false;
    out.damaged = true;
  }
  if (at < rest_.size() && rest_[at] == '\r' && at + 1 < rest_.size() && rest_[at + 1] == '\n') ++at;
  out.consumed = at < rest_.size() ? at + 1 : rest_.size();
  out.empty_line = line_empty && state == FieldState::Start;
  out.record.push_back(std::move(field));
  return out;
}

std::optional<Record> Reader::next() {
  while (!rest_.empty()) {
    Parsed parsed = parse(true);
    if (parsed.damaged && parsed.crossed_line && dialect_.resync_unbalanced_quotes) {
      parsed = parse(false);
      parsed.damaged = true;
    }
    rest_.remove_prefix(parsed.consumed);
    if (parsed.empty_line && dialect_.skip_empty_lines) continue;
    last_damaged_ = parsed.damaged;
    return std::move(parsed.record);
  }
  return std::nullopt;
}

}  // namespace base::csv
