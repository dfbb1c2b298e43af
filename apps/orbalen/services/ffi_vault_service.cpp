#include "apps/orbalen/services/ffi_vault_service.hpp"

#include <algorithm>
#include <utility>

#include <QTimer>

#include "app_core/async/after_repaint.hpp"
#include "app_core/models/item_merge.hpp"
#include "apps/orbalen/services/item_convert.hpp"
#include "apps/orbalen/services/service_task.hpp"
#include "base/free_memory.hpp"
#include "base/log.hpp"
#include "generated/apps/orbalen/bridge/records/ai_access.hpp"
#include "generated/apps/orbalen/bridge/records/native.hpp"
#include "generated/apps/orbalen/bridge/records/vault.hpp"
#include "generated/apps/orbalen/bridge/zelvi_bridge_api.hpp"

namespace apps::orbalen::services {

namespace models = app_core::models;
using app_core::services::BackupStats;
using app_core::services::EditSaveResult;
using app_core::services::ServiceError;
using bridge::CallError;
using models::ItemList;
using models::VaultItem;
using models::VaultItemPtr;

template <class T>
using TaskPromise = app_core::async::Promise<T, ServiceError>;

// One waited save: what the user started from, what they changed, and what
// the next attempt sends.
struct SaveState {
  VaultItem base{};
  VaultItem edited{};
  VaultItem candidate{};
  int retries = 0;
  EditSaveResult result = EditSaveResult::Saved;
  TaskPromise<EditSaveResult> done{};
};

namespace {

constexpr std::size_t batch_size = 500;
constexpr std::int64_t expiring_window_ms = 2'592'000'000;
// The range of a date-time: 100,000,000 days either side of 1970.
constexpr std::int64_t date_time_limit_ms = 8'640'000'000'000'000;

ServiceError service_error(const CallError& error) { return service_error_of(error); }

bool is_ffi(const CallError& error) noexcept { return error.kind() == bridge::CallErrorKind::Ffi; }

template <class Variant>
bool is_variant(const CallError& error) noexcept {
  return error.ffi_error() != nullptr && error.ffi_error()->is<Variant>();
}

bool is_not_unlocked(const CallError& error) noexcept { return is_variant<bridge::FfiError_NotUnlocked>(error); }

// How a batch run ends when a lock came after its start: as the core would
// have answered its next call.
CallError locked_since_start() { return CallError::ffi(bridge::FfiError(bridge::FfiError_NotUnlocked{})); }

bool in_date_range(std::int64_t ms) noexcept { return ms >= -date_time_limit_ms && ms <= date_time_limit_ms; }

// Logged unless the error only says the vault is locked.
void log_read_failure(std::string_view what, const CallError& error) {
  if (!is_not_unlocked(error)) base::log_failure(what, error.message());
}

template <class T>
bridge::Future<void> without_value(bridge::Future<T> future) {
  return future.then(nullptr, [](typename bridge::Future<T>::Result result) -> std::expected<void, CallError> {
    if (!result) return std::unexpected(result.error());
    return {};
  });
}

// The core's answer as a task: `convert` maps the value, every error goes
// to the caller as its message.
template <class T, class Convert>
auto pass_through(QObject* guard, bridge::Future<T> future, Convert convert) {
  using Out = std::invoke_result_t<Convert&, T&>;
  TaskPromise<Out> done;
  future.then(guard, [done, convert](typename bridge::Future<T>::Result result) mutable {
    if (!result) return done.complete(std::unexpected(service_error(result.error())));
    done.complete(convert(*result));
  });
  return done.future();
}

Task<void> pass_through_void(QObject* guard, bridge::Future<void> future) {
  TaskPromise<void> done;
  future.then(guard, [done](bridge::Future<void>::Result result) mutable {
    if (!result) return done.complete(std::unexpected(service_error(result.error())));
    done.complete({});
  });
  return done.future();
}

BackupStats stats_of(const bridge::BackupStatsDto& dto) {
  BackupStats stats{
      .items = dto.items, .attachments = dto.attachments, .attachments_not_restored = dto.attachments_failed};
  if (dto.earlier_import_taken_back) stats.earlier_import_taken_back = *dto.earlier_import_taken_back;
  stats.already_here = dto.already_here;
  stats.vault_name = dto.vault_name;
  return stats;
}

std::optional<std::vector<models::ItemHistoryEntry>> history_of(const std::vector<bridge::ItemHistoryEntryDto>& dtos) {
  std::vector<models::ItemHistoryEntry> entries;
  for (const auto& dto : dtos) {
    if (!in_date_range(dto.saved_at)) return std::nullopt;
    entries.push_back({.version = dto.version, .at = dto.saved_at, .alt = dto.snapshot});
  }
  return entries;
}

std::optional<std::vector<models::AiAccessEntry>> access_log_of(const std::vector<bridge::AiAccessEntryDto>& dtos) {
  std::vector<models::AiAccessEntry> entries;
  for (const auto& dto : dtos) {
    if (!in_date_range(dto.at)) return std::nullopt;
    // `via` is the record's first further optional text; its last is not kept.
    entries.push_back({.at = dto.at,
                       .client = dto.client,
                       .item_id = dto.item_id,
                       .action = dto.action,
                       .field = dto.field,
                       .via = dto.stage,
                       .unverified = dto.unverified});
  }
  return entries;
}

models::ResolvedStage stage_of(const bridge::ResolvedStageDto& dto) {
  models::ResolvedStage stage{.stage = dto.stage, .variables = {}, .links = {}};
  for (const auto& v : dto.variables)
    stage.variables.push_back({.key = v.key,
                               .secret = v.secret,
                               .description = v.description,
                               .value = v.value,
                               .status = v.error,
                               .other_stages = v.also_set_in});
  for (const auto& l : dto.links)
    stage.links.push_back({.item_id = l.item_id, .label = l.label, .title = l.title, .category_key = l.kind});
  return stage;
}

}  // namespace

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

// One stream of detail batches: the slices still to ask for, one at a time.
struct BatchRun {
  std::vector<std::pair<std::optional<std::string>, std::vector<std::string>>> slices{};
  std::size_t next = 0;
  std::uint64_t session = 0;  // the one it was started in: a lock ends it
  std::function<bridge::Future<bool>(std::vector<bridge::ItemDetail>)> sink{};
  bridge::Promise<void> done{};
};

bridge::Future<void> FfiVaultService::detail_batches(std::vector<Group> groups, DetailSink sink) {
  auto run = std::make_shared<BatchRun>();
  for (auto& group : groups)
    for (std::size_t at = 0; at < group.ids.size(); at += batch_size) {
      const auto end = std::min(at + batch_size, group.ids.size());
      run->slices.emplace_back(
          group.vault, std::vector<std::string>(std::make_move_iterator(group.ids.begin() + static_cast<long>(at)),
                                                std::make_move_iterator(group.ids.begin() + static_cast<long>(end))));
    }
  run->sink = std::move(sink);
  run->session = session_;
  auto finished = run->done.future();
  next_batch(run);
  return finished;
}

// The next slice is asked for once the sink took the last: never two calls at once.
void FfiVaultService::next_batch(std::shared_ptr<BatchRun> run) {
  if (run->session != session_) return run->done.complete(std::unexpected(locked_since_start()));
  if (run->next == run->slices.size()) return run->done.complete({});
  const auto& [vault, ids] = run->slices[run->next++];
  api_.get_items(ids, vault).then(&guard_, [this, run](bridge::Future<std::vector<Detail>>::Result result) {
    if (!result) return run->done.complete(std::unexpected(result.error()));
    // Details read before a lock go to nobody once it came.
    if (run->session != session_) return run->done.complete(std::unexpected(locked_since_start()));
    run->sink(std::move(*result)).then(&guard_, [this, run](bridge::Future<bool>::Result go) {
      if (!go || !*go) return run->done.complete({});
      next_batch(run);
    });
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
  const std::size_t end = std::min(look->next + derived_look_slice, listed.size());
  for (; look->next < end; ++look->next) {
    const VaultItem& item = *listed[look->next];
    if (item.in_trash()) continue;
    const DerivedStamp stamp{item.version, item.updated_at};
    const auto known = derived_.find(item.id);
    const auto seen = derived_stamps_.find(item.id);
    if (known != derived_.end() && seen != derived_stamps_.end() && seen->second == stamp) {
      look->table->derived.insert_or_assign(item.id, known->second);
      look->table->stamps.insert_or_assign(item.id, stamp);
      continue;
    }
    look->wanted->insert_or_assign(item.id, stamp);
    add_to_group(look->stale, item);
  }
  if (look->next < listed.size()) {
    app_core::async::run_after_repaint(guard_,
                                       [this, look = std::move(look)]() mutable { look_further(std::move(look)); });
    return;
  }
  read_stale_details(std::move(look));
}

void FfiVaultService::read_stale_details(std::shared_ptr<DerivedLook> look) {
  auto sink = [this, table = look->table, wanted = look->wanted, epoch = look->epoch](std::vector<Detail> details) {
    if (epoch != lock_epoch_) return bridge::Future<bool>::ready(false);
    for (const auto& detail : details) {
      const std::string& id = detail.summary.id;
      table->derived.insert_or_assign(id, derived_from_detail(detail));
      if (auto stamp = wanted->find(id); stamp != wanted->end()) table->stamps.insert_or_assign(id, stamp->second);
    }
    // Fetches the user waits for go first.
    return wait_detail_fetches_idle().then(nullptr, [](bridge::Future<void>::Result) { return true; });
  };
  // Reading many items (an unlock's first refresh) leaves the threads that
  // did it holding the freed memory: it goes back once all have settled.
  std::size_t stale = 0;
  for (const auto& group : look->stale) stale += group.ids.size();
  const bool bulk = stale >= batch_size;
  detail_batches(std::move(look->stale), std::move(sink))
      .then(&guard_, [this, table = look->table, number = look->number, epoch = look->epoch,
                      bulk](bridge::Future<void>::Result result) {
        if (result || is_ffi(result.error())) install_derived(number, epoch, table);
        derived_refresh_ended(bulk);
      });
}

void FfiVaultService::install_derived(std::uint64_t number, std::uint64_t epoch, std::shared_ptr<DerivedTable> table) {
  // A refresh that started before a lock, or that a newer one overtook,
  // must not replace what is there.
  if (epoch != lock_epoch_ || number < refresh_installed_) return;
  const bool unchanged = refresh_installed_ != 0 && table->derived == derived_;
  refresh_installed_ = number;
  derived_ = std::move(table->derived);
  derived_stamps_ = std::move(table->stamps);
  // The facts as they were (an unlock with nothing changed since the lock):
  // the list shown stays as it is.
  if (unchanged) return;
  ++generation_;
  // The same objects: their order by title stands.
  publish(models::make_item_list(*items()), items_by_title());
}

Task<void> FfiVaultService::derived_settled() {
  if (refreshes_running_ == 0) return app_core::async::ready_future<ServiceError>();
  derived_waiters_.emplace_back();
  return derived_waiters_.back().future();
}

// While locked the kept facts wait for the next unlock: they answer nothing.
const ItemDerived* FfiVaultService::derived_of(const std::string& id) const {
  if (loading_) return nullptr;
  auto found = derived_.find(id);
  return found == derived_.end() ? nullptr : &found->second;
}

const std::set<std::string>& FfiVaultService::reused_hash_ids() const {
  if (reused_cache_generation_ == generation_) return reused_cache_;
  std::map<ReuseDigest, int> carriers;
  for (const auto& [id, derived] : derived_)
    if (derived.reuse_digest) ++carriers[*derived.reuse_digest];
  reused_cache_.clear();
  for (const auto& [id, derived] : derived_)
    if (derived.reuse_digest && carriers[*derived.reuse_digest] > 1) reused_cache_.insert(id);
  reused_cache_generation_ = generation_;
  return reused_cache_;
}

// ---------------------------------------------------------------- predicates

namespace {
bool answers(const VaultItem& item) noexcept { return !item.in_trash() && !item.watchtower_ignored; }
}  // namespace

bool FfiVaultService::is_weak(const VaultItem& item) const {
  if (!answers(item)) return false;
  const auto* derived = derived_of(item.id);
  return item.flags.weak || (derived && derived->password_length >= 1 && derived->password_length <= 7);
}

bool FfiVaultService::is_reused(const VaultItem& item) const {
  if (!answers(item)) return false;
  return item.flags.reused || (!loading_ && reused_hash_ids().contains(item.id));
}

bool FfiVaultService::is_pwned(const VaultItem& item) const {
  return answers(item) && (item.flags.pwned || item.flags.ai_chat_exposed);
}

bool FfiVaultService::is_expired(const VaultItem& item) const {
  if (!answers(item)) return false;
  const auto* derived = derived_of(item.id);
  return item.flags.expired || (derived && derived->expires_at_ms && *derived->expires_at_ms <= now_ms());
}

bool FfiVaultService::is_expiring(const VaultItem& item) const {
  if (!answers(item)) return false;
  const auto* derived = derived_of(item.id);
  return item.flags.expiring ||
         (derived && derived->expires_at_ms && *derived->expires_at_ms <= now_ms() + expiring_window_ms);
}

bool FfiVaultService::has_no_two_factor(const VaultItem& item) const {
  if (!answers(item) || !item.two_factor_supported) return false;
  if (item.kind != models::ItemKind::Login && item.kind != models::ItemKind::EmailAccount) return false;
  const auto* derived = derived_of(item.id);
  return derived && !derived->has_totp;
}

std::vector<VaultItemPtr> FfiVaultService::reused_with(const VaultItem& item) const {
  std::vector<VaultItemPtr> others;
  const auto* derived = derived_of(item.id);
  if (!derived || !derived->reuse_digest) return others;
  for (const auto& other : *items()) {
    if (other->id == item.id || other->in_trash()) continue;
    const auto* theirs = derived_of(other->id);
    if (theirs && theirs->reuse_digest == derived->reuse_digest) others.push_back(other);
  }
  return others;
}

void FfiVaultService::set_watchtower_flags(const app_core::services::WatchtowerFlagSets& sets) {
  sets_ = std::make_shared<const app_core::services::WatchtowerFlagSets>(sets);
  VaultService::set_watchtower_flags(sets);
  // A report ends a scan, the last bulk work of an unlock: its records, and
  // the objects of the items whose flags moved, leave their pages free.
  release_after_paint();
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

// ---------------------------------------------------------------- background mutations

void FfiVaultService::run_mutation(std::function<bridge::Future<void>()> call) { finish_mutation(call()); }

void FfiVaultService::finish_mutation(bridge::Future<void> call, std::function<void()> ended) {
  call.then(&guard_, [this, ended, asked = session_](bridge::Future<void>::Result result) {
    auto failed = [this](const std::string& message) {
      base::log_failure("vault mutation failed", message);
      return load();
    };
    auto end = [ended](Task<void>::Result) {
      if (ended) ended();
    };
    if (!result) {
      note_error(result.error(), asked);
      failed(result.error().message()).then(&guard_, end);
      return;
    }
    if (callbacks_.on_changed) callbacks_.on_changed();
    load().then(&guard_, [this, failed, end](Task<void>::Result reloaded) {
      if (reloaded) return end({});
      failed(reloaded.error().message).then(&guard_, end);
    });
  });
}

void FfiVaultService::queue_versioned(const std::string& id,
                                      std::function<bridge::Future<bridge::ItemSummary>(std::uint32_t)> call,
                                      std::function<void()> ended) {
  auto& queue = queues_[id];
  queue.waiting.push_back(
      {[this, id, call = std::move(call)](std::uint32_t version) {
         return call(version).then(
             &guard_, [this, id](bridge::Future<bridge::ItemSummary>::Result result) -> std::expected<void, CallError> {
               if (!result) return std::unexpected(result.error());
               queues_[id].replied_version = result->version;
               return {};
             });
       },
       std::move(ended)});
  if (!queue.running) run_next_queued(id);
}

void FfiVaultService::run_next_queued(const std::string& id) {
  auto& queue = queues_[id];
  if (queue.waiting.empty()) return;
  queue.running = true;
  auto next = std::move(queue.waiting.front());
  queue.waiting.pop_front();
  // The version the previous mutation's reply carried, when the list has
  // not caught up with it yet.
  const auto listed = get(id);
  const std::uint32_t listed_version = listed ? static_cast<std::uint32_t>(listed->version) : 0;
  const std::uint32_t version = std::max(listed_version, queue.replied_version.value_or(0));
  next.call(version).then(&guard_, [this, id, ended = std::move(next.ended)](bridge::Future<void>::Result result) {
    finish_mutation(bridge::Future<void>::ready(std::move(result)), ended);
    queues_[id].running = false;
    run_next_queued(id);
  });
}

VaultItemPtr FfiVaultService::create(VaultItemPtr item) {
  VaultService::create(item);
  const auto vault = vault_for_new(*item);
  run_mutation([this, item, vault] {
    return api_.create_item(item_to_input(*item), vault)
        .then(&guard_,
              [this, vault](bridge::Future<bridge::ItemSummary>::Result result) -> std::expected<void, CallError> {
                if (!result) return std::unexpected(result.error());
                item_vaults_.note(result->id, vault);
                return {};
              });
  });
  return item;
}

void FfiVaultService::delete_item(const std::string& id) {
  const auto vault = vault_of(id);
  VaultService::delete_item(id);
  run_mutation([this, id, vault] { return api_.delete_item(id, vault); });
}

void FfiVaultService::permanently_delete(const std::string& id) {
  const auto vault = vault_of(id);
  VaultService::permanently_delete(id);
  run_mutation([this, id, vault] { return api_.permanently_delete_item(id, vault); });
}

void FfiVaultService::restore(const std::string& id) {
  const auto vault = vault_of(id);
  VaultService::restore(id);
  run_mutation([this, id, vault] { return api_.restore_item(id, vault); });
}

void FfiVaultService::toggle_favorite(const std::string& id) {
  const auto item = get(id);
  if (!item) return;
  const bool favorite = !item->favorite;
  const auto vault = vault_of(id);
  VaultService::toggle_favorite(id);
  queue_versioned(id, [this, id, favorite, vault](std::uint32_t version) {
    return api_.set_favorite(id, favorite, version, vault);
  });
}

void FfiVaultService::set_archived(const std::string& id, bool archived) {
  const auto item = get(id);
  if (!item) return;
  const auto vault = vault_of(id);
  // Un-archiving shows only after the reload.
  if (archived) VaultService::set_archived(id, true);
  queue_versioned(id, [this, id, archived, vault](std::uint32_t version) {
    return api_.set_archived(id, archived, version, vault);
  });
}

void FfiVaultService::set_watchtower_ignored(const std::string& id, bool ignored) {
  const auto item = get(id);
  if (!item) return;
  const auto vault = vault_of(id);
  VaultService::set_watchtower_ignored(id, ignored);
  queue_versioned(id, [this, id, ignored, vault](std::uint32_t version) {
    return api_.set_watchtower_ignored(id, ignored, version, vault);
  });
}

void FfiVaultService::set_ai_access(const std::string& id, models::AiAccess level) {
  set_ai_access_and_wait(id, level).then(nullptr, [](Task<void>::Result) {});
}

Task<void> FfiVaultService::set_ai_access_and_wait(const std::string& id, models::AiAccess level) {
  const auto item = get(id);
  if (!item) return app_core::services::refused_task<void>("no such item");
  const auto vault = vault_of(id);
  VaultService::set_ai_access(id, level);
  const bool readable = level != models::AiAccess::None;
  const bool use_only = level == models::AiAccess::Use;
  // The core's answer, kept for the end of the write and the reload behind it.
  auto failure = std::make_shared<std::optional<std::string>>();
  TaskPromise<void> stored;
  queue_versioned(
      id,
      [this, id, readable, use_only, vault, failure](std::uint32_t version) {
        return api_.set_ai_access(id, readable, use_only, version, vault)
            .then(&guard_, [failure](bridge::Future<bridge::ItemSummary>::Result result) {
              if (!result) *failure = result.error().message();
              return result;
            });
      },
      [stored, failure]() mutable {
        if (*failure) return stored.complete(std::unexpected(ServiceError{**failure}));
        stored.complete({});
      });
  return stored.future();
}

void FfiVaultService::set_reminder(const std::string& id, const std::optional<models::ItemReminder>& reminder) {
  const auto item = get(id);
  if (!item) return;
  const auto vault = vault_of(id);
  const models::TimeMs now = now_ms();
  change_item(id, [&](const VaultItem& current) {
    if (!reminder) return current.copy_with({.clear_reminder = true});
    VaultItem next = current;
    const bool anchored = reminder->anchor && !reminder->anchor->next_at;
    const auto due = anchored ? std::optional(reminder->anchor->first_on(now)) : reminder->next_due_at();
    if (due) next.reminder_due_at = due;
    next.reminder_lead_days = reminder->effective_lead_days();
    return next;
  });
  std::optional<bridge::ReminderDto> dto;
  if (reminder) dto = reminder_to_dto(*reminder);
  queue_versioned(id,
                  [this, id, dto, vault](std::uint32_t version) { return api_.set_reminder(id, dto, version, vault); });
}

Task<void> FfiVaultService::mark_reminder_done(const std::string& id) {
  const auto item = get(id);
  if (!item) return app_core::async::ready_future<ServiceError>();
  const auto vault = vault_of(id);
  // Completes once the write and the reload behind it have ended, so that
  // a later write (an undo) names the version the item has then.
  TaskPromise<void> ended;
  queue_versioned(
      id, [this, id, vault](std::uint32_t version) { return api_.mark_reminder_done(id, version, vault); },
      [ended]() mutable { ended.complete({}); });
  return ended.future();
}

Task<void> FfiVaultService::record_use(const std::string& id) {
  const auto item = get(id);
  if (!item) return app_core::async::ready_future<ServiceError>();
  const auto vault = vault_of(id);
  const models::TimeMs now = now_ms();
  change_item(id, [&](const VaultItem& current) { return current.copy_with({.last_used_at = now}); });
  TaskPromise<void> done;
  api_.record_item_use(id, vault).then(&guard_,
                                       [this, done, asked = session_](bridge::Future<void>::Result result) mutable {
                                         if (!result) note_error(result.error(), asked);
                                         done.complete({});
                                       });
  return done.future();
}

// ---------------------------------------------------------------- waited mutations

Task<std::string> FfiVaultService::create_and_wait(VaultItemPtr item) {
  VaultService::create(item);
  TaskPromise<std::string> done;
  const auto vault = vault_for_new(*item);
  api_.create_item(item_to_input(*item), vault)
      .then(&guard_, [this, done, vault, asked = session_](bridge::Future<bridge::ItemSummary>::Result result) mutable {
        if (result) {
          item_vaults_.note(result->id, vault);
          if (callbacks_.on_changed) callbacks_.on_changed();
          load().then(&guard_, [done, id = result->id](Task<void>::Result) mutable { done.complete(id); });
          return;
        }
        const CallError error = result.error();
        note_error(error, asked);
        base::log_failure("vault create failed", error.message());
        load().then(&guard_, [done, error](Task<void>::Result) mutable {
          done.complete(std::unexpected(service_error(error)));
        });
      });
  return done.future();
}

Task<void> FfiVaultService::create_each_and_wait(std::vector<VaultItemPtr> items, CreateSink each,
                                                 AfterRefusal after_refusal) {
  // Without the optimistic insert and the reload after each item: one
  // reload at the end keeps a large import linear.
  struct Creates {
    std::vector<VaultItemPtr> items{};
    CreateSink each{};
    AfterRefusal after_refusal = AfterRefusal::go_on;
    std::size_t done = 0;
    std::size_t stored = 0;
    TaskPromise<void> promise{};
    std::function<void()> step{};
  };
  auto run = std::make_shared<Creates>();
  run->items = std::move(items);
  run->each = std::move(each);
  run->after_refusal = after_refusal;
  std::weak_ptr<Creates> weak = run;
  run->step = [this, weak] {
    auto creates = weak.lock();
    if (!creates) return;
    if (creates->done == creates->items.size()) {
      if (creates->stored > 0 && callbacks_.on_changed) callbacks_.on_changed();
      load().then(&guard_, [creates](Task<void>::Result) { creates->promise.complete({}); });
      return;
    }
    const auto& item = *creates->items[creates->done];
    const auto vault = vault_for_new(item);
    api_.create_item(item_to_input(item), vault)
        .then(&guard_, [this, creates, vault, asked = session_](bridge::Future<bridge::ItemSummary>::Result result) {
          const std::size_t index = creates->done++;
          if (result) {
            item_vaults_.note(result->id, vault);
            ++creates->stored;
            if (creates->each) creates->each(index, result->id);
          } else {
            const CallError error = result.error();
            note_error(error, asked);
            base::log_failure("vault create failed", error.message());
            if (creates->after_refusal == AfterRefusal::stop) creates->done = creates->items.size();
            if (creates->each) creates->each(index, std::unexpected(service_error(error)));
          }
          auto step = creates->step;
          step();
        });
  };
  auto finished = run->promise.future();
  auto step = run->step;
  step();
  return finished;
}

Task<EditSaveResult> FfiVaultService::update_and_wait(const VaultItem& edited, const VaultItem& started_from) {
  const models::TimeMs now = now_ms();
  change_item(edited.id, [&](const VaultItem&) {
    VaultItem next = edited;
    next.updated_at = now;
    next.version = edited.version + 1;
    return next;
  });
  auto save = std::make_shared<SaveState>();
  save->base = started_from;
  save->edited = edited;
  save->candidate = edited;
  save_attempt(save);
  return save->done.future();
}

namespace {

// Ends a save with `message`, after the reload.
void end_save(FfiVaultService& store, QObject* guard, const std::shared_ptr<SaveState>& save, std::string message) {
  base::log_failure("vault update failed", message);
  store.refresh().then(
      guard, [save, message](Task<void>::Result) { save->done.complete(std::unexpected(ServiceError{message})); });
}

}  // namespace

void FfiVaultService::save_attempt(std::shared_ptr<SaveState> save) {
  const std::string id = save->edited.id;
  const auto vault = vault_of(id);
  const std::uint64_t asked = session_;
  auto retry_from_current = [this, save, id, asked](const CallError& cause) {
    fetch_detail(id).then(&guard_, [this, save, cause, asked](Task<VaultItemPtr>::Result current) {
      if (!current) return end_save(*this, &guard_, save, current.error().message);
      if (!*current) {
        note_error(cause, asked);
        return end_save(*this, &guard_, save, cause.message());
      }
      auto merged = models::merge_item_edit(save->base, save->edited, **current);
      if (merged.conflict && save->result == EditSaveResult::Saved)
        save->result = EditSaveResult::OtherVersionInHistory;
      ++save->retries;
      save->candidate = std::move(merged.item);
      save_attempt(save);
    });
  };
  api_.update_item(id, static_cast<std::uint32_t>(save->candidate.version), item_to_input(save->candidate), vault)
      .then(&guard_,
            [this, save, id, vault, asked, retry_from_current](bridge::Future<bridge::ItemSummary>::Result result) {
              if (result) {
                if (callbacks_.on_changed) callbacks_.on_changed();
                load().then(&guard_, [save](Task<void>::Result) { save->done.complete(save->result); });
                return;
              }
              const CallError error = result.error();
              const bool conflict = is_variant<bridge::FfiError_VersionConflict>(error);
              const bool missing = is_variant<bridge::FfiError_NotFound>(error);
              if (!(conflict || missing) || save->retries > 2) {
                note_error(error, asked);
                return end_save(*this, &guard_, save, error.message());
              }
              if (conflict) return retry_from_current(error);
              api_.restore_item(id, vault).then(
                  &guard_, [this, save, error, asked, retry_from_current](bridge::Future<void>::Result restored) {
                    if (!restored) {
                      note_error(restored.error(), asked);
                      return end_save(*this, &guard_, save, restored.error().message());
                    }
                    save->result = EditSaveResult::RestoredFromTrash;
                    retry_from_current(error);
                  });
            });
}

Task<std::vector<std::string>> FfiVaultService::update_many_and_wait(const std::vector<VaultItemPtr>& items,
                                                                     std::function<void(int done)> progress) {
  struct Many {
    std::vector<VaultItemPtr> items{};
    std::size_t done = 0;
    std::vector<std::string> failed{};
    std::function<void(int)> progress{};
    TaskPromise<std::vector<std::string>> promise{};
    std::function<void()> step{};
  };
  auto many = std::make_shared<Many>();
  many->items = items;
  many->progress = std::move(progress);
  std::weak_ptr<Many> weak = many;
  many->step = [this, weak] {
    auto run = weak.lock();
    if (!run) return;
    if (run->done == run->items.size()) {
      if (run->failed.size() < run->items.size() && callbacks_.on_changed) callbacks_.on_changed();
      load().then(&guard_, [run](Task<void>::Result) { run->promise.complete(run->failed); });
      return;
    }
    const auto& item = *run->items[run->done];
    api_.update_item(item.id, static_cast<std::uint32_t>(item.version), item_to_input(item), vault_of(item.id))
        .then(&guard_, [this, run, asked = session_](bridge::Future<bridge::ItemSummary>::Result result) {
          const auto& id = run->items[run->done]->id;
          if (!result) {
            note_error(result.error(), asked);
            base::log_failure("vault batch update failed", result.error().message());
            run->failed.push_back(id);
          }
          ++run->done;
          if (run->progress) run->progress(static_cast<int>(run->done));
          auto step = run->step;
          step();
        });
  };
  auto future = many->promise.future();
  auto start = many->step;
  start();
  return future;
}

// ---------------------------------------------------------------- attachments, moves, backups

Task<base::SecretBytes> FfiVaultService::read_attachment(const std::string& id, const std::string& attachment_id) {
  return pass_through(&guard_, api_.read_attachment(id, attachment_id, vault_of(id)),
                      [](base::SecretBytes& bytes) { return std::move(bytes); });
}

Task<models::AttachmentMeta> FfiVaultService::add_attachment(const std::string& id, base::SecretBytes bytes,
                                                             const std::string& file_name,
                                                             const std::string& mime_type) {
  TaskPromise<models::AttachmentMeta> done;
  api_.add_attachment(id, file_name, mime_type, bytes, vault_of(id))
      .then(&guard_, [this, done](bridge::Future<bridge::AttachmentDto>::Result result) mutable {
        if (!result) return done.complete(std::unexpected(service_error(result.error())));
        models::AttachmentMeta meta{
            .id = result->id, .name = result->filename, .mime_type = result->mime_type, .size = result->size_bytes};
        load().then(&guard_, [done, meta](Task<void>::Result) mutable { done.complete(meta); });
      });
  return done.future();
}

Task<void> FfiVaultService::remove_attachment(const std::string& id, const std::string& attachment_id) {
  TaskPromise<void> done;
  api_.remove_attachment(id, attachment_id, vault_of(id))
      .then(&guard_, [this, done](bridge::Future<void>::Result result) mutable {
        if (!result) return done.complete(std::unexpected(service_error(result.error())));
        load().then(&guard_, [done](Task<void>::Result) mutable { done.complete({}); });
      });
  return done.future();
}

Task<void> FfiVaultService::move_item(const std::string& id, const std::string& target_vault_id) {
  TaskPromise<void> done;
  without_value(api_.move_item(id, vault_of(id), target_vault_id))
      .then(&guard_, [this, done, id, target_vault_id, asked = session_](bridge::Future<void>::Result result) mutable {
        if (!result) {
          if (is_ffi(result.error())) note_error(result.error(), asked);
          return done.complete(std::unexpected(service_error(result.error())));
        }
        item_vaults_.note(id, target_vault_id);
        load().then(&guard_, [done](Task<void>::Result) mutable { done.complete({}); });
      });
  return done.future();
}

Task<BackupStats> FfiVaultService::export_encrypted_backup(const std::string& path,
                                                           const base::SecretString& password) {
  return pass_through(&guard_, api_.export_encrypted_backup(path, password),
                      [](const bridge::BackupStatsDto& dto) { return stats_of(dto); });
}

Task<BackupStats> FfiVaultService::import_encrypted_backup(const std::string& path,
                                                           const base::SecretString& password) {
  TaskPromise<BackupStats> done;
  api_.import_encrypted_backup(path, password)
      .then(&guard_, [this, done](bridge::Future<bridge::BackupStatsDto>::Result result) mutable {
        if (!result) return done.complete(std::unexpected(service_error(result.error())));
        load().then(&guard_, [done, stats = stats_of(*result)](Task<void>::Result) mutable { done.complete(stats); });
      });
  return done.future();
}

// ---------------------------------------------------------------- history, AI access, project stages

Task<std::vector<models::ItemHistoryEntry>> FfiVaultService::list_history(const std::string& id) {
  using Entries = std::vector<models::ItemHistoryEntry>;
  TaskPromise<Entries> done;
  api_.list_item_history(id, vault_of(id))
      .then(&guard_, [done](bridge::Future<std::vector<bridge::ItemHistoryEntryDto>>::Result result) mutable {
        if (!result) {
          if (!is_ffi(result.error())) return done.complete(std::unexpected(service_error(result.error())));
          base::log_failure("FfiVaultService listHistory failed", result.error().message());
          return done.complete(Entries{});
        }
        auto entries = history_of(*result);
        if (!entries) return done.complete(std::unexpected(ServiceError{"history time out of range"}));
        done.complete(std::move(*entries));
      });
  return done.future();
}

Task<VaultItemPtr> FfiVaultService::get_history_detail(const std::string& id, std::int64_t version,
                                                       const std::optional<std::string>& alt) {
  TaskPromise<VaultItemPtr> done;
  const auto vault = vault_of(id);
  api_.get_item_history(id, static_cast<std::uint32_t>(version), alt, vault)
      .then(&guard_, [done, vault](bridge::Future<Detail>::Result result) mutable {
        if (result) {
          auto item = detail_to_item(*result);
          if (!item.vault_id) item.vault_id = vault;
          return done.complete(models::share(std::move(item)));
        }
        if (!is_ffi(result.error())) return done.complete(std::unexpected(service_error(result.error())));
        base::log_failure("FfiVaultService getHistoryDetail failed", result.error().message());
        done.complete(VaultItemPtr());
      });
  return done.future();
}

Task<VaultItemPtr> FfiVaultService::restore_version(const std::string& id, std::int64_t version,
                                                    const std::optional<std::string>& alt) {
  TaskPromise<VaultItemPtr> done;
  api_.restore_item_version(id, static_cast<std::uint32_t>(version), alt, vault_of(id))
      .then(&guard_, [this, done, id](bridge::Future<bridge::ItemSummary>::Result result) mutable {
        if (!result) return done.complete(std::unexpected(service_error(result.error())));
        load().then(&guard_, [this, done, id, summary = *result](Task<void>::Result) mutable {
          auto listed = get(id);
          done.complete(listed ? listed : from_vault(summary_to_item(summary, *sets_), vault_of(id)));
        });
      });
  return done.future();
}

Task<std::vector<models::AiAccessEntry>> FfiVaultService::ai_access_log() {
  using Entries = std::vector<models::AiAccessEntry>;
  TaskPromise<Entries> done;
  api_.ai_access_list().then(
      &guard_,
      [this, done, asked = session_](bridge::Future<std::vector<bridge::AiAccessEntryDto>>::Result result) mutable {
        if (!result) {
          note_error(result.error(), asked);
          return done.complete(Entries{});
        }
        done.complete(access_log_of(*result).value_or(Entries{}));
      });
  return done.future();
}

Task<std::vector<models::AiTempGrant>> FfiVaultService::ai_temp_grants() {
  using Grants = std::vector<models::AiTempGrant>;
  TaskPromise<Grants> done;
  api_.list_ai_temp_grants().then(
      &guard_, [done](bridge::Future<std::vector<bridge::AiTempGrant>>::Result result) mutable {
        Grants grants;
        if (result)
          for (const auto& g : *result)
            grants.push_back(
                {.item_id = g.item_id, .client = g.client, .can_view = !g.use_only});  // the core sends "use only"
        done.complete(std::move(grants));
      });
  return done.future();
}

Task<void> FfiVaultService::revoke_ai_temp_grant(const std::string& item_id, const std::string& client) {
  return pass_through_void(&guard_, api_.revoke_ai_temp_grant(item_id, client));
}

Task<void> FfiVaultService::revoke_all_ai_temp_grants() {
  return pass_through_void(&guard_, api_.revoke_all_ai_temp_grants());
}

Task<std::vector<models::AllowedBrowserExtension>> FfiVaultService::allowed_browser_extensions() {
  return pass_through(&guard_, api_.web_extension_list(), [](const std::vector<bridge::AllowedWebExtension>& listed) {
    std::vector<models::AllowedBrowserExtension> out;
    out.reserve(listed.size());
    for (const auto& entry : listed) out.push_back({entry.browser, entry.extension, entry.allowed_at_ms});
    return out;
  });
}

// One that was already gone is taken back all the same.
Task<void> FfiVaultService::revoke_browser_extension(const std::string& browser, const std::string& extension) {
  return pass_through_void(&guard_, without_value(api_.web_extension_revoke(browser, extension)));
}

Task<std::optional<models::ResolvedStage>> FfiVaultService::resolve_project_stage(const std::string& id,
                                                                                  const std::string& stage) {
  using Resolved = std::optional<models::ResolvedStage>;
  TaskPromise<Resolved> done;
  api_.resolve_project_stage(id, stage, vault_of(id))
      .then(&guard_, [this, done, asked = session_](bridge::Future<bridge::ResolvedStageDto>::Result result) mutable {
        if (!result) {
          note_error(result.error(), asked);
          return done.complete(Resolved());
        }
        done.complete(Resolved(stage_of(*result)));
      });
  return done.future();
}

}  // namespace apps::orbalen::services
