// The conflict dialog's decisions and row texts apart from its widgets.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app_core/services/sync_service.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"

namespace vault_ui::settings {

class SyncConflictModel {
 public:
  // Every conflict starts as "local".
  explicit SyncConflictModel(std::vector<app_core::services::PendingConflict> conflicts);

  const std::vector<app_core::services::PendingConflict>& conflicts() const noexcept { return conflicts_; }
  void keep_all(std::string_view decision);
  void choose(const std::string& item_id, std::string_view decision);
  std::string_view decision_of(const std::string& item_id) const;
  // One entry for every conflict shown.
  const app_core::services::SyncDecisions& decisions() const noexcept { return decisions_; }

 private:
  std::vector<app_core::services::PendingConflict> conflicts_;
  app_core::services::SyncDecisions decisions_;
};

std::string conflict_dialog_title(const app_core::l10n::AppLocalizations& texts, std::size_t count);
// "Item " and the first eight characters of the id.
std::string conflict_item_line(const app_core::l10n::AppLocalizations& texts, std::string_view item_id);
// "Local v3 · <time>" / "Remote v4 · <time>"; the time as the UI formats instants.
std::string conflict_version_line(const app_core::l10n::AppLocalizations& texts, bool local, std::int64_t version,
                                  const std::string& formatted_time);

}  // namespace vault_ui::settings
