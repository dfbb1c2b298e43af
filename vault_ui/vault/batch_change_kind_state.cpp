/*
 * Filters the vault's list in two steps: an empty query gives the candidates, and the search text
 * then narrows those to the shown rows. Ticks are kept as ids apart from both lists, so the count
 * and the items to change are worked out against the candidates when asked. A run goes from
 * start() through report() to finish() or stop().
 */
#include "vault_ui/vault/batch_change_kind_state.hpp"

#include <algorithm>

#include "vault_ui/vault/batch_change_kind.hpp"

namespace vault_ui::vault {

namespace models = app_core::models;

void BatchKindPageState::set_items(const models::ItemList& items) {
  items_ = items;
  // A null list counts as an empty vault.
  candidates_ = items ? batch_kind_candidates(*items, "") : std::vector<models::VaultItemPtr>{};
  refilter();
}

void BatchKindPageState::set_query(std::string query) {
  query_ = std::move(query);
  refilter();
}

void BatchKindPageState::refilter() { shown_ = batch_kind_candidates(candidates_, query_); }

BatchKindEmpty BatchKindPageState::empty_state() const noexcept {
  if (!shown_.empty()) return BatchKindEmpty::none;
  return candidates_.empty() ? BatchKindEmpty::no_candidates : BatchKindEmpty::no_match;
}

void BatchKindPageState::toggle(const std::string& id) {
  if (running_) return;
  // erase() returns how many ids it removed, so 0 means the item was not ticked and is added.
  if (!selected_.erase(id)) selected_.insert(id);
}

void BatchKindPageState::set_all_shown(bool selected) {
  if (running_) return;
  for (const auto& item : shown_) {
    if (selected) {
      selected_.insert(item->id);
    } else {
      selected_.erase(item->id);
    }
  }
}

bool BatchKindPageState::all_shown_selected() const {
  // all_of() is true for an empty range, so an empty list is ruled out first.
  return !shown_.empty() &&
         std::all_of(shown_.begin(), shown_.end(), [this](const auto& item) { return selected_.contains(item->id); });
}

// Counts candidates, not ids: with 5 ids ticked and 2 of those items gone from the list, the
// result is 3.
int BatchKindPageState::selected_count() const {
  return static_cast<int>(std::count_if(candidates_.begin(), candidates_.end(),
                                        [this](const auto& item) { return selected_.contains(item->id); }));
}

std::vector<models::VaultItemPtr> BatchKindPageState::items_to_change() const {
  std::vector<models::VaultItemPtr> out;
  for (const auto& item : candidates_)
    if (selected_.contains(item->id)) out.push_back(item);
  return out;
}

void BatchKindPageState::start(int total) {
  running_ = true;
  done_ = 0;
  total_ = total;
}

void BatchKindPageState::report(int done, int total) {
  done_ = done;
  total_ = total;
}

void BatchKindPageState::finish(const std::vector<std::string>& failed_ids) {
  running_ = false;
  selected_ = std::unordered_set<std::string>(failed_ids.begin(), failed_ids.end());
}

void BatchKindPageState::stop() { running_ = false; }

}  // namespace vault_ui::vault
