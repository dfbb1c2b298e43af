#include "vault_ui/settings/sync_conflict_model.hpp"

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

std::string conflict_dialog_title(const app_core::l10n::AppLocalizations& texts, std::size_t count) {
  return texts.sync_conflicts_title(static_cast<std::int64_t>(count));
}

std::string conflict_item_line(const app_core::l10n::AppLocalizations& texts, std::string_view item_id) {
  return texts.sync_conflicts_item(item_id.substr(0, 8));
}

std::string conflict_version_line(const app_core::l10n::AppLocalizations& texts, bool local, std::int64_t version,
                                  const std::string& formatted_time) {
  return local ? texts.sync_conflicts_local_version(version, formatted_time)
               : texts.sync_conflicts_remote_version(version, formatted_time);
}

}  // namespace vault_ui::settings
