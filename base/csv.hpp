// The one CSV reader (RFC 4180 quoting): fields separated by commas, a
// field may be enclosed in double quotes (a doubled quote inside stands for
// one, and line breaks inside are kept). It never fails and keeps the text:
// a quote inside an unquoted field is an ordinary character, text after a
// closing quote joins the field, and a quote never closed runs to the end.
// The dialect picks what ends a record and whether empty lines count.
//
// An export with a stray quote would otherwise swallow the rows after it into
// one field; with `resync_unbalanced_quotes` a quoted field that crosses a
// line end and then turns out malformed (never closed, or closed and followed
// by more text) ends its record at that line end, the record is marked
// damaged, and reading goes on with the next line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "base/secret.hpp"

namespace base::csv {

// The fields of one record; a field may hold a password, so each lives in a
// wiping string.
using Record = std::vector<SecretString, WipingAllocator<SecretString>>;

enum class RecordEnd : std::uint8_t {
  AnyLineBreak,  // "\r\n", "\n" or a lone "\r"
  LineFeed,      // "\n" only; a carriage return is an ordinary character
};

struct Dialect {
  RecordEnd record_end = RecordEnd::AnyLineBreak;
  // Skipped: the way Python's csv module reads. Kept: one empty field.
  bool skip_empty_lines = true;
  // A UTF-8 byte-order mark at the very start is not part of the text.
  bool skip_leading_bom = true;
  char separator = ',';
  bool resync_unbalanced_quotes = false;
};

// The separator a file's first record uses most: ",", ";" or a tab (quoted
// text not counted); "," when none is there.
char detect_separator(std::string_view text) noexcept;

class Reader {
 public:
  explicit Reader(std::string_view text, Dialect dialect = {});

  // The next record, or nothing at the end. A record end at the very end of
  // the text does not start another record.
  std::optional<Record> next();

  // Whether the record that next() gave last has malformed quoting (a quote
  // never closed, or, with resync, a multi-line field that was cut).
  bool last_damaged() const noexcept { return last_damaged_; }

 private:
  struct Parsed {
    Record record;
    std::size_t consumed = 0;
    bool empty_line = false;
    bool damaged = false;
    bool crossed_line = false;
  };
  Parsed parse(bool multiline) const;
  bool ends_record(char c) const noexcept;

  std::string_view rest_;
  Dialect dialect_;
  bool last_damaged_ = false;
};

}  // namespace base::csv
