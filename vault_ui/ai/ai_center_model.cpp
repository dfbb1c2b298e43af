/*
 * Turns vault items, the access log, approval records and temporary grants into the lists, counts
 * and texts of the AI center, and carries out the withdrawal of access. The display functions only
 * compute from their arguments. The withdrawing ones start vault calls and continue when these
 * finish, checking then that the view is still mounted before showing a toast.
 */
#include "vault_ui/ai/ai_center_model.hpp"

#include <algorithm>
#include <memory>

#include "app_core/services/mcp_setup_service.hpp"
#include "vault_ui/vault/logic/item_detail_logic.hpp"

namespace vault_ui::ai {
namespace {

namespace core = app_core::services;
using app_core::l10n::AppLocalizations;
using core::Task;
std::string taken_back(const AppLocalizations& texts) { return std::string(texts.ai_center_taken_back()); }

// After a finished core call: the grants read again and the toast, or, on
// failure, nothing but the failure handed on unobserved.
Task<void> after_grant_call(const utils::ActionView& view, Task<void> call, std::function<void()> reread) {
  // The view and callback are captured by value because the continuation can run after this
  // function has returned.
  return call.then(nullptr, [view, reread = std::move(reread)](Task<void>::Result result) -> Task<void> {
    if (!result) return Task<void>::failed(result.error());
    // Rereading does not depend on the view being mounted; only the toast does.
    if (reread) reread();
    if (view.mounted() && view.toasts != nullptr && view.table != nullptr) view.toasts->show(taken_back(*view.table));
    return core::done_task();
  });
}

}  // namespace

// A null list gives an empty result. Items in the trash are left out even if their AI flag is
// still set.
std::vector<VaultItemPtr> shared_ai_items(const ItemList& items) {
  std::vector<VaultItemPtr> shared;
  if (!items) return shared;
  for (const auto& item : *items)
    if (item && !item->in_trash() && item->ai_readable) shared.push_back(item);
  // Most recently updated first; stable, so items with equal times keep their order from the vault
  // list.
  std::stable_sort(shared.begin(), shared.end(),
                   [](const VaultItemPtr& a, const VaultItemPtr& b) { return a->updated_at > b->updated_at; });
  return shared;
}

// The limit is exclusive: an entry exactly seven days old is no longer counted, one a millisecond
// younger is.
std::size_t seven_day_count(const std::vector<AiAccessEntry>& log, TimeMs now) {
  const TimeMs limit = now - seven_days_ms;
  return static_cast<std::size_t>(
      std::count_if(log.begin(), log.end(), [limit](const AiAccessEntry& entry) { return entry.at > limit; }));
}

// Trashed and unshared items are included, so log entries and grants can still find their titles.
// If an id occurs twice, the first item wins.
std::unordered_map<std::string, VaultItemPtr> items_by_id(const ItemList& items) {
  std::unordered_map<std::string, VaultItemPtr> by_id;
  if (!items) return by_id;
  by_id.reserve(items->size());
  for (const auto& item : *items)
    if (item) by_id.emplace(item->id, item);
  return by_id;
}

AiCenterData ai_center_data(const ItemList& items, std::vector<AiAccessEntry> log,
                            const std::optional<std::vector<RemoteApprovalRecord>>& history, TimeMs now) {
  AiCenterData data;
  data.shared = shared_ai_items(items);
  data.items_by_id = items_by_id(items);
  // The log is newest first, so the first entry naming an item is its last access.
  for (const auto& entry : log) data.last_access.try_emplace(entry.item_id, entry);
  // Counted before the log is moved away on the next step; afterwards the parameter can no longer
  // be relied on.
  data.week_count = seven_day_count(log, now);
  data.log = std::move(log);
  data.remote = visible_remote_records(history);
  return data;
}

// The remote case leaves the switch and shares the final return, which also gives the function a
// result for a value outside the enum.
std::string ai_tab_label(const AppLocalizations& texts, AiTab tab) {
  switch (tab) {
    case AiTab::Granted: return std::string(texts.ai_center_shared_items());
    case AiTab::Reads: return std::string(texts.ai_center_recent_reads());
    case AiTab::Remote: break;
  }
  return std::string(texts.ai_center_remote_approvals());
}

std::string ai_stat_label(const AppLocalizations& texts, AiTab tab) {
  switch (tab) {
    case AiTab::Granted: return std::string(texts.ai_center_shared_with_ai());
    case AiTab::Reads: return std::string(texts.ai_center_7_day_reads());
    case AiTab::Remote: break;
  }
  return std::string(texts.ai_center_remote_approvals());
}

std::vector<std::string> ai_stat_labels(const AppLocalizations& texts) {
  return {ai_stat_label(texts, AiTab::Granted), ai_stat_label(texts, AiTab::Reads),
          ai_stat_label(texts, AiTab::Remote)};
}

// The reads figure is the seven-day count, not the length of the whole log, to agree with its
// label.
std::string ai_stat_value(const AiCenterData& data, AiTab tab) {
  switch (tab) {
    case AiTab::Granted: return std::to_string(data.shared.size());
    case AiTab::Reads: return std::to_string(data.week_count);
    case AiTab::Remote: break;
  }
  return std::to_string(data.remote.size());
}

// With a limit of 5, a total of 5 gives no link, while 6 gives a label carrying the full total of
// 6, not the 1 hidden entry.
std::optional<std::string> more_link_label(const AppLocalizations& texts, std::size_t total, std::size_t limit) {
  if (total <= limit) return std::nullopt;
  return all_entries_label(texts, total);
}

std::string shared_header_title(const AppLocalizations& texts, std::size_t count) {
  return texts.ai_center_shared_header(static_cast<std::int64_t>(count));
}

GrantRowSubtitle grant_row_subtitle(const AppLocalizations& texts, const app_core::models::VaultItem& item,
                                    const std::optional<AiAccessEntry>& last, TimeMs now) {
  // The readable flag is tested first: without it the level is None, whatever the use-only flag
  // says.
  const auto level = !item.ai_readable  ? app_core::models::AiAccess::None
                     : item.ai_use_only ? app_core::models::AiAccess::Use
                                        : app_core::models::AiAccess::Read;
  std::string text(vault::logic::ai_access_label(texts, level));
  text += " · ";
  // The second member is true only when no access is on record for the item.
  if (!last) return {text + std::string(texts.ai_center_not_read_yet()), true};
  const auto client = entry_client(texts, *last);
  const auto when = ai_access_relative_time(texts, last->at, now);
  text += texts.ai_center_last_read(client, when);
  return {std::move(text), false};
}

std::string revoke_all_title(const AppLocalizations& texts) { return std::string(texts.ai_center_revoke_all_title()); }

std::string revoke_all_message(const AppLocalizations& texts, std::size_t count) {
  return texts.ai_center_revoke_all_message(static_cast<std::int64_t>(count));
}

std::string revoke_all_done_toast(const AppLocalizations& texts, std::size_t count) {
  return texts.ai_center_revoke_all_done(static_cast<std::int64_t>(count));
}

std::string revoke_all_failed_toast(const AppLocalizations& texts, std::size_t failed) {
  return texts.ai_center_revoke_all_failed(static_cast<std::int64_t>(failed));
}

// Asks first, then withdraws access from all given items and reports once. The items must be
// non-null, and the vault is held by reference, so it has to outlive the question and the calls.
Task<void> revoke_all_ai_access(const utils::ActionView& view, core::VaultService& vault,
                                const std::vector<VaultItemPtr>& items, const RevokeConfirm& confirm) {
  if (items.empty() || !confirm || view.table == nullptr) return core::done_task();
  const auto& texts = *view.table;
  std::vector<std::string> ids;
  // Only the ids are carried past the question, which fixes the set of items to what the user was
  // asked about.
  for (const auto& item : items) ids.push_back(item->id);
  auto asked = confirm(revoke_all_title(texts), revoke_all_message(texts, ids.size()),
                       std::string(texts.ai_center_revoke_all()));
  return asked.then(nullptr, [view, &vault, ids](Task<bool>::Result answer) -> Task<void> {
    // A failed question, a refusal and a view closed in the meantime all end as a finished task
    // with nothing changed.
    if (!answer || !*answer || !view.mounted()) return core::done_task();
    // Shared by the callbacks of all the calls, and kept alive by them until the last has run.
    struct Tally {
      std::size_t waiting = 0;
      std::size_t failed = 0;
      app_core::async::Promise<void, core::ServiceError> done;
    };
    auto tally = std::make_shared<Tally>();
    // Set to the full count before the first call starts, so a call that finishes at once cannot
    // bring it to zero early.
    tally->waiting = ids.size();
    auto finished = tally->done.future();
    // Every change starts at once; the report waits for the last of them.
    for (const auto& id : ids) {
      vault.set_ai_access_and_wait(id, app_core::models::AiAccess::None)
          .then(nullptr, [view, tally, total = ids.size()](Task<void>::Result result) {
            if (!result) ++tally->failed;
            // With three items and one failure, the first two results stop here; the third shows a
            // single warning with a count of 1.
            if (--tally->waiting > 0) return;
            if (view.mounted() && view.toasts != nullptr && view.table != nullptr) {
              if (tally->failed == 0)
                view.toasts->show(revoke_all_done_toast(*view.table, total));
              else
                view.toasts->show_warning(revoke_all_failed_toast(*view.table, tally->failed));
            }
            // Completes even if some changes failed or the view is gone: failures reach the user
            // through the toast, not through the returned task.
            tally->done.complete({});
          });
    }
    return finished;
  });
}

std::string temp_grants_header(const AppLocalizations& texts, std::size_t count) {
  return texts.ai_center_temp_grants_header(static_cast<std::int64_t>(count));
}

// Keeps the order of the grants. An id without an item, or an item without a title, gets the
// deleted-item title, and a client with no known label is shown by its raw name.
std::vector<TempGrantRow> temp_grant_rows(const AppLocalizations& texts, const std::vector<AiTempGrant>& grants,
                                          const std::unordered_map<std::string, VaultItemPtr>& by_id) {
  std::vector<TempGrantRow> rows;
  rows.reserve(grants.size());
  for (const auto& grant : grants) {
    const auto found = by_id.find(grant.item_id);
    const bool titled = found != by_id.end() && found->second && !found->second->title.empty();
    auto title = titled ? found->second->title : deleted_item_title(texts);
    auto client = app_core::services::ai_client_label_from_wire(grant.client).value_or(grant.client);
    auto subtitle =
        texts.ai_center_temp_grant_subtitle(client, grant.can_view ? texts.ai_access_read() : texts.ai_access_use());
    // The grant travels with its row, so taking it back has the item id and client at hand.
    rows.push_back({std::move(title), std::move(subtitle), grant});
  }
  return rows;
}

// A grant is identified by item and client together, so another client's grant on the same item is
// not named in this call.
Task<void> take_back_temp_grant(const utils::ActionView& view, core::VaultService& vault, const AiTempGrant& grant,
                                std::function<void()> reread) {
  return after_grant_call(view, vault.revoke_ai_temp_grant(grant.item_id, grant.client), std::move(reread));
}

// Unlike withdrawing all lasting access, this asks no question and makes one vault call for
// everything, so it succeeds or fails as a whole for the toast.
Task<void> revoke_all_temp_grants(const utils::ActionView& view, core::VaultService& vault,
                                  std::function<void()> reread) {
  return after_grant_call(view, vault.revoke_all_ai_temp_grants(), std::move(reread));
}

}  // namespace vault_ui::ai
