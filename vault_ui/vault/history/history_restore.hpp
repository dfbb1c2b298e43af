// Restoring a whole version or one field of an old version, each followed
// by a 6 s toast whose "Undo" puts back what was there before. Neither asks
// for confirmation: the undo takes its place. Never fails; failures become
// error toasts while the view is shown.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app_core/models/vault_item.hpp"
#include "app_core/services/vault_service.hpp"
#include "vault_ui/utils/item_actions.hpp"
#include "vault_ui/vault/history/history_model.hpp"

namespace vault_ui::vault::history {

inline constexpr std::chrono::milliseconds undo_toast_duration{6000};

// `newest_version`: the version the undo goes back to. The restore keeps the
// files the item holds now; those in `drop_files` (files added since, which
// the user chose to drop) are deleted after it, and stay deleted on undo.
app_core::services::Task<void> restore_history_version(const utils::ActionView& view, const std::string& item_id,
                                                       const HistoryNode& node, std::int64_t newest_version,
                                                       std::vector<std::string> drop_files = {});

app_core::services::Task<void> restore_history_field(const utils::ActionView& view, const std::string& item_id,
                                                     const std::string& key, const std::string& label,
                                                     app_core::models::VaultItemPtr source);

}  // namespace vault_ui::vault::history
