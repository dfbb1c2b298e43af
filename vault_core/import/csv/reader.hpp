// The header columns of CSV exports, over the one CSV reader in base/csv
// (records end at "\r\n", "\n" or "\r"; a leading byte-order mark and
// empty lines are skipped, as Python's csv module reads).
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/csv.hpp"
#include "vault_core/import/texts.hpp"
#include "vault_core/types/text.hpp"

namespace vault_core::import::csv {

using Record = base::csv::Record;
using base::csv::Reader;

// How exports are read: the separator the header uses, and a stray quote
// costing its own line only.
inline base::csv::Dialect export_dialect(std::string_view text) {
  return {.separator = base::csv::detect_separator(text), .resync_unbalanced_quotes = true};
}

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
  std::expected<std::vector<Text>, std::string> pick(const Record& record, const Texts& texts) const;

 private:
  std::span<const std::string_view> names_;
  std::vector<std::vector<std::size_t>> positions_;
};

}  // namespace vault_core::import::csv
