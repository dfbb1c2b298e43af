/*
 * Turns a timeline into rows of plain text and flags, without any widget. history_section_lines
 * walks the nodes in order, compares each with its base and either counts it as hidden or adds a
 * row titled by what the comparison found. The other functions supply the wording, which comes
 * from the localization table.
 */
#include "vault_ui/vault/history/history_section_rules.hpp"

namespace vault_ui::vault::history {

namespace {

// One kind of change: its row's lead and the labels, joined by the table's separator.
using GroupText = std::string (app_core::l10n::AppLocalizations::*)(std::string_view labels) const;

// Adds nothing when no change has this kind, so the group separator stands only between groups
// that exist. With title and password changed and notes added, the first group lists title and
// password, then come the separator and a group with notes.
void append_group(const app_core::l10n::AppLocalizations& table, std::string& out,
                  const std::vector<HistoryChange>& changes, HistoryChangeKind kind, GroupText group) {
  std::string labels;
  for (const auto& change : changes) {
    if (change.kind != kind) continue;
    if (!labels.empty()) labels += table.history_label_separator();
    labels += change.label;
  }
  if (labels.empty()) return;
  if (!out.empty()) out += table.history_group_separator();
  out += (table.*group)(labels);
}

std::string hidden_saves_caption(const app_core::l10n::AppLocalizations& table, int count) {
  return table.history_hidden_saves(count);
}

// Also used when a base exists but one of the two snapshots is missing. The alternative is tested
// first, so a lost edit numbered 1 is not described as the item's creation.
std::string summary_without_base(const app_core::l10n::AppLocalizations& table, const HistoryNode& node) {
  if (node.alt) return std::string(table.history_not_applied_change());
  if (node.version == 1) return std::string(table.history_created());
  return std::string(table.history_older_not_kept());
}

std::string time_text(const app_core::l10n::AppLocalizations& table, const HistoryNode& node,
                      const TimeFormatter& format_time) {
  auto text = format_time(node.time);
  if (node.is_current) return table.history_current_at(text);
  if (node.alt) return table.history_not_applied_at(text);
  return text;
}

}  // namespace

std::string history_summary(const app_core::l10n::AppLocalizations& table, const std::vector<HistoryChange>& changes) {
  std::string out;
  append_group(table, out, changes, HistoryChangeKind::changed, &app_core::l10n::AppLocalizations::history_changed);
  append_group(table, out, changes, HistoryChangeKind::added, &app_core::l10n::AppLocalizations::history_added);
  append_group(table, out, changes, HistoryChangeKind::removed, &app_core::l10n::AppLocalizations::history_removed);
  return out;
}

std::vector<HistorySectionLine> history_section_lines(const app_core::l10n::AppLocalizations& table,
                                                      const Timeline& timeline, const TimeFormatter& format_time) {
  std::vector<HistorySectionLine> lines;
  int hidden = 0;
  // Writes the caption for the saves hidden since the last row and starts the count again. With
  // versions 5 (current), 4, 3 and 2, where 4 and 3 changed no content, the lines are version 5, a
  // caption counting 2, and version 2.
  auto flush = [&] {
    if (hidden > 0) lines.push_back({.caption = true, .summary = hidden_saves_caption(table, hidden)});
    hidden = 0;
  };
  for (std::size_t i = 0; i < timeline.size(); ++i) {
    const auto& node = timeline[i];
    const auto* base = history_base_of(timeline, node);
    // No value means the versions could not be compared; an empty list means they were compared
    // and hold the same content.
    std::optional<std::vector<HistoryChange>> changes;
    if (base && base->item && node.item) changes = diff_history(table, *base->item, *node.item);
    // The current version keeps its row even without content changes, and a version that cannot be
    // compared is not hidden.
    if (changes && changes->empty() && !node.is_current) {
      ++hidden;
      continue;
    }
    flush();
    std::string summary;
    if (!changes) {
      summary = summary_without_base(table, node);
    } else if (changes->empty()) {
      // Only the current version gets here, as others with an empty comparison were counted above.
      summary = std::string(table.history_no_content_changes());
    } else if (const auto* restored = history_restored_from(table, timeline, node)) {
      // Going back to older content is named as such instead of listing its changes; the time is
      // that of the older save.
      summary = restored_version_toast(table, format_time(restored->time));
    } else {
      summary = history_summary(table, *changes);
    }
    // `node` is a position in this very timeline, so the lines are valid only together with it.
    // The title is built earlier because `changes` is moved away here.
    lines.push_back({.summary = std::move(summary),
                     .time_text = time_text(table, node, format_time),
                     .is_current = node.is_current,
                     .is_alternative = node.alt.has_value(),
                     .node = node.is_current ? std::nullopt : std::optional<std::size_t>(i),
                     .changes = std::move(changes)});
  }
  flush();
  return lines;
}

std::string version_dialog_title(const app_core::l10n::AppLocalizations& table, const std::string& time) {
  return table.history_version_title(time);
}

std::string field_history_title(const app_core::l10n::AppLocalizations& table, const std::string& label) {
  return table.history_field_history_title(label);
}

std::string field_run_label(const app_core::l10n::AppLocalizations& table, const std::string& time, bool is_current) {
  auto since = table.history_since(time);
  if (!is_current) return since;
  return table.history_current_at(since);
}

// Serves the toast and the title of a row whose save went back to older content, so both read
// alike.
std::string restored_version_toast(const app_core::l10n::AppLocalizations& table, const std::string& time) {
  return table.history_restored_version(time);
}

std::string restored_field_toast(const app_core::l10n::AppLocalizations& table, const std::string& label) {
  return table.history_restored_field(label);
}

}  // namespace vault_ui::vault::history
