/*
 * Sets aside the items that already have the target kind, then has the service stream the details
 * of the rest in lists, each of which write_slice() converts and writes. The steps run after
 * change_kind_in_batch() has returned, so they share one BatchRun through a shared_ptr. The last
 * continuation turns that state into the result or an error.
 */
#include "vault_ui/vault/batch_change_kind.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <unordered_set>

#include "vault_ui/vault/item_kind_convert.hpp"

namespace vault_ui::vault {

namespace models = app_core::models;
namespace services = app_core::services;
using models::ItemKind;
using models::VaultItemPtr;

namespace {

// Only the text is lowered here, so a query with capitals would never match.
bool lowered_holds(std::string_view text, std::string_view query) {
  return models::lower_text(text).find(query) != std::string::npos;
}

struct BatchRun {
  std::vector<std::string> to_change{};
  // Ids whose details have not arrived yet; what is left at the end of the stream counts as
  // failed.
  std::unordered_set<std::string> pending{};
  int done = 0;
  int total = 0;
  BatchKindResult result{};
  std::optional<services::ServiceError> write_error{};
  BatchKindProgress progress{};
  // The service and the table are borrowed, so both must outlive the task.
  services::VaultService* service = nullptr;
  ItemKind target = ItemKind::Login;
  const app_core::l10n::AppLocalizations* table = nullptr;

  void report(int value) {
    if (progress) progress(value, total);
  }
};

// Converts one list of details and writes it; the stream waits for this.
services::Task<void> write_slice(const std::shared_ptr<BatchRun>& run, const models::ItemList& details) {
  std::vector<VaultItemPtr> converted;
  for (const auto& item : *details) {
    // Removed on arrival, whatever happens next, so that an item refused below or failing its
    // write is not listed as failed twice.
    run->pending.erase(item->id);
    if (!can_change_item_kind(*item)) {
      run->result.failed_ids.push_back(item->id);
      // A refused item still counts as done, or the progress would never reach the total.
      run->report(++run->done);
      continue;
    }
    converted.push_back(models::share(convert_item_kind(*item, run->target, *run->table).item));
  }
  if (converted.empty()) return services::done_task();
  // The service counts from the start of this slice. With 20 items done before it, 4 written are
  // reported as 24.
  const int before = run->done;
  const int count = static_cast<int>(converted.size());
  return run->service->update_many_and_wait(converted, [run, before](int written) { run->report(before + written); })
      .then(nullptr,
            [run, count](services::Task<std::vector<std::string>>::Result failed)
                -> std::expected<void, services::ServiceError> {
              if (!failed) {
                // Kept in the run so that the last step can return the write's own error ahead of
                // the stream's.
                run->write_error = failed.error();
                return std::unexpected(failed.error());
              }
              run->done += count;
              // The service returns the ids it could not write: 10 sent with 2 returned adds 8 to
              // changed but 10 to done.
              run->result.changed += count - static_cast<int>(failed->size());
              run->result.failed_ids.insert(run->result.failed_ids.end(), failed->begin(), failed->end());
              return {};
            });
}

}  // namespace

bool batch_kind_matches(const models::VaultItem& item, std::string_view query) {
  if (lowered_holds(item.title, query)) return true;
  if (item.subtitle && lowered_holds(*item.subtitle, query)) return true;
  if (item.username && lowered_holds(*item.username, query)) return true;
  if (item.host && lowered_holds(*item.host, query)) return true;
  const auto holds = [query](const std::string& text) { return lowered_holds(text, query); };
  return std::any_of(item.urls.begin(), item.urls.end(), holds) ||
         std::any_of(item.tags.begin(), item.tags.end(), holds);
}

std::vector<VaultItemPtr> batch_kind_candidates(const std::vector<VaultItemPtr>& items, std::string_view query) {
  // A query of blanks becomes empty and filters nothing out.
  const std::string lowered = models::lower_text(models::trim_text(query));
  std::vector<VaultItemPtr> out;
  for (const auto& item : items) {
    if (item->in_trash() || item->archived_at || !can_change_item_kind(*item)) continue;
    if (!lowered.empty() && !batch_kind_matches(*item, lowered)) continue;
    out.push_back(item);
  }
  return out;
}

services::Task<BatchKindResult> change_kind_in_batch(services::VaultService& service,
                                                     const std::vector<VaultItemPtr>& items, ItemKind target,
                                                     const app_core::l10n::AppLocalizations& table,
                                                     BatchKindProgress progress) {
  auto run = std::make_shared<BatchRun>();
  run->progress = std::move(progress);
  run->service = &service;
  run->target = target;
  run->table = &table;
  std::vector<VaultItemPtr> to_change;
  for (const auto& item : items) {
    if (item->kind == target) {
      run->result.already_ids.push_back(item->id);
      continue;
    }
    to_change.push_back(item);
    run->to_change.push_back(item->id);
    run->pending.insert(item->id);
  }
  // Items that already have the target kind are left out: 5 given with 1 of them makes a total of
  // 4. Set before the first report, which passes it on.
  run->total = static_cast<int>(to_change.size());
  run->report(0);
  return service.fetch_details_paced(to_change, [run](models::ItemList details) { return write_slice(run, details); })
      .then(nullptr,
            [run](services::Task<void>::Result streamed) -> std::expected<BatchKindResult, services::ServiceError> {
              if (run->write_error) return std::unexpected(*run->write_error);
              if (!streamed) return std::unexpected(streamed.error());
              // Walks the ordered list rather than the unordered set, so the missing ids come out
              // in the order they were given.
              for (const auto& id : run->to_change)
                if (run->pending.contains(id)) run->result.failed_ids.push_back(id);
              return std::move(run->result);
            });
}

}  // namespace vault_ui::vault
