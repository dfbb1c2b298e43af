// The AI centre's rules apart from its widgets: the three tabs, what each
// shows (shared items newest first, the 7-day count, the last access per
// item, the "All" links), a shared item's row subtitle, the statistic
// labels, and the two actions that take access back: revoking every shared
// item and the temporary grants' take-back and revoke-all.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <QObject>
#include <QPointer>

#include "app_core/models/vault_item.hpp"
#include "app_core/services/remote_approval.hpp"
#include "app_core/services/vault_service.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"
#include "vault_ui/ai/ai_texts.hpp"
#include "vault_ui/utils/item_actions.hpp"

namespace vault_ui::ai {

using app_core::models::AiTempGrant;
using app_core::models::ItemList;
using app_core::models::VaultItemPtr;

enum class AiTab { Granted, Reads, Remote };

inline constexpr TimeMs seven_days_ms = 604'800'000;

struct AiCenterData {
  std::vector<VaultItemPtr> shared;  // AI-readable, not trashed, newest change first
  std::vector<AiAccessEntry> log;    // newest first
  std::unordered_map<std::string, VaultItemPtr> items_by_id;
  std::unordered_map<std::string, AiAccessEntry> last_access;  // the newest entry per item
  std::size_t week_count = 0;                                  // entries after now minus 7 days
  std::vector<RemoteApprovalRecord> remote;
};

std::vector<VaultItemPtr> shared_ai_items(const ItemList& items);
std::size_t seven_day_count(const std::vector<AiAccessEntry>& log, TimeMs now);
AiCenterData ai_center_data(const ItemList& items, std::vector<AiAccessEntry> log,
                            const std::optional<std::vector<RemoteApprovalRecord>>& history, TimeMs now);

std::string ai_tab_label(const app_core::l10n::AppLocalizations& texts, AiTab tab);
std::string ai_stat_label(const app_core::l10n::AppLocalizations& texts, AiTab tab);
std::string ai_stat_value(const AiCenterData& data, AiTab tab);
std::vector<std::string> ai_stat_labels(const app_core::l10n::AppLocalizations& texts);
// The "All n" link under a list of `total`, none while all rows show.
std::optional<std::string> more_link_label(const app_core::l10n::AppLocalizations& texts, std::size_t total,
                                           std::size_t limit = ai_center_row_limit);
std::string shared_header_title(const app_core::l10n::AppLocalizations& texts, std::size_t count);

struct GrantRowSubtitle {
  std::string text;
  bool muted = false;  // nothing read yet
};
GrantRowSubtitle grant_row_subtitle(const app_core::l10n::AppLocalizations& texts,
                                    const app_core::models::VaultItem& item, const std::optional<AiAccessEntry>& last,
                                    TimeMs now);

// Asks before revoking; true only for a confirmation.
using RevokeConfirm = std::function<app_core::services::Task<bool>(const std::string& title, const std::string& message,
                                                                   const std::string& confirm_label)>;
std::string revoke_all_title(const app_core::l10n::AppLocalizations& texts);
std::string revoke_all_message(const app_core::l10n::AppLocalizations& texts, std::size_t count);
std::string revoke_all_done_toast(const app_core::l10n::AppLocalizations& texts, std::size_t count);
std::string revoke_all_failed_toast(const app_core::l10n::AppLocalizations& texts, std::size_t failed);

// Clears the AI access of every item in `items` after a confirmation, and
// waits for every change before it says anything: the success toast only
// when all were stored, else a warning naming how many were not (the
// service reloads its list after a failed change). Completes when done.
app_core::services::Task<void> revoke_all_ai_access(const utils::ActionView& view,
                                                    app_core::services::VaultService& vault,
                                                    const std::vector<VaultItemPtr>& items,
                                                    const RevokeConfirm& confirm);

struct TempGrantRow {
  std::string title;
  std::string subtitle;
  AiTempGrant grant;
};
std::string temp_grants_header(const app_core::l10n::AppLocalizations& texts, std::size_t count);
std::vector<TempGrantRow> temp_grant_rows(const app_core::l10n::AppLocalizations& texts,
                                          const std::vector<AiTempGrant>& grants,
                                          const std::unordered_map<std::string, VaultItemPtr>& items_by_id);
std::unordered_map<std::string, VaultItemPtr> items_by_id(const ItemList& items);

// Ends one grant (or all) in the core, then has the grants read again and
// says "Taken back". A failed call changes nothing here and goes to the
// app's uncaught-error handling.
app_core::services::Task<void> take_back_temp_grant(const utils::ActionView& view,
                                                    app_core::services::VaultService& vault, const AiTempGrant& grant,
                                                    std::function<void()> reread);
app_core::services::Task<void> revoke_all_temp_grants(const utils::ActionView& view,
                                                      app_core::services::VaultService& vault,
                                                      std::function<void()> reread);

}  // namespace vault_ui::ai
