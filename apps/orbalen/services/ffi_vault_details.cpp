// The item store's reads beside the list: details in batches, the facts
// derived from them, the security predicates over both, and deep search.
#include "apps/orbalen/services/ffi_vault_service.hpp"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include <QMetaObject>
#include <QTimer>

#include "app_core/async/after_repaint.hpp"
#include "app_core/models/item_merge.hpp"
#include "apps/orbalen/services/ffi_vault_names.hpp"
#include "apps/orbalen/services/item_convert.hpp"
#include "apps/orbalen/services/service_task.hpp"
#include "base/arena_threads.hpp"
#include "base/free_memory.hpp"
#include "base/log.hpp"
#include "base/split_work.hpp"
#include "generated/apps/orbalen/bridge/records/ai_access.hpp"
#include "generated/apps/orbalen/bridge/records/native.hpp"
#include "generated/apps/orbalen/bridge/records/vault.hpp"
#include "generated/apps/orbalen/bridge/zelvi_bridge_api.hpp"
#include "vault_ui/vault/list/item_list_model.hpp"

namespace apps::orbalen::services {

using ffi_vault_calls::locked_since_start;
using ffi_vault_calls::log_read_failure;

namespace {

constexpr std::size_t batch_size = 500;

}  // namespace

// ---------------------------------------------------------------- detail batches

std::vector<FfiVaultService::Group> FfiVaultService::group_by_vault(const std::vector<VaultItemPtr>& items) const {
  std::vector<Group> groups;
  for (const auto& item : items) add_to_group(groups, *item);
  return groups;
}

// Thousands of items in a few vaults: each is looked at without a copy of its vault's name.
void FfiVaultService::add_to_group(std::vector<Group>& groups, const VaultItem& item) const {
  std::optional<std::string> fallback;
  const std::string* vault = item_vaults_.find(item.id);
  if (vault == nullptr && item.vault_id) vault = &*item.vault_id;
  if (vault == nullptr && (fallback = vault_of(item.id))) vault = &*fallback;
  auto group =
      std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return vault ? g.vault == *vault : !g.vault; });
  if (group == groups.end())
    group = groups.insert(groups.end(), Group{vault ? std::optional<std::string>(*vault) : std::nullopt, {}});
  group->ids.push_back(item.id);
}

// One stream of batches: the slices still to ask for, one at a time.
struct BatchRun {
  std::vector<std::pair<std::optional<std::string>, std::vector<std::string>>> slices{};
  std::size_t next = 0;
  std::uint64_t session = 0;  // the one it was started in: a lock ends it
  std::function<bridge::Future<bool>(const std::optional<std::string>&, const std::vector<std::string>&)> step{};
  bridge::Promise<void> done{};
};

bridge::Future<void> FfiVaultService::detail_batches(std::vector<Group> groups, DetailSink sink) {
  return batches(
      std::move(groups), batch_size,
      [this, sink = std::move(sink)](const std::optional<std::string>& vault, const std::vector<std::string>& ids) {
        return sunk<Detail>(api_.get_items(ids, vault), sink);
      });
}

bridge::Future<void> FfiVaultService::facts_batches(std::vector<Group> groups, FactsSink sink) {
  return batches(
      std::move(groups), batch_size,
      [this, sink = std::move(sink)](const std::optional<std::string>& vault, const std::vector<std::string>& ids) {
        return sunk<Facts>(api_.zero_secret_item_facts(ids, vault), sink);
      });
}

bridge::Future<void> FfiVaultService::batches(std::vector<Group> groups, std::size_t slice, BatchStep step) {
  auto run = std::make_shared<BatchRun>();
  for (auto& group : groups)
    for (std::size_t at = 0; at < group.ids.size(); at += slice) {
      const auto end = std::min(at + slice, group.ids.size());
      run->slices.emplace_back(
          group.vault, std::vector<std::string>(std::make_move_iterator(group.ids.begin() + static_cast<long>(at)),
                                                std::make_move_iterator(group.ids.begin() + static_cast<long>(end))));
    }
  run->step = std::move(step);
  run->session = session_;
  auto finished = run->done.future();
  next_batch(run);
  return finished;
}

// The call's answer to the sink: a failure of the call, or a lock since it
// was made, ends the stream as a failure; the sink says whether to go on.
template <class Record>
bridge::Future<bool> FfiVaultService::sunk(bridge::Future<std::vector<Record>> call,
                                           const std::function<bridge::Future<bool>(std::vector<Record>)>& sink) {
  bridge::Promise<bool> go;
  auto answer = go.future();
  call.then(&guard_,
            [this, go, sink, asked = session_](typename bridge::Future<std::vector<Record>>::Result result) mutable {
              if (!result) return go.complete(std::unexpected(result.error()));
              // What was read before a lock goes to nobody once it came.
              if (asked != session_) return go.complete(std::unexpected(locked_since_start()));
              sink(std::move(*result)).then(&guard_, [go](bridge::Future<bool>::Result more) mutable {
                go.complete(more.has_value() && *more);
              });
            });
  return answer;
}

// The next slice is asked for once the sink took the last: never two calls at once.
void FfiVaultService::next_batch(std::shared_ptr<BatchRun> run) {
  if (run->session != session_) return run->done.complete(std::unexpected(locked_since_start()));
  if (run->next == run->slices.size()) return run->done.complete({});
  const auto& [vault, ids] = run->slices[run->next++];
  run->step(vault, ids).then(&guard_, [this, run](bridge::Future<bool>::Result go) {
    if (!go) return run->done.complete(std::unexpected(go.error()));
    if (!*go) return run->done.complete({});
    next_batch(run);
  });
}

bridge::Future<void> FfiVaultService::wait_detail_fetches_idle() {
  if (detail_fetches_in_flight_ == 0) return bridge::Future<void>::ready({});
  detail_fetches_idle_.emplace_back();
  return detail_fetches_idle_.back().future();
}

void FfiVaultService::end_detail_fetch() {
  if (--detail_fetches_in_flight_ > 0) return;
  auto waiting = std::move(detail_fetches_idle_);
  detail_fetches_idle_.clear();
  for (auto& promise : waiting) promise.complete({});
}

Task<void> FfiVaultService::fetch_details_in_batches(const std::vector<VaultItemPtr>& items, BatchSink sink) {
  return fetch_details_paced(items, [sink = std::move(sink)](models::ItemList batch) {
    if (sink) sink(std::move(batch));
    return app_core::services::done_task();
  });
}

Task<void> FfiVaultService::fetch_details_paced(const std::vector<VaultItemPtr>& items, PacedBatchSink sink) {
  ++detail_fetches_in_flight_;
  const std::uint64_t asked = session_;
  TaskPromise<void> done;
  detail_batches(group_by_vault(items), [this, sink = std::move(sink)](std::vector<Detail> details) {
    std::vector<VaultItemPtr> converted;
    converted.reserve(details.size());
    for (const auto& detail : details)
      converted.push_back(from_vault(detail_to_item(detail), vault_of(detail.summary.id)));
    bridge::Promise<bool> go;
    auto answer = go.future();
    sink(models::make_item_list(std::move(converted))).then(nullptr, [go](Task<void>::Result written) mutable {
      go.complete(written.has_value());
    });
    return answer;
  }).then(&guard_, [this, done, asked](bridge::Future<void>::Result result) mutable {
    end_detail_fetch();
    if (result) return done.complete({});
    const CallError& error = result.error();
    if (!is_ffi(error)) return done.complete(std::unexpected(service_error(error)));
    note_error(error, asked);
    log_read_failure("FfiVaultService fetchDetailsInBatches failed", error);
    done.complete({});
  });
  return done.future();
}

Task<VaultItemPtr> FfiVaultService::fetch_detail(const std::string& id) {
  TaskPromise<VaultItemPtr> done;
  const std::uint64_t asked = session_;
  const auto vault = vault_of(id);
  api_.get_item(id, vault).then(&guard_, [this, done, asked, vault](bridge::Future<Detail>::Result result) mutable {
    if (result) return done.complete(from_vault(detail_to_item(*result), vault));
    const CallError& error = result.error();
    if (!is_ffi(error)) return done.complete(std::unexpected(service_error(error)));
    note_error(error, asked);
    log_read_failure("FfiVaultService fetchDetail failed", error);
    done.complete(VaultItemPtr());
  });
  return done.future();
}

// ---------------------------------------------------------------- derived facts

// The list just published is laid out on the next zero timer and painted by
// a request posted below normal priority: the reading of every item's
// detail waits behind both, so the first rows never wait for it. It counts
// as running from now, for those who wait for the facts to settle.
// Lists published before it ran (a lock's and an unlock's among them) are
// read by the one already due, as it reads the list there is then.
void FfiVaultService::refresh_derived_after_paint() {
  if (derived_refresh_due_) return;
  derived_refresh_due_ = true;
  ++refreshes_running_;
  after_paint([this] {
    derived_refresh_due_ = false;
    refresh_derived();
    derived_refresh_ended(false);
  });
}

void FfiVaultService::after_paint(std::function<void()> work) {
  QTimer::singleShot(0, &guard_, [this, work = std::move(work)]() mutable {
    app_core::async::run_after_repaint(guard_, std::move(work));
  });
}

void FfiVaultService::refresh_then_after_paint(std::function<void()> after) {
  refresh().then(&guard_,
                 [this, after = std::move(after)](Task<void>::Result) mutable { after_paint(std::move(after)); });
}

void FfiVaultService::derived_refresh_ended(bool bulk) {
  --refreshes_running_;
  // A bulk refresh overtaken by a smaller one still left its memory behind.
  bulk_read_ended_ = bulk_read_ended_ || bulk;
  if (refreshes_running_ > 0) return;
  auto waiting = std::move(derived_waiters_);
  derived_waiters_.clear();
  for (auto& promise : waiting) promise.complete({});
  if (std::exchange(bulk_read_ended_, false)) release_after_paint();
}

// Once the screens show what the work made, the objects it replaced are
// gone: a trim before that would find them still held.
void FfiVaultService::release_after_paint() {
  after_paint([this] { free_memory_.release_soon(); });
}

// What a refresh of the derived facts looks at before it reads: the list
// as it was when the refresh started, and how far the look has come.
struct FfiVaultService::DerivedLook {
  ItemList items{};
  std::size_t next = 0;
  std::uint64_t number = 0;
  std::uint64_t epoch = 0;
  // First the look only checks (an unlock that finds every fact as it was
  // copies nothing); once it finds one to read, it looks again and copies.
  bool copying = false;
  std::size_t current = 0;          // items found current while checking
  std::uint64_t installs_seen = 0;  // derived_installs_ when the check began
  std::shared_ptr<DerivedTable> table = std::make_shared<DerivedTable>();
  std::shared_ptr<std::unordered_map<std::string, DerivedStamp>> wanted =
      std::make_shared<std::unordered_map<std::string, DerivedStamp>>();
  std::vector<Group> stale{};
};

// The items looked at in one turn of the event loop. At 50,000 items the
// whole look took 100 ms, and the first rows' entrance stood still for it;
// a slice of 2,000 still held a frame of the entrance back by up to 15 ms.
constexpr std::size_t derived_look_slice = 500;

void FfiVaultService::refresh_derived() {
  auto look = std::make_shared<DerivedLook>();
  look->items = items();
  look->number = ++refreshes_started_;
  look->epoch = lock_epoch_;
  look->installs_seen = derived_installs_;
  // Nothing held yet (the first refresh after a start): every item is read, so copying starts at once.
  look->copying = derived_->empty();
  ++refreshes_running_;
  look_further(std::move(look));
}

// Facts read for an item as it is listed now are kept; only the others
// (new, changed, or never read) are read again. A slice at a time, the rest
// posted behind the paint and input that came meanwhile.
void FfiVaultService::look_further(std::shared_ptr<DerivedLook> look) {
  // A lock since the start: what is left belongs to no unlock.
  if (look->epoch != lock_epoch_) return derived_refresh_ended(false);
  const auto& listed = *look->items;
  if (look->copying && look->next == 0) {
    // Room for the whole list at once (an unlock's first look reads every
    // item): grown as they filled, the tables were built again, whole, in
    // one slice, which at 100,000 items held the window for 10 ms.
    look->table->derived.reserve(listed.size());
    look->table->stamps.reserve(listed.size());
    look->wanted->reserve(listed.size());
  }
  const std::size_t end = std::min(look->next + derived_look_slice, listed.size());
  for (; look->next < end; ++look->next) {
    const VaultItem& item = *listed[look->next];
    if (item.in_trash()) continue;
    const DerivedStamp stamp{item.version, item.updated_at};
    const auto known = derived_->find(item.id);
    const auto seen = derived_stamps_.find(item.id);
    const bool current = known != derived_->end() && seen != derived_stamps_.end() && seen->second == stamp;
    if (!look->copying) {
      if (!current) break;
      ++look->current;
      continue;
    }
    if (current) {
      look->table->derived.insert_or_assign(item.id, known->second);
      look->table->stamps.insert_or_assign(item.id, stamp);
      continue;
    }
    look->wanted->insert_or_assign(item.id, stamp);
    add_to_group(look->stale, item);
  }
  if (!look->copying) {
    const bool all_current = look->next == listed.size();
    // Every listed item as held, and nothing else held: the facts stand as they are.
    if (all_current && look->current == derived_->size() && look->installs_seen == derived_installs_) {
      // As an install of the same facts would: an older refresh still reading must not replace them.
      refresh_installed_ = std::max(refresh_installed_, look->number);
      return derived_refresh_ended(false);
    }
    if (all_current || look->next < end) {
      // Something to read or to drop: the look starts again, copying.
      look->copying = true;
      look->next = 0;
    }
  }
  if (look->next < listed.size() || !look->copying) {
    app_core::async::run_after_repaint(guard_,
                                       [this, look = std::move(look)]() mutable { look_further(std::move(look)); });
    return;
  }
  read_stale_details(std::move(look));
}

void FfiVaultService::read_stale_details(std::shared_ptr<DerivedLook> look) {
  auto sink = [this, table = look->table, wanted = look->wanted, epoch = look->epoch](std::vector<Facts> answers) {
    if (epoch != lock_epoch_) return bridge::Future<bool>::ready(false);
    for (const auto& facts : answers) {
      table->derived.insert_or_assign(facts.id, derived_from_facts(facts));
      if (auto stamp = wanted->find(facts.id); stamp != wanted->end())
        table->stamps.insert_or_assign(facts.id, stamp->second);
    }
    // Fetches the user waits for go first.
    return wait_detail_fetches_idle().then(nullptr, [](bridge::Future<void>::Result) { return true; });
  };
  // Reading many items (an unlock's first refresh) leaves the threads that
  // did it holding the freed memory: it goes back once all have settled.
  std::size_t stale = 0;
  for (const auto& group : look->stale) stale += group.ids.size();
  const bool bulk = stale >= batch_size;
  facts_batches(std::move(look->stale), std::move(sink))
      .then(&guard_, [this, table = look->table, number = look->number, epoch = look->epoch,
                      bulk](bridge::Future<void>::Result result) {
        auto ended = [this, bulk] { derived_refresh_ended(bulk); };
        if (result || is_ffi(result.error())) return install_derived(number, epoch, table, std::move(ended));
        ended();
      });
}

// A long list's table is compared, its reused digests found and the list
// counted with it on the listing thread: at 100,000 items these held the
// window still for 30-150 ms.
void FfiVaultService::install_derived(std::uint64_t number, std::uint64_t epoch, std::shared_ptr<DerivedTable> table,
                                      std::function<void()> ended) {
  // A refresh that started before a lock, or that a newer one overtook,
  // must not replace what is there.
  if (epoch != lock_epoch_ || number < refresh_installed_) return ended();
  if (items()->size() < listing::off_thread_from) {
    DerivedWorkedOut worked_out;
    worked_out.unchanged = table->derived == *derived_;
    install_worked_out(number, std::move(table), std::move(worked_out));
    return ended();
  }
  run_listing([this, number, epoch, table = std::move(table), before = derived_, listed = items(), now = now_ms(),
               ended = std::move(ended)]() mutable {
    DerivedWorkedOut worked_out;
    worked_out.unchanged = table->derived == *before;
    before.reset();
    // Counted through a view of the table, not a copy: it is installed as it is.
    const HeldFacts facts({std::shared_ptr<const DerivedMap>(table, &table->derived), nullptr, now});
    worked_out.reused = facts.reused();
    worked_out.counts = app_core::services::count_items(*listed, facts);
    worked_out.counted = std::move(listed);
    QMetaObject::invokeMethod(
        &guard_,
        [this, number, epoch, table = std::move(table), worked_out = std::move(worked_out),
         ended = std::move(ended)]() mutable {
          if (epoch == lock_epoch_ && number >= refresh_installed_)
            install_worked_out(number, std::move(table), std::move(worked_out));
          ended();
        },
        Qt::QueuedConnection);
  });
}

void FfiVaultService::install_worked_out(std::uint64_t number, std::shared_ptr<DerivedTable> table,
                                         DerivedWorkedOut worked_out) {
  const bool unchanged = refresh_installed_ != 0 && worked_out.unchanged;
  refresh_installed_ = number;
  ++derived_installs_;
  derived_ = std::make_shared<const DerivedMap>(std::move(table->derived));
  derived_stamps_ = std::move(table->stamps);
  // The facts as they were (an unlock with nothing changed since the lock):
  // the list shown stays as it is.
  if (unchanged) return;
  ++generation_;
  if (worked_out.reused) {
    reused_cache_ = std::move(worked_out.reused);
    reused_cache_generation_ = generation_;
  }
  // The same objects: what was made beside them stands, and the counts
  // made of them with these facts.
  Beside beside = beside_shown();
  if (worked_out.counted == items()) beside.counts = std::move(worked_out.counts);
  publish(models::make_item_list(*items()), std::move(beside));
}

Task<void> FfiVaultService::derived_settled() {
  if (refreshes_running_ == 0) return app_core::async::ready_future<ServiceError>();
  derived_waiters_.emplace_back();
  return derived_waiters_.back().future();
}

// While locked the kept facts wait for the next unlock: they answer nothing.
const ItemDerived* FfiVaultService::derived_of(const std::string& id) const {
  if (loading_) return nullptr;
  auto found = derived_->find(id);
  return found == derived_->end() ? nullptr : &found->second;
}

const std::set<std::string>& FfiVaultService::reused_hash_ids() const {
  if (reused_cache_generation_ == generation_) return *reused_cache_;
  reused_cache_ = std::make_shared<const std::set<std::string>>(reused_digest_ids(*derived_));
  reused_cache_generation_ = generation_;
  return *reused_cache_;
}

// ---------------------------------------------------------------- predicates

// The rules are HeldFacts' too: counts made away from the window's thread
// say what these would.
bool FfiVaultService::is_weak(const VaultItem& item) const { return derived_rules::is_weak(item, derived_of(item.id)); }

bool FfiVaultService::is_reused(const VaultItem& item) const {
  return derived_rules::is_reused(item, [&] { return !loading_ && reused_hash_ids().contains(item.id); });
}

bool FfiVaultService::is_ai_readable(const VaultItem& item) const { return derived_rules::is_ai_readable(item); }

bool FfiVaultService::is_pwned(const VaultItem& item) const { return derived_rules::is_pwned(item); }

bool FfiVaultService::is_expired(const VaultItem& item) const {
  return derived_rules::is_expired(item, derived_of(item.id), now_ms());
}

bool FfiVaultService::is_expiring(const VaultItem& item) const {
  return derived_rules::is_expiring(item, derived_of(item.id), now_ms());
}

bool FfiVaultService::has_no_two_factor(const VaultItem& item) const {
  return derived_rules::has_no_two_factor(item, derived_of(item.id));
}

// The facts a list published now is answered with, for another thread to
// count it with.
FactsTaken FfiVaultService::take_facts() const {
  return {derived_, reused_cache_generation_ == generation_ ? reused_cache_ : nullptr, now_ms()};
}

void FfiVaultService::run_listing(std::function<void()> work) {
  if (callbacks_.run_listing) return callbacks_.run_listing(std::move(work));
  if (!listing_worker_) listing_worker_ = std::make_unique<ListingWorker>();
  listing_worker_->post(std::move(work));
}

namespace {

// Whether an entry other than `id`'s has the digest too.
bool digest_shared(const DerivedMap& derived, const std::string& id, const ReuseDigest& digest) {
  return std::ranges::any_of(
      derived, [&](const auto& entry) { return entry.second.reuse_digest == digest && entry.first != id; });
}

}  // namespace

std::vector<VaultItemPtr> FfiVaultService::reused_with(const VaultItem& item) const {
  std::vector<VaultItemPtr> others;
  const auto* derived = derived_of(item.id);
  if (!derived || !derived->reuse_digest) return others;
  // Most passwords are their item's alone. One walk over the facts tells so
  // with no lookup by id; looking up each listed item's held the window's
  // thread for tens of milliseconds at 100,000 items whenever a detail showed.
  if (!digest_shared(*derived_, item.id, *derived->reuse_digest)) return others;
  for (const auto& other : *items()) {
    if (other->id == item.id || other->in_trash()) continue;
    const auto* theirs = derived_of(other->id);
    if (theirs && theirs->reuse_digest == derived->reuse_digest) others.push_back(other);
  }
  return others;
}

// A long list takes a report's flags on the listing thread, with what is
// made beside a list: at 100,000 items looking each id up in the report's
// sets held the window still for tens of milliseconds. A list that changed
// meanwhile takes them here.
void FfiVaultService::set_watchtower_flags(const app_core::services::WatchtowerFlagSets& sets) {
  sets_ = std::make_shared<const app_core::services::WatchtowerFlagSets>(sets);
  // A report ends a scan, the last bulk work of an unlock: its records, and
  // the objects of the items whose flags moved, leave their pages free.
  if (items()->size() < listing::off_thread_from || !items_by_title()) {
    show_watchtower_flags(sets);
    return release_after_paint();
  }
  run_listing([this, listed = items(), by_title = items_by_title(), sets = sets_, facts = take_facts(),
               generation = generation_, epoch = lock_epoch_]() mutable {
    auto next = app_core::services::with_watchtower_flags(*listed, *sets);
    std::optional<Beside> beside;
    if (next) {
      beside.emplace();
      std::vector<VaultItemPtr> ordered = app_core::services::in_same_order(*by_title, *listed, *next);
      beside->title_listing =
          std::make_shared<const app_core::services::TitleListing>(vault_ui::vault::list::title_listing(ordered));
      beside->title_rows = app_core::services::title_rows(*beside->title_listing);
      beside->by_title = models::make_item_list(std::move(ordered));
      beside->by_id = index_by_id(*next);
      beside->ideographs = app_core::services::PinyinHay::any_ideographs(*next);
      beside->counts = app_core::services::count_items(*next, HeldFacts(std::move(facts)));
    }
    by_title.reset();
    QMetaObject::invokeMethod(
        &guard_,
        [this, listed = std::move(listed), next = std::move(next), beside = std::move(beside), sets = std::move(sets),
         generation, epoch]() mutable {
          if (epoch != lock_epoch_) return;
          if (items() != listed) {
            if (sets == sets_) show_watchtower_flags(*sets);
          } else if (next) {
            if (generation != generation_) beside->counts.reset();
            publish(models::make_item_list(std::move(*next)), std::move(*beside));
          }
          release_after_paint();
        },
        Qt::QueuedConnection);
  });
}

Task<std::set<std::string>> FfiVaultService::search_deep_ids(const std::string& query) {
  const auto trimmed = models::trim_text(query);
  if (trimmed.empty()) return Task<std::set<std::string>>::ready(std::set<std::string>{});
  const std::string text(trimmed);
  auto call = all_vaults_scope() ? api_.search_items_deep_all(text) : api_.search_items_deep(text);
  TaskPromise<std::set<std::string>> done;
  call.then(&guard_,
            [this, done, asked = session_](bridge::Future<std::vector<bridge::ItemSummary>>::Result result) mutable {
              if (!result) {
                if (!is_ffi(result.error())) return done.complete(std::unexpected(service_error(result.error())));
                note_error(result.error(), asked);
                return done.complete(std::set<std::string>{});
              }
              std::set<std::string> ids;
              for (const auto& summary : *result) ids.insert(summary.id);
              done.complete(std::move(ids));
            });
  return done.future();
}

}  // namespace apps::orbalen::services
