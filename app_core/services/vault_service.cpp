#include "app_core/services/vault_service.hpp"

#include <algorithm>
#include <unordered_map>

#include <fmt/format.h>
#include "base/utf8.hpp"

namespace app_core::services {

using models::ItemList;
using models::VaultItem;
using models::VaultItemPtr;

namespace {

template <class T>
Task<T> unsupported(std::string_view operation) {
  return Task<T>::failed(ServiceError{unsupported_operation_message(operation)});
}

bool has_text(const models::OptionalSecret& secret) noexcept { return secret && !secret->empty(); }

}  // namespace

std::string unsupported_operation_message(std::string_view operation) {
  return fmt::format(
      "{} is part of the FFI-only contract on VaultService. Subclass FfiVaultService "
      "(apps/orbalen/lib/src/services/) provides the real implementation; the mock backend deliberately does not.",
      operation);
}

VaultService::VaultService(const base::Clock& clock) : clock_(clock), items_(models::make_item_list({})) {}

VaultService::~VaultService() = default;

VaultService::IdIndex VaultService::index_by_id(const std::vector<VaultItemPtr>& items) {
  IdIndex by_id;
  by_id.reserve(items.size());
  for (std::uint32_t at = 0; at < items.size(); ++at) by_id.emplace_back(items[at]->id, at);
  std::sort(by_id.begin(), by_id.end());
  return by_id;
}

void VaultService::publish(ItemList items, ItemList by_title, IdIndex by_id) {
  // The index of the list before serves no lookup from now on, and would
  // keep that list's items alive.
  by_id_.clear();
  by_id_for_.reset();
  scanned_for_.reset();
  // The reused-password set is made for each list, and keeps its list's
  // items (their passwords among them) alive.
  reused_for_.reset();
  reused_ids_.clear();
  // An empty list (a lock's) has no texts to take over: nothing of the
  // items listed before stays, their texts and readings included.
  if (items->empty()) {
    search_for_.reset();
    search_texts_ = {};
    search_at_ = {};
    pinyin_.forget();
  }
  items_ = std::move(items);
  items_by_title_ = by_title && by_title->size() == items_->size() ? std::move(by_title) : nullptr;
  if (!by_id.empty() && by_id.size() == items_->size()) {
    by_id_ = std::move(by_id);
    by_id_for_ = items_;
  }
  pinyin_.expect_items(*items_);
  if (publisher_) publisher_(items_);
}

bool VaultService::change_item(std::string_view id, const std::function<VaultItem(const VaultItem&)>& change) {
  std::vector<VaultItemPtr> next = *items_;
  bool found = false;
  for (auto& item : next) {
    if (item->id != id) continue;
    item = models::share(change(*item));
    found = true;
  }
  publish(models::make_item_list(std::move(next)));
  return found;
}

VaultItemPtr VaultService::get(std::string_view id) const {
  // Built once per list: screens ask for one item after another (a batch
  // of thousands on an unlock), and a scan each would make that quadratic.
  // A new list's first lookup (the selected item, as the list arrives) is
  // a scan: a fraction of the index's cost, and the first rows wait for it.
  if (by_id_for_ != items_ && scanned_for_ != items_) {
    scanned_for_ = items_;
    const auto found = std::find_if(items_->begin(), items_->end(), [&](const auto& item) { return item->id == id; });
    return found == items_->end() ? nullptr : *found;
  }
  if (by_id_for_ != items_) {
    by_id_ = index_by_id(*items_);
    by_id_for_ = items_;
  }
  // The first of an id listed twice, as a scan would find it.
  const auto found = std::lower_bound(by_id_.begin(), by_id_.end(), id,
                                      [](const auto& held, std::string_view wanted) { return held.first < wanted; });
  return found == by_id_.end() || found->first != id ? nullptr : (*items_)[found->second];
}

namespace {

using ItemPlaces = QHash<const VaultItem*, std::uint32_t>;

// Each object of the list with the first position it is listed at: walked
// from the end, so that an object listed twice keeps its first.
ItemPlaces places_of(const std::vector<VaultItemPtr>& items) {
  ItemPlaces places;
  places.reserve(static_cast<qsizetype>(items.size()));
  for (std::size_t at = items.size(); at-- > 0;) places.insert(items[at].get(), static_cast<std::uint32_t>(at));
  return places;
}

std::optional<std::size_t> place_of(const ItemPlaces& places, const VaultItem* item) {
  const auto found = places.constFind(item);
  if (found == places.constEnd()) return std::nullopt;
  return *found;
}

}  // namespace

const std::vector<SearchFields>& VaultService::search_texts() {
  if (search_for_ == items_) return search_texts_;
  // Unchanged items are the same objects in the new list: their text is
  // taken over, so a change costs only the changed items' text.
  std::vector<SearchFields> previous = std::move(search_texts_);
  const ItemPlaces previous_at = std::move(search_at_);
  search_texts_.clear();
  search_texts_.reserve(items_->size());
  search_at_ = places_of(*items_);
  for (std::size_t at = 0; at < items_->size(); ++at) {
    const VaultItem* item = (*items_)[at].get();
    if (const std::size_t first = *place_of(search_at_, item); first != at) {
      search_texts_.push_back(search_texts_[first]);  // the same object listed twice
      continue;
    }
    if (auto old = place_of(previous_at, item); old && !previous[*old].listed.empty()) {
      search_texts_.push_back(std::move(previous[*old]));
      previous[*old].listed.clear();
      continue;
    }
    search_texts_.push_back(search_fields_of(*item, pinyin_));
  }
  search_for_ = items_;
  return search_texts_;
}

ItemList VaultService::list(const VaultFilter& filter) {
  const std::string q = filter.normalized_query();
  std::vector<VaultItemPtr> matched;
  const auto& texts = q.empty() ? search_texts_ : search_texts();
  for (std::size_t at = 0; at < items_->size(); ++at) {
    const auto& item = *(*items_)[at];
    if (!filter.in_section(item)) continue;
    if (!q.empty() && texts[at].listed.find(q) == std::string::npos && texts[at].pinyin.find(q) == std::string::npos &&
        !filter.deep_match_ids.contains(item.id))
      continue;
    matched.push_back((*items_)[at]);
  }
  std::stable_sort(matched.begin(), matched.end(),
                   [](const VaultItemPtr& a, const VaultItemPtr& b) { return a->updated_at > b->updated_at; });
  return models::make_item_list(std::move(matched));
}

ItemList VaultService::rank_by_search_match(const ItemList& items, std::string_view query) {
  // A blank query ranks nothing: the texts are not prepared for it.
  if (models::trim_text(query).empty()) return items;
  const auto& texts = search_texts();
  return services::rank_by_search_match(items, query, pinyin_, [&](const VaultItem& item) -> const SearchFields* {
    const auto found = place_of(search_at_, &item);
    return found ? &texts[*found] : nullptr;
  });
}

bool VaultService::search_text_holds(const VaultItem& item, std::string_view q) {
  const auto& texts = search_texts();
  const auto found = place_of(search_at_, &item);
  if (!found) return listed_hay(item).find(q) != std::string::npos || pinyin_.of(item).find(q) != std::string::npos;
  const SearchFields& text = texts[*found];
  return text.listed.find(q) != std::string::npos || text.pinyin.find(q) != std::string::npos;
}

int VaultService::count_if(const std::function<bool(const VaultItem&)>& predicate) const {
  return static_cast<int>(std::count_if(items_->begin(), items_->end(), [&](const auto& p) { return predicate(*p); }));
}

namespace {

bool counted_live(const VaultItem& i) noexcept { return !i.in_trash() && !i.archived_at; }
bool counted_favorite(const VaultItem& i) noexcept { return i.favorite && counted_live(i); }
bool counted_passkey(const VaultItem& i) { return i.is_passkey() && !i.in_trash(); }

}  // namespace

std::map<models::ItemKind, int> VaultService::kind_counts() const {
  std::map<models::ItemKind, int> counts;
  for (const auto& item : *items_)
    if (counted_live(*item)) ++counts[item->kind];
  return counts;
}

// Each item is looked at once: tens of thousands of records are far apart
// in memory, and a pass per count would fetch each a dozen times.
ItemCounts VaultService::counts() const {
  ItemCounts counts;
  for (const auto& listed : *items_) {
    const VaultItem& item = *listed;
    if (counted_live(item)) {
      ++counts.total;
      ++counts.kinds[item.kind];
    }
    counts.favorites += counted_favorite(item);
    counts.trash += item.in_trash();
    counts.archived += item.is_archived();
    counts.ai_readable += is_ai_readable(item);
    counts.passkeys += counted_passkey(item);
    counts.expired += is_expired(item);
    counts.expiring += is_expiring(item);
    counts.no_two_factor += has_no_two_factor(item);
    counts.reused += is_reused(item);
    counts.weak += is_weak(item);
    counts.pwned += is_pwned(item);
  }
  return counts;
}

int VaultService::total() const { return count_if(counted_live); }
int VaultService::favorite_count() const { return count_if(counted_favorite); }
int VaultService::trash_count() const {
  return count_if([](const VaultItem& i) { return i.in_trash(); });
}
int VaultService::archived_count() const {
  return count_if([](const VaultItem& i) { return i.is_archived(); });
}
int VaultService::ai_readable_count() const {
  return count_if([this](const VaultItem& i) { return is_ai_readable(i); });
}
int VaultService::passkey_count() const { return count_if(counted_passkey); }
int VaultService::reused_count() const {
  return count_if([this](const VaultItem& i) { return is_reused(i); });
}

std::vector<VaultItemPtr> VaultService::reused_with(const VaultItem& item) const {
  std::vector<VaultItemPtr> others;
  if (!has_text(item.password)) return others;
  for (const auto& other : *items_)
    if (other->id != item.id && !other->in_trash() && other->password == item.password) others.push_back(other);
  return others;
}

const std::set<std::string>& VaultService::reused_ids() const {
  if (reused_for_ == items_) return reused_ids_;
  std::unordered_map<std::string_view, int> carriers;
  for (const auto& item : *items_)
    if (!item->in_trash() && has_text(item->password)) ++carriers[item->password->view()];
  reused_ids_.clear();
  for (const auto& item : *items_)
    if (!item->in_trash() && has_text(item->password) && carriers[item->password->view()] > 1)
      reused_ids_.insert(item->id);
  reused_for_ = items_;
  ++reused_builds_;
  return reused_ids_;
}

bool VaultService::is_ai_readable(const VaultItem& item) const { return !item.in_trash() && item.ai_readable; }

bool VaultService::is_expired(const VaultItem& item) const {
  return !item.in_trash() && !item.watchtower_ignored && item.flags.expired;
}

bool VaultService::is_expiring(const VaultItem& item) const {
  return !item.in_trash() && !item.watchtower_ignored && item.flags.expiring;
}

bool VaultService::is_reused(const VaultItem& item) const {
  if (item.in_trash() || item.watchtower_ignored) return false;
  return item.flags.reused || (has_text(item.password) && reused_ids().contains(item.id));
}

bool VaultService::is_weak(const VaultItem& item) const {
  if (item.in_trash() || item.watchtower_ignored) return false;
  if (item.flags.weak) return true;
  const std::size_t length = item.password ? base::utf16_length(item.password->view()) : 0;
  return length >= 1 && length <= 7;
}

bool VaultService::is_pwned(const VaultItem& item) const {
  return !item.in_trash() && !item.watchtower_ignored && (item.flags.pwned || item.flags.ai_chat_exposed);
}

bool VaultService::has_no_two_factor(const VaultItem& item) const {
  if (item.in_trash() || item.watchtower_ignored || !item.two_factor_supported) return false;
  const bool kind = item.kind == models::ItemKind::Login || item.kind == models::ItemKind::EmailAccount;
  return kind && !has_text(item.totp);
}

Task<VaultItemPtr> VaultService::fetch_detail(const std::string& id) { return Task<VaultItemPtr>::ready(get(id)); }

Task<void> VaultService::fetch_details_in_batches(const std::vector<VaultItemPtr>& items, BatchSink sink) {
  std::vector<VaultItemPtr> details;
  for (const auto& item : items)
    if (auto detail = get(item->id)) details.push_back(std::move(detail));
  sink(models::make_item_list(std::move(details)));
  return done_task();
}

namespace {

constexpr std::size_t paced_slice_size = 500;

struct PacedRun {
  std::vector<VaultItemPtr> details{};
  std::size_t next = 0;
  VaultService::PacedBatchSink sink{};
  async::Promise<void, ServiceError> done{};
};

void next_paced_slice(const std::shared_ptr<PacedRun>& run) {
  if (run->next >= run->details.size()) return run->done.complete({});
  const auto from = run->details.begin() + static_cast<std::ptrdiff_t>(run->next);
  const std::size_t count = std::min(paced_slice_size, run->details.size() - run->next);
  run->next += count;
  run->sink(models::make_item_list(std::vector<VaultItemPtr>(from, from + static_cast<std::ptrdiff_t>(count))))
      .then(nullptr, [run](Task<void>::Result go) {
        if (!go) return run->done.complete({});
        next_paced_slice(run);
      });
}

}  // namespace

Task<void> VaultService::fetch_details_paced(const std::vector<VaultItemPtr>& items, PacedBatchSink sink) {
  auto run = std::make_shared<PacedRun>();
  for (const auto& item : items)
    if (auto detail = get(item->id)) run->details.push_back(std::move(detail));
  run->sink = std::move(sink);
  auto finished = run->done.future();
  next_paced_slice(run);
  return finished;
}

Task<std::set<std::string>> VaultService::search_deep_ids(const std::string&) {
  return Task<std::set<std::string>>::ready(std::set<std::string>{});
}

Task<std::vector<models::ItemHistoryEntry>> VaultService::list_history(const std::string&) {
  return Task<std::vector<models::ItemHistoryEntry>>::ready(std::vector<models::ItemHistoryEntry>{});
}

Task<VaultItemPtr> VaultService::get_history_detail(const std::string&, std::int64_t,
                                                    const std::optional<std::string>&) {
  return unsupported<VaultItemPtr>("getHistoryDetail");
}

Task<std::vector<models::AiAccessEntry>> VaultService::ai_access_log() {
  return Task<std::vector<models::AiAccessEntry>>::ready(std::vector<models::AiAccessEntry>{});
}

Task<std::vector<models::AiTempGrant>> VaultService::ai_temp_grants() {
  return Task<std::vector<models::AiTempGrant>>::ready(std::vector<models::AiTempGrant>{});
}

Task<std::optional<models::ResolvedStage>> VaultService::resolve_project_stage(const std::string&, const std::string&) {
  return Task<std::optional<models::ResolvedStage>>::ready(std::optional<models::ResolvedStage>{});
}

Task<base::SecretBytes> VaultService::read_attachment(const std::string&, const std::string&) {
  return unsupported<base::SecretBytes>("readAttachment");
}

VaultItemPtr VaultService::create(VaultItemPtr item) {
  std::vector<VaultItemPtr> next = *items_;
  next.push_back(item);
  publish(models::make_item_list(std::move(next)));
  return item;
}

namespace {

// One create at a time; a create that completes at once continues the loop
// here instead of nesting a call per item.
struct CreateRun {
  VaultService* service;
  std::vector<VaultItemPtr> items;
  VaultService::CreateSink each;
  VaultService::AfterRefusal after_refusal;
  std::size_t next = 0;
  bool stepping = false;
  bool resume = false;
  async::Promise<void, ServiceError> done{};
};

void advance_creates(const std::shared_ptr<CreateRun>& run) {
  if (run->stepping) {
    run->resume = true;
    return;
  }
  run->stepping = true;
  do {
    run->resume = false;
    if (run->next == run->items.size()) {
      run->done.complete({});
      break;
    }
    const std::size_t index = run->next++;
    run->service->create_and_wait(run->items[index]).then(nullptr, [run, index](VaultService::CreateOutcome outcome) {
      if (!outcome && run->after_refusal == VaultService::AfterRefusal::stop) run->next = run->items.size();
      if (run->each) run->each(index, std::move(outcome));
      advance_creates(run);
    });
  } while (run->resume);
  run->stepping = false;
}

}  // namespace

Task<std::string> VaultService::create_and_wait(VaultItemPtr item) {
  return Task<std::string>::ready(create(std::move(item))->id);
}

Task<void> VaultService::create_each_and_wait(std::vector<VaultItemPtr> items, CreateSink each,
                                              AfterRefusal after_refusal) {
  auto run = std::make_shared<CreateRun>(CreateRun{this, std::move(items), std::move(each), after_refusal});
  auto finished = run->done.future();
  advance_creates(run);
  return finished;
}

std::expected<VaultItemPtr, ServiceError> VaultService::update(const VaultItem& item) {
  const models::TimeMs now = now_ms();
  const bool found = change_item(item.id, [&](const VaultItem& current) {
    VaultItem next = item;
    next.updated_at = now;
    next.version = current.version + 1;
    return next;
  });
  if (!found) return std::unexpected(ServiceError{fmt::format("update: no item with id {}", item.id)});
  return get(item.id);
}

Task<EditSaveResult> VaultService::update_and_wait(const VaultItem& edited, const VaultItem&) {
  auto stored = update(edited);
  if (!stored) return Task<EditSaveResult>::failed(stored.error());
  return Task<EditSaveResult>::ready(EditSaveResult::Saved);
}

Task<std::vector<std::string>> VaultService::update_many_and_wait(const std::vector<VaultItemPtr>& items,
                                                                  std::function<void(int done)> progress) {
  std::vector<std::string> failed;
  int done_count = 0;
  for (const auto& item : items) {
    if (!update(*item)) failed.push_back(item->id);
    if (progress) progress(++done_count);
  }
  return Task<std::vector<std::string>>::ready(std::move(failed));
}

void VaultService::delete_item(const std::string& id) {
  const models::TimeMs now = now_ms();
  change_item(id, [&](const VaultItem& item) { return item.copy_with({.deleted_at = std::optional(now)}); });
}

void VaultService::restore(const std::string& id) {
  change_item(id, [](const VaultItem& item) { return item.copy_with({.deleted_at = models::cleared_time()}); });
}

void VaultService::permanently_delete(const std::string& id) {
  std::vector<VaultItemPtr> next;
  next.reserve(items_->size());
  for (const auto& item : *items_)
    if (item->id != id) next.push_back(item);
  publish(models::make_item_list(std::move(next)));
}

void VaultService::toggle_favorite(const std::string& id) {
  change_item(id, [](const VaultItem& item) { return item.copy_with({.favorite = !item.favorite}); });
}

void VaultService::set_archived(const std::string& id, bool archived) {
  const models::TimeMs now = now_ms();
  change_item(id, [&](const VaultItem& item) {
    VaultItem next = item;
    next.archived_at = archived ? std::optional(now) : std::nullopt;
    return next;
  });
}

void VaultService::set_watchtower_ignored(const std::string& id, bool ignored) {
  change_item(id, [&](const VaultItem& item) { return item.copy_with({.watchtower_ignored = ignored}); });
}

void VaultService::set_ai_access(const std::string& id, models::AiAccess level) {
  change_item(id, [&](const VaultItem& item) {
    return item.copy_with(
        {.ai_readable = level != models::AiAccess::None, .ai_use_only = level == models::AiAccess::Use});
  });
}

Task<void> VaultService::set_ai_access_and_wait(const std::string& id, models::AiAccess level) {
  set_ai_access(id, level);
  return done_task();
}

void VaultService::set_reminder(const std::string& id, const std::optional<models::ItemReminder>& reminder) {
  change_item(id, [&](const VaultItem& item) {
    if (!reminder) return item.copy_with({.clear_reminder = true});
    VaultItem next = item;
    if (auto due = reminder->next_due_at()) next.reminder_due_at = due;
    next.reminder_lead_days = reminder->effective_lead_days();
    // Kept so that marking it done can work out the next due time.
    next.reminder = reminder;
    return next;
  });
}

void VaultService::set_watchtower_flags(const WatchtowerFlagSets& sets) {
  std::vector<VaultItemPtr> next;
  next.reserve(items_->size());
  bool changed = false;
  for (const auto& item : *items_) {
    const auto& id = item->id;
    const models::SecurityFlags flags{
        .reused = sets.reused.contains(id),
        .weak = sets.weak.contains(id),
        .pwned = sets.pwned.contains(id),
        .expiring = sets.expiring.contains(id),
        .expired = sets.expired.contains(id),
        .ai_chat_exposed = sets.ai_chat_exposed.contains(id),
    };
    // An unchanged item stays the same object, so what was prepared for it
    // (its search text, its row) is taken over by the new list.
    if (item->flags == flags) {
      next.push_back(item);
      continue;
    }
    next.push_back(models::share(item->copy_with({.flags = flags})));
    changed = true;
  }
  // A report that moves no flag (each one after the first, mostly) leaves
  // every screen as it is, instead of rebuilding them all for the same list.
  if (changed) publish(models::make_item_list(std::move(next)));
}

Task<void> VaultService::record_use(const std::string& id) {
  const models::TimeMs now = now_ms();
  change_item(id, [&](const VaultItem& item) { return item.copy_with({.last_used_at = now}); });
  return done_task();
}

Task<void> VaultService::set_list_scope() {
  all_vaults_scope_ = false;
  return done_task();
}

Task<void> VaultService::refresh() { return done_task(); }

Task<void> VaultService::reload_replaced_vault() { return refresh(); }

Task<void> VaultService::move_item(const std::string&, const std::string&) { return done_task(); }

Task<void> VaultService::mark_reminder_done(const std::string& id) {
  const models::TimeMs now = now_ms();
  change_item(id, [&](const VaultItem& item) {
    VaultItem next = item;
    if (!next.reminder) return next;
    next.reminder->last_done_at = now;
    if (auto due = next.reminder->next_due_at()) next.reminder_due_at = due;
    return next;
  });
  return done_task();
}

Task<void> VaultService::revoke_ai_temp_grant(const std::string&, const std::string&) { return done_task(); }

Task<void> VaultService::revoke_all_ai_temp_grants() { return done_task(); }

Task<std::vector<models::AllowedBrowserExtension>> VaultService::allowed_browser_extensions() {
  return Task<std::vector<models::AllowedBrowserExtension>>::ready(std::vector<models::AllowedBrowserExtension>{});
}

Task<void> VaultService::revoke_browser_extension(const std::string&, const std::string&) { return done_task(); }

Task<models::AttachmentMeta> VaultService::add_attachment(const std::string&, base::SecretBytes, const std::string&,
                                                          const std::string&) {
  return unsupported<models::AttachmentMeta>("addAttachment");
}

Task<void> VaultService::remove_attachment(const std::string&, const std::string&) {
  return unsupported<void>("removeAttachment");
}

Task<VaultItemPtr> VaultService::restore_version(const std::string&, std::int64_t, const std::optional<std::string>&) {
  return unsupported<VaultItemPtr>("restoreVersion");
}

Task<BackupStats> VaultService::export_encrypted_backup(const std::string&, const base::SecretString&) {
  return unsupported<BackupStats>("exportEncryptedBackup");
}

Task<BackupStats> VaultService::import_encrypted_backup(const std::string&, const base::SecretString&) {
  return unsupported<BackupStats>("importEncryptedBackup");
}

}  // namespace app_core::services
