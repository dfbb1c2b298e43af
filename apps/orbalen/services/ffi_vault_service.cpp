#include "apps/orbalen/services/ffi_vault_service.hpp"

#include <algorithm>
#include <utility>

#include <QTimer>

#include "app_core/async/after_repaint.hpp"
#include "app_core/models/item_merge.hpp"
#include "apps/orbalen/services/ffi_vault_names.hpp"
#include "apps/orbalen/services/item_convert.hpp"
#include "apps/orbalen/services/service_task.hpp"
#include "base/free_memory.hpp"
#include "base/log.hpp"
#include "generated/apps/orbalen/bridge/records/ai_access.hpp"
#include "generated/apps/orbalen/bridge/records/native.hpp"
#include "generated/apps/orbalen/bridge/records/vault.hpp"
#include "generated/apps/orbalen/bridge/zelvi_bridge_api.hpp"

namespace apps::orbalen::services {

using ffi_vault_calls::is_not_unlocked;
using ffi_vault_calls::log_read_failure;
using ffi_vault_calls::pass_through;

FfiVaultService::FfiVaultService(Api& api, const base::Clock& clock, bool all_vaults_scope, FfiVaultCallbacks callbacks)
    : VaultService(clock), api_(api), callbacks_(std::move(callbacks)) {
  set_all_vaults_scope(all_vaults_scope);
  load();
}

FfiVaultService::~FfiVaultService() = default;

Task<void> FfiVaultService::refresh() { return load(); }

// The old vault's ids open nothing any more: a refusal of a read asked
// about one of them is that vault's absence, not a lost session.
Task<void> FfiVaultService::reload_replaced_vault() {
  clear_on_lock();
  return load();
}

Task<void> FfiVaultService::set_list_scope() {
  set_all_vaults_scope(false);
  return load();
}

Task<ItemList> FfiVaultService::vault_items_with_reminders() {
  return pass_through(&guard_, api_.vault_items_with_reminders(),
                      [this](const std::vector<bridge::ItemSummary>& summaries) {
                        std::vector<VaultItemPtr> items;
                        items.reserve(summaries.size());
                        // Those listed as they are held stay the held objects, not a second copy.
                        for (const auto& summary : summaries)
                          items.push_back(listed_from_vault(summary_to_item(summary, *sets_), std::nullopt));
                        return models::make_item_list(std::move(items));
                      });
}

void FfiVaultService::clear_on_lock() {
  loading_ = true;
  ++generation_;
  ++lock_epoch_;
  locked_session_ = ++session_;
  sets_ = std::make_shared<const app_core::services::WatchtowerFlagSets>();
  item_vaults_.clear();
  listed_vault_.reset();
  for (auto& [id, queue] : queues_) queue.replied_version.reset();
  publish(models::make_item_list({}));
  free_memory_.release_soon();
}

void FfiVaultService::note_error(const CallError& error, std::uint64_t asked) {
  if (!is_not_unlocked(error)) return;
  // Asked before the last lock or unlock: the refusal is about a session
  // already over, not this one. Asked since the store was emptied for a
  // lock: it says what is known, and emptying it again would have the views
  // that read at each new list ask again, without end.
  if (asked != session_ || asked == locked_session_) return;
  if (callbacks_.is_busy && callbacks_.is_busy()) return;
  clear_on_lock();
  if (callbacks_.on_session_lost) callbacks_.on_session_lost();
}

// The vault the item came from, whichever list is shown now; an item the
// store never had (one created a moment ago) is one of the vault shown.
std::optional<std::string> FfiVaultService::vault_of(const std::string& id) const {
  if (auto known = item_vaults_.of(id)) return known;
  if (auto item = get(id); item && item->vault_id) return item->vault_id;
  return listed_vault_;
}

std::optional<std::string> FfiVaultService::vault_for_new(const VaultItem& item) const {
  return item.vault_id ? item.vault_id : listed_vault_;
}

void FfiVaultService::note_vault(VaultItem& item, const std::optional<std::string>& vault) {
  if (!item.vault_id) item.vault_id = vault;
  item_vaults_.note(item.id, item.vault_id);
}

VaultItemPtr FfiVaultService::from_vault(VaultItem item, const std::optional<std::string>& vault) {
  note_vault(item, vault);
  return models::share(std::move(item));
}

}  // namespace apps::orbalen::services
