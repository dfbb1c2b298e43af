#include "vault_ui/vault/history/history_section_rules.hpp"

#include "vault_ui/settings/bilingual.hpp"

namespace vault_ui::vault::history {

namespace {

using settings::Bi;
using settings::pick;

constexpr std::string_view label_separator = "、";

void append_group(std::string& out, const std::vector<HistoryChange>& changes, HistoryChangeKind kind,
                  std::string_view lead) {
  std::string labels;
  for (const auto& change : changes) {
    if (change.kind != kind) continue;
    if (!labels.empty()) labels += label_separator;
    labels += change.label;
  }
  if (labels.empty()) return;
  if (!out.empty()) out += ";";
  out.append(lead).append(labels);
}

std::string hidden_saves_caption(const l10n::AppLocalizations& table, int count) {
  if (settings::is_chinese(table)) return "另有 " + std::to_string(count) + " 次只改了收藏、标签等设置";
  return std::to_string(count) + " more changes to favorites, tags or other settings";
}

std::string summary_without_base(const l10n::AppLocalizations& table, const HistoryNode& node) {
  if (node.alt) return pick(table, Bi{"Change not applied at sync", "同步时未采用的修改"});
  if (node.version == 1) return pick(table, Bi{"Created", "创建"});
  return pick(table,
              Bi{"Older changes aren't kept (last 10 versions only)", "更早的修改已不保留(只保留最近 10 个版本)"});
}

std::string time_text(const l10n::AppLocalizations& table, const HistoryNode& node, const TimeFormatter& format_time) {
  auto text = format_time(node.time);
  if (node.is_current) return pick(table, Bi{"Current version", "当前版本"}) + " · " + text;
  if (node.alt) return pick(table, Bi{"Not applied at sync", "同步时未采用"}) + " · " + text;
  return text;
}

}  // namespace

std::string history_summary(const l10n::AppLocalizations& table, const std::vector<HistoryChange>& changes) {
  std::string out;
  append_group(out, changes, HistoryChangeKind::changed, pick(table, Bi{"Changed ", "修改了 "}));
  append_group(out, changes, HistoryChangeKind::added, pick(table, Bi{"Added ", "新增 "}));
  append_group(out, changes, HistoryChangeKind::removed, pick(table, Bi{"Removed ", "删除了 "}));
  return out;
}

std::vector<HistorySectionLine> history_section_lines(const l10n::AppLocalizations& table, const Timeline& timeline,
                                                      const TimeFormatter& format_time) {
  std::vector<HistorySectionLine> lines;
  int hidden = 0;
  auto flush = [&] {
    if (hidden > 0) lines.push_back({.caption = true, .summary = hidden_saves_caption(table, hidden)});
    hidden = 0;
  };
  for (std::size_t i = 0; i < timeline.size(); ++i) {
    const auto& node = timeline[i];
    const auto* base = history_base_of(timeline, node);
    std::optional<std::vector<HistoryChange>> changes;
    if (base && base->item && node.item) changes = diff_history(table, *base->item, *node.item);
    if (changes && changes->empty() && !node.is_current) {
      ++hidden;
      continue;
    }
    flush();
    std::string summary;
    if (!changes) {
      summary = summary_without_base(table, node);
    } else if (changes->empty()) {
      summary = pick(table, Bi{"No content changes", "内容没有变化"});
    } else {
      summary = history_summary(table, *changes);
    }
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

std::string version_dialog_title(const l10n::AppLocalizations& table, const std::string& time) {
  return settings::is_chinese(table) ? time + " 的版本" : "Version from " + time;
}

std::string field_history_title(const l10n::AppLocalizations& table, const std::string& label) {
  return settings::is_chinese(table) ? "「" + label + "」的历史记录" : "History of \"" + label + "\"";
}

std::string field_run_label(const l10n::AppLocalizations& table, const std::string& time, bool is_current) {
  auto since = settings::is_chinese(table) ? time + " 起" : "Since " + time;
  if (!is_current) return since;
  return pick(table, Bi{"Current version", "当前版本"}) + " · " + since;
}

std::string restored_version_toast(const l10n::AppLocalizations& table, const std::string& time) {
  return settings::is_chinese(table) ? "已恢复到 " + time + " 的版本" : "Restored the version from " + time;
}

std::string restored_field_toast(const l10n::AppLocalizations& table, const std::string& label) {
  return settings::is_chinese(table) ? "已恢复「" + label + "」" : "Restored \"" + label + "\"";
}

}  // namespace vault_ui::vault::history
