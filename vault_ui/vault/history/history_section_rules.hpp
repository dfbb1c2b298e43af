// What the version history section shows for a timeline: one row per
// version that changed content (or cannot be compared), captions counting
// the saves that only touched settings, and the texts of its dialogs.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "generated/app_core/l10n/app_localizations.hpp"
#include "vault_ui/vault/history/history_model.hpp"

namespace vault_ui::vault::history {

using TimeFormatter = std::function<std::string(app_core::models::TimeMs)>;

struct HistorySectionLine {
  bool caption = false;   // a "n more changes ..." line
  std::string summary{};  // the row title, or the caption's text
  std::string time_text{};
  bool is_current = false;
  bool is_alternative = false;
  std::optional<std::size_t> node{};  // the timeline position a tap opens; none on the current row
  std::optional<std::vector<HistoryChange>> changes{};
};

// The changed, added and removed labels as one line: each kind as its row
// ("Changed …") with its labels, the kinds joined by the table's separators.
std::string history_summary(const app_core::l10n::AppLocalizations& table, const std::vector<HistoryChange>& changes);

std::vector<HistorySectionLine> history_section_lines(const app_core::l10n::AppLocalizations& table,
                                                      const Timeline& timeline, const TimeFormatter& format_time);

std::string version_dialog_title(const app_core::l10n::AppLocalizations& table, const std::string& time);
std::string field_history_title(const app_core::l10n::AppLocalizations& table, const std::string& label);
// "Since <time>", with "Current version · " in front of the current run.
std::string field_run_label(const app_core::l10n::AppLocalizations& table, const std::string& time, bool is_current);
std::string restored_version_toast(const app_core::l10n::AppLocalizations& table, const std::string& time);
std::string restored_field_toast(const app_core::l10n::AppLocalizations& table, const std::string& label);

}  // namespace vault_ui::vault::history
