// The texts of a confirmation dialog: the detail text the UI splits into a
// headline and (label, value) rows, and the labels of item fields.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "safecore/l10n/reply_language.hpp"

namespace safecore::cli_confirm {

struct SummaryLine {
  std::string_view label;
  std::string_view value;
};

// The headline, then per line with a value a line feed, the label, a tab
// and the value; tabs and line feeds inside the headline and the values
// become spaces, so the UI can split at them. Empty values get no line.
std::string format_summary(std::string_view headline, std::span<const SummaryLine> lines);

// The label of an item field (the table's field_label_* rows); any other name unchanged.
std::string field_label(const l10n::ReplyLanguage& language, std::string_view field);
std::string field_label(std::string_view field);  // by the process's reply language

}  // namespace safecore::cli_confirm
