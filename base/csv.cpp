#include "base/csv.hpp"

#include <cstddef>
#include <utility>

namespace base::csv {

namespace {

constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";

enum class FieldState { Start, Unquoted, Quoted, QuoteInQuoted };

}  // namespace

Reader::Reader(std::string_view text, Dialect dialect) : rest_(text), dialect_(dialect) {
  if (dialect_.skip_leading_bom && rest_.starts_with(utf8_bom)) rest_.remove_prefix(utf8_bom.size());
}

bool Reader::ends_record(char c) const noexcept {
  return c == '\n' || (c == '\r' && dialect_.record_end == RecordEnd::AnyLineBreak);
}

std::optional<Record> Reader::next() {
  while (!rest_.empty()) {
    Record record;
    SecretString field;
    FieldState state = FieldState::Start;
    bool line_empty = true;
    std::size_t at = 0;
    for (; at < rest_.size(); ++at) {
      const char c = rest_[at];
      if (state == FieldState::Quoted) {
        if (c == '"')
          state = FieldState::QuoteInQuoted;
        else
          field.push_back(c);
        continue;
      }
      if (state == FieldState::QuoteInQuoted && c == '"') {
        field.push_back('"');
        state = FieldState::Quoted;
        continue;
      }
      if (ends_record(c)) break;
      line_empty = false;
      if (c == ',') {
        record.push_back(std::move(field));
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
    if (state == FieldState::Quoted) line_empty = false;  // an unclosed quote runs to the end
    if (at < rest_.size() && rest_[at] == '\r' && at + 1 < rest_.size() && rest_[at + 1] == '\n') ++at;
    rest_.remove_prefix(at < rest_.size() ? at + 1 : rest_.size());
    if (line_empty && state == FieldState::Start && dialect_.skip_empty_lines) continue;
    record.push_back(std::move(field));
    return record;
  }
  return std::nullopt;
}

}  // namespace base::csv
