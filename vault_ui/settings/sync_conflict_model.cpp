#include "vault_ui/settings/sync_conflict_model.hpp"

#include "vault_ui/settings/bilingual.hpp"

namespace vault_ui::settings {

namespace core = app_core::services;

SyncConflictModel::SyncConflictModel(std::vector<core::PendingConflict> conflicts) : conflicts_(std::move(conflicts)) {
  for (const auto& conflict : conflicts_) decisions_[conflict.item_id] = "local";
}

void SyncConflictModel::keep_all(std::string_view decision) {
  for (auto& entry : decisions_) entry.second = std::string(decision);
}

void SyncConflictModel::choose(const std::string& item_id, std::string_view decision) {
  if (auto it = decisions_.find(item_id); it != decisions_.end()) it->second = std::string(decision);
}

std::string_view SyncConflictModel::decision_of(const std::string& item_id) const {
  const auto it = decisions_.find(item_id);
  return it == decisions_.end() ? std::string_view("local") : std::string_view(it->second);
}

std::string conflict_dialog_title(const l10n::AppLocalizations& texts, std::size_t count) {
  return std::to_string(count) + pick(texts, {" item(s) have sync conflicts", " 个条目存在同步冲突"});
}

std::string conflict_item_line(const l10n::AppLocalizations& texts, std::string_view item_id) {
  return pick(texts, {"Item ", "条目 "}) + std::string(item_id.substr(0, 8));
}

std::string conflict_version_line(const l10n::AppLocalizations& texts, bool local, std::int64_t version,
                                  const std::string& formatted_time) {
  const Bi head = local ? Bi{"Local v", "本地版本 v"} : Bi{"Remote v", "远端版本 v"};
  return pick(texts, head) + std::to_string(version) + " · " + formatted_time;
}

}  // namespace vault_ui::settings
