// What the bulk kind change page holds: the candidates of the vault's list,
// those the search shows, the ticked ids (which survive a search and items
// leaving the list), and the run's progress. Plain C++; the page presents it.
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include "app_core/models/vault_item.hpp"

namespace vault_ui::vault {

enum class BatchKindEmpty { none, no_match, no_candidates };

class BatchKindPageState {
 public:
  void set_items(const app_core::models::ItemList& items);
  void set_query(std::string query);
  const std::string& query() const noexcept { return query_; }

  const std::vector<app_core::models::VaultItemPtr>& candidates() const noexcept { return candidates_; }
  const std::vector<app_core::models::VaultItemPtr>& shown() const noexcept { return shown_; }
  BatchKindEmpty empty_state() const noexcept;

  bool is_selected(const std::string& id) const { return selected_.contains(id); }
  // Both do nothing while running.
  void toggle(const std::string& id);
  void set_all_shown(bool selected);
  bool all_shown_selected() const;
  // Ticked candidates, the ones the search hides included.
  int selected_count() const;
  std::vector<app_core::models::VaultItemPtr> items_to_change() const;

  bool running() const noexcept { return running_; }
  int done() const noexcept { return done_; }
  int total() const noexcept { return total_; }
  void start(int total);
  void report(int done, int total);
  // The run returned: only the failed ids stay ticked.
  void finish(const std::vector<std::string>& failed_ids);
  // The run failed: the selection stays as it was.
  void stop();

 private:
  void refilter();

  app_core::models::ItemList items_{};
  std::string query_{};
  std::vector<app_core::models::VaultItemPtr> candidates_{};
  std::vector<app_core::models::VaultItemPtr> shown_{};
  std::unordered_set<std::string> selected_{};
  bool running_ = false;
  int done_ = 0;
  int total_ = 0;
};

}  // namespace vault_ui::vault
