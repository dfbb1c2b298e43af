// A CSV reader for exports: fields separated by commas, a field may be
// enclosed in double quotes (a doubled quote inside stands for one, and line
// breaks inside are kept), records end at "\r\n", "\n" or "\r". A UTF-8
// byte-order mark at the very start and empty lines are skipped; records
// may have any number of fields; nothing is trimmed. It never fails: text
// that breaks the quoting rules is read the way Python's csv module reads it.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vault_core/types/text.hpp"

namespace vault_core::import::csv {

// The fields of one record; a field may hold a password, so each lives in a
// wiping string.
using Record = TextList;

class Reader {
 public:
  explicit Reader(std::string_view text);

  // The next record that is not an empty line, or nothing at the end.
  std::optional<Record> next();

 private:
  std::string_view rest_;
};

// Finds named columns by the header record. Names match exactly (case and
// spaces count). A column the header lacks, or a field past a short record's
// end, reads as the empty text; fields past the header's end are ignored.
class Columns {
 public:
  Columns(const Record& header, std::span<const std::string_view> names);

  bool has(std::size_t name_index) const { return !positions_[name_index].empty(); }

  // The record's value of every name, in the order of the names. Fails with
  // a text naming the column when the header names it more than once and the
  // record has fields under two of those positions.
  std::expected<std::vector<Text>, std::string> pick(const Record& record) const;

 private:
  std::span<const std::string_view> names_;
  std::vector<std::vector<std::size_t>> positions_;
};

}  // namespace vault_core::import::csv
