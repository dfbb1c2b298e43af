// The store's list: asked of the core (the first screen ahead of the whole
// for a vault's list), made into the items shown, and published.
#include <algorithm>
#include <utility>

#include <QMetaObject>

#include "apps/orbalen/services/ffi_vault_calls.hpp"
#include "apps/orbalen/services/ffi_vault_service.hpp"
#include "apps/orbalen/services/item_convert.hpp"
#include "apps/orbalen/services/service_task.hpp"
#include "base/arena_threads.hpp"
#include "base/log.hpp"
#include "base/split_work.hpp"
#include "generated/apps/orbalen/bridge/records/vault.hpp"
#include "generated/apps/orbalen/bridge/zelvi_bridge_api.hpp"
#include "vault_ui/vault/list/item_list_model.hpp"

namespace apps::orbalen::services {

namespace models = app_core::models;
using app_core::services::ServiceError;
using bridge::CallError;
using models::ItemList;
using models::VaultItem;
using models::VaultItemPtr;

using ffi_vault_calls::is_ffi;
using ffi_vault_calls::is_not_unlocked;

namespace listing {

std::vector<VaultItemPtr> make_items(std::vector<bridge::ItemSummary> summaries,
                                     const std::optional<std::string>& vault, const ItemList& shown,
                                     const app_core::services::WatchtowerFlagSets& sets);

}  // namespace listing

// Absent when each item names its own vault (all vaults listed) or the core
// did not say; `overtaken` when the active vault changed while it was read.
struct FfiVaultService::Listing {
  std::vector<bridge::ItemSummary> items{};
  std::optional<std::string> vault{};
  bool overtaken = false;
};

// One vault's list names no vault: the active vault read before and after
// it says which one it is (the bridge runs calls side by side, so a switch
// may come between).
bridge::Future<FfiVaultService::Listing> FfiVaultService::list_shown() {
  using Summaries = std::vector<bridge::ItemSummary>;
  if (all_vaults_scope())
    return api_.list_items_all().then(nullptr, [](bridge::Future<Summaries>::Result listed) {
      if (!listed) return bridge::Future<Listing>::failed(listed.error());
      return bridge::Future<Listing>::ready(Listing{std::move(*listed), std::nullopt, false});
    });
  return api_.current_vault_id().then(&guard_, [this](bridge::Future<std::string>::Result before) {
    return api_.list_items().then(&guard_, [this, before](bridge::Future<Summaries>::Result listed) {
      if (!listed) return bridge::Future<Listing>::failed(listed.error());
      if (!before) return bridge::Future<Listing>::ready(Listing{std::move(*listed), std::nullopt, false});
      return api_.current_vault_id().then(
          nullptr, [vault = *before, items = std::move(*listed)](bridge::Future<std::string>::Result after) mutable {
            const bool same = after && *after == vault;
            return bridge::Future<Listing>::ready(
                Listing{std::move(items), same ? std::optional(vault) : std::nullopt, after && !same});
          });
    });
  });
}

// The rows of the window's first screen, with room to spare.
constexpr std::uint32_t first_screen_rows = 64;

// The first screen of a vault's list comes from the core before the whole
// list, which it still lists, passes and converts: at 50,000 items a
// quarter of a second. It is shown only while the whole has not come.
void FfiVaultService::show_first_screen(std::uint64_t ticket, std::uint64_t asked) {
  using Summaries = std::vector<bridge::ItemSummary>;
  api_.top_items_by_title(first_screen_rows)
      .then(&guard_, [this, ticket, asked](bridge::Future<Summaries>::Result top) {
        // A failed first screen is only time not won: the whole list, asked
        // beside it, tells its own failure and decides what is shown.
        if (!top || top->empty() || !loading_ || asked != session_ || ticket < load_published_) return;
        publish(models::make_item_list(listed_from_vault(std::move(*top), std::nullopt)));
      });
}

Task<void> FfiVaultService::load() {
  const std::uint64_t ticket = ++load_count_;
  // A list asked for while none is shown is the first since a lock (the
  // unlock's own among them): what was asked before it belongs to no unlock.
  if (loading_) ++session_;
  const std::uint64_t asked = session_;
  if (loading_ && !all_vaults_scope()) show_first_screen(ticket, asked);
  app_core::async::Promise<void, ServiceError> done;
  list_shown().then(&guard_, [this, done, ticket, asked](bridge::Future<Listing>::Result result) mutable {
    // A newer list is already shown: this one is older news.
    if (ticket < load_published_) return done.complete({});
    if (!result) {
      const CallError& error = result.error();
      if (!is_ffi(error)) return done.complete(std::unexpected(service_error_of(error)));
      note_error(error, asked);
      if (!is_not_unlocked(error)) base::log_failure("FfiVaultService load failed", error.message());
      // Anything but a lock ends the wait: the list shown is what there is.
      if (!is_not_unlocked(error) && loading_) {
        loading_ = false;
        publish(items(), beside_shown());
      }
      return done.complete({});
    }
    // Of a vault no longer shown: the list asked for after the switch takes its place.
    if (result->overtaken) {
      if (ticket < load_count_) return done.complete({});
      load().then(&guard_, [done](Task<void>::Result reloaded) mutable { done.complete(std::move(reloaded)); });
      return;
    }
    if (!all_vaults_scope()) listed_vault_ = result->vault;
    if (result->items.size() >= listing::off_thread_from)
      return list_off_thread(std::move(result->items), std::move(result->vault), ticket, std::move(done));
    publish_listed(ticket, listed_from_vault(std::move(result->items), result->vault), Beside{});
    done.complete({});
  });
  return done.future();
}

void FfiVaultService::publish_listed(std::uint64_t ticket, std::vector<VaultItemPtr> items, Beside beside) {
  load_published_ = ticket;
  loading_ = false;
  publish(models::make_item_list(std::move(items)), std::move(beside));
  refresh_derived_after_paint();
}

// Made into items on the listing thread from what the store holds now (the
// list shown, the scan's flags), and handed back to the store's thread.
// What came meanwhile decides there: a lock empties the store, and a newer
// list shown makes this one older news.
void FfiVaultService::list_off_thread(std::vector<bridge::ItemSummary> summaries, std::optional<std::string> vault,
                                      std::uint64_t ticket, app_core::async::Promise<void, ServiceError> done) {
  // After a lock (only the first screen known), the vaults of the items are
  // noted there too, and what is known here joins them.
  const bool note_there = item_vaults_.size() < summaries.size() / 8;
  auto work = [this, summaries = std::move(summaries), vault = std::move(vault), shown = items(), sets = sets_,
               facts = take_facts(), generation = generation_, epoch = lock_epoch_, ticket, done = std::move(done),
               note_there]() mutable {
    std::vector<VaultItemPtr> made = listing::make_items(std::move(summaries), vault, shown, *sets);
    summaries = {};
    shown.reset();
    // The list's first screen is all items by title: the window's thread
    // then sorts, matches and heads nothing.
    std::vector<VaultItemPtr> by_title = made;
    vault_ui::vault::list::sort_items_by_title(by_title);
    Beside beside;
    beside.title_listing =
        std::make_shared<const app_core::services::TitleListing>(vault_ui::vault::list::title_listing(by_title));
    beside.title_rows = app_core::services::title_rows(*beside.title_listing);
    beside.by_title = models::make_item_list(std::move(by_title));
    // Its index by id, which the first look-up of an item would build.
    beside.by_id = index_by_id(made);
    beside.ideographs = app_core::services::PinyinHay::any_ideographs(made);
    // Counted with the facts it is published with, unless they change meanwhile.
    const HeldFacts held(std::move(facts));
    beside.counts = app_core::services::count_items(made, held);
    std::shared_ptr<const std::set<std::string>> reused = held.reused();
    std::optional<ItemVaults> noted;
    if (note_there) {
      noted.emplace();
      noted->reserve(made.size());
      for (const auto& item : made) noted->note(item->id, item->vault_id);
    }
    QMetaObject::invokeMethod(
        &guard_,
        [this, made = std::move(made), beside = std::move(beside), reused = std::move(reused), noted = std::move(noted),
         generation, epoch, ticket, done = std::move(done)]() mutable {
          if (epoch == lock_epoch_ && ticket >= load_published_) {
            if (generation != generation_) {
              beside.counts.reset();
            } else if (reused_cache_generation_ != generation_) {
              reused_cache_ = std::move(reused);
              reused_cache_generation_ = generation_;
            }
            if (noted)
              item_vaults_.take_over(std::move(*noted));
            else
              note_listed_vaults(made);
            publish_listed(ticket, std::move(made), std::move(beside));
          }
          done.complete({});
        },
        Qt::QueuedConnection);
  };
  run_listing(std::move(work));
}

// An item listed as it is held stays the held object: the lists and caches
// made of the list before (the search texts, the rows shown) stay valid for
// it, and the two lists hold it once.
VaultItemPtr FfiVaultService::listed_from_vault(VaultItem item, const std::optional<std::string>& vault) {
  note_vault(item, vault);
  if (auto held = get(item.id); held && *held == item) return held;
  return models::share(std::move(item));
}

namespace {

// The objects of a list by id, for look-ups from several threads at once.
class HeldById {
 public:
  explicit HeldById(const ItemList& list) {
    if (!list) return;
    by_id_.reserve(list->size());
    for (const auto& item : *list) by_id_.emplace_back(item->id, &item);
    std::sort(by_id_.begin(), by_id_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  }

  const VaultItemPtr* find(std::string_view id) const {
    const auto at = std::lower_bound(by_id_.begin(), by_id_.end(), id,
                                     [](const auto& entry, std::string_view key) { return entry.first < key; });
    return at != by_id_.end() && at->first == id ? at->second : nullptr;
  }

 private:
  std::vector<std::pair<std::string_view, const VaultItemPtr*>> by_id_;
};

}  // namespace

namespace listing {

// A long list's items are made on a few threads, a few runs of them each,
// leaving a core to the window's thread: its rows' entrance goes on meanwhile.
std::vector<VaultItemPtr> make_items(std::vector<bridge::ItemSummary> summaries,
                                     const std::optional<std::string>& vault, const ItemList& shown,
                                     const app_core::services::WatchtowerFlagSets& sets) {
  constexpr std::size_t items_per_thread = 4096;
  std::vector<VaultItemPtr> items(summaries.size());
  const HeldById held(shown);
  const std::size_t threads =
      base::threads_for(summaries.size(), items_per_thread, base::desktop_threads_beside_window());
  const auto make_items = [&](std::size_t, base::WorkRange range) {
    for (std::size_t i = range.from; i < range.to; ++i) {
      VaultItem item = summary_to_item(std::move(summaries[i]), sets);
      if (!item.vault_id) item.vault_id = vault;
      const VaultItemPtr* same = held.find(item.id);
      items[i] = same != nullptr && **same == item ? *same : models::share(std::move(item));
    }
  };
  base::split_allocating_shares(summaries.size(), threads * base::shares_per_allocating_thread, threads, make_items);
  return items;
}

}  // namespace listing

void FfiVaultService::note_listed_vaults(const std::vector<VaultItemPtr>& items) {
  item_vaults_.reserve(items.size());
  for (const auto& item : items) item_vaults_.note(item->id, item->vault_id);
}

std::vector<VaultItemPtr> FfiVaultService::listed_from_vault(std::vector<bridge::ItemSummary> summaries,
                                                             const std::optional<std::string>& vault) {
  std::vector<VaultItemPtr> items = listing::make_items(std::move(summaries), vault, this->items(), *sets_);
  note_listed_vaults(items);
  return items;
}

}  // namespace apps::orbalen::services
