#include "vault_core/import/csv/reader.hpp"

#include <fmt/format.h>

#include <expected>
#include <utility>

#include "vault_core/import/text_language.hpp"

namespace vault_core::import::csv {

namespace {

constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";

enum class CsvState { FieldStart, Unquoted, Quoted, QuoteInQuoted };

bool ends_record(char c) { return c == '\n' || c == '\r'; }

}  // namespace

Reader::Reader(std::string_view text) : rest_(text) {
  if (rest_.starts_with(utf8_bom)) rest_.remove_prefix(utf8_bom.size());
}

std::optional<Record> Reader::next() {
  while (!rest_.empty()) {
    Record record;
    Text field;
    CsvState state = CsvState::FieldStart;
    bool line_empty = true;
    std::size_t at = 0;
    for (; at < rest_.size(); ++at) {
      const char c = rest_[at];
      if (state == CsvState::Quoted) {
        if (c == '"')
          state = CsvState::QuoteInQuoted;
        else
          field.push_back(c);
        continue;
      }
      if (state == CsvState::QuoteInQuoted && c == '"') {
        field.push_back('"');
        state = CsvState::Quoted;
        continue;
      }
      if (ends_record(c)) break;
      line_empty = false;
      if (c == ',') {
        record.push_back(std::move(field));
        field = Text();
        state = CsvState::FieldStart;
      } else if (c == '"' && state == CsvState::FieldStart) {
        state = CsvState::Quoted;
      } else {
        // After a closing quote, further characters join the field as they are.
        field.push_back(c);
        state = CsvState::Unquoted;
      }
    }
    if (state == CsvState::Quoted) line_empty = false;  // an unclosed quote runs to the end
    if (at < rest_.size() && rest_[at] == '\r' && at + 1 < rest_.size() && rest_[at + 1] == '\n') ++at;
    rest_.remove_prefix(at < rest_.size() ? at + 1 : rest_.size());
    if (line_empty && state == CsvState::FieldStart) continue;
    record.push_back(std::move(field));
    return record;
  }
  return std::nullopt;
}

Columns::Columns(const Record& header, std::span<const std::string_view> names)
    : names_(names), positions_(names.size()) {
  for (std::size_t position = 0; position < header.size(); ++position)
    for (std::size_t n = 0; n < names.size(); ++n)
      if (header[position].view() == names[n]) positions_[n].push_back(position);
}

std::expected<std::vector<Text>, std::string> Columns::pick(const Record& record) const {
  std::vector<Text> values;
  values.reserve(names_.size());
  for (std::size_t n = 0; n < names_.size(); ++n) {
    const std::vector<std::size_t>& at = positions_[n];
    if (at.size() > 1 && record.size() > at[1])
      return std::unexpected(fmt::format(
          fmt::runtime(localized("表头里“{}”列出现了不止一次", "the header names the column \"{}\" more than once")),
          names_[n]));
    values.push_back(!at.empty() && at[0] < record.size() ? record[at[0]] : Text());
  }
  return values;
}

}  // namespace vault_core::import::csv
