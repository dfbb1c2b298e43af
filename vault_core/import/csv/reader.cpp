#include "vault_core/import/csv/reader.hpp"

#include <fmt/format.h>

#include <expected>
#include <utility>

#include "vault_core/import/texts.hpp"

namespace vault_core::import::csv {

Columns::Columns(const Record& header, std::span<const std::string_view> names)
    : names_(names), positions_(names.size()) {
  for (std::size_t position = 0; position < header.size(); ++position)
    for (std::size_t n = 0; n < names.size(); ++n)
      if (header[position].view() == names[n]) positions_[n].push_back(position);
}

std::expected<std::vector<Text>, std::string> Columns::pick(const Record& record, const Texts& texts) const {
  std::vector<Text> values;
  values.reserve(names_.size());
  for (std::size_t n = 0; n < names_.size(); ++n) {
    const std::vector<std::size_t>& at = positions_[n];
    if (at.size() > 1 && record.size() > at[1]) return std::unexpected(texts.csv_column_twice(names_[n]));
    values.push_back(!at.empty() && at[0] < record.size() ? record[at[0]] : Text());
  }
  return values;
}

}  // namespace vault_core::import::csv
