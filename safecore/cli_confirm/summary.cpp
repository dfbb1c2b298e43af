/*
 * Builds the text of a confirmation dialog and finds the labels of item fields in a fixed table
 * that pairs field names with text getters.
 */
#include "safecore/cli_confirm/summary.hpp"

#include <array>

#include "safecore/l10n/desktop_texts.hpp"
#include "safecore/session/state.hpp"

namespace safecore::cli_confirm {

namespace {

// The input "a\tb\nc" gives "a b c", so a headline or value cannot open a row or column of its
// own.
void append_flattened(std::string& out, std::string_view text) {
  for (char c : text) out.push_back(c == '\t' || c == '\n' ? ' ' : c);
}

using Texts = l10n::CoreLocalizations;

struct FieldLabel {
  std::string_view field;
  std::string_view (Texts::*label)() const noexcept;
};

// The size must equal the number of rows: a surplus element would have an empty name and a null
// getter, which field_label would call for an empty field.
constexpr std::array<FieldLabel, 6> field_labels{{
    {"title", &Texts::field_label_title},
    {"username", &Texts::field_label_username},
    {"password", &Texts::field_label_password},
    {"url", &Texts::field_label_url},
    {"notes", &Texts::field_label_notes},
    {"totp", &Texts::field_label_totp},
}};

}  // namespace

std::string format_summary(std::string_view headline, std::span<const SummaryLine> lines) {
  std::string out;
  append_flattened(out, headline);
  for (const SummaryLine& line : lines) {
    if (line.value.empty()) continue;
    out.push_back('\n');
    // Labels go in unchanged, so they must hold no tab or line feed.
    out.append(line.label);
    out.push_back('\t');
    append_flattened(out, line.value);
  }
  return out;
}

std::string field_label(const l10n::ReplyLanguage& language, std::string_view field) {
  for (const FieldLabel& known : field_labels)
    if (known.field == field) return std::string((l10n::texts_in(language).*known.label)());
  return std::string(field);
}

std::string field_label(std::string_view field) { return field_label(session::core_state().reply_language(), field); }

}  // namespace safecore::cli_confirm
