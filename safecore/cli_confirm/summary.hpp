// The texts of a confirmation dialog: the detail text the UI splits into a
// headline and (label, value) rows, the labels of item fields, and the
// choice between a text's two languages.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "safecore/cli_confirm/language.hpp"

namespace safecore::cli_confirm {

struct SummaryLine {
  std::string_view label;
  std::string_view value;
};

// The headline, then per line with a value a line feed, the label, a tab
// and the value; tabs and line feeds inside the headline and the values
// become spaces, so the UI can split at them. Empty values get no line.
std::string format_summary(std::string_view headline, std::span<const SummaryLine> lines);

// The label of an item field ("url" is "website" / "网址"); any other name unchanged.
std::string field_label(const ReplyLanguage& language, std::string_view field);
std::string field_label(std::string_view field);  // by the process's reply language

// One of two texts the caller owns, by the process's reply language.
std::string pick_language(std::string chinese, std::string english);

}  // namespace safecore::cli_confirm
