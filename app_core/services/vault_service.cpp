#include "app_core/services/vault_service.hpp"

#include <algorithm>
#include <unordered_map>

namespace app_core::services {

using models::ItemList;
using models::VaultItem;
using models::VaultItemPtr;

namespace {

bool has_text(const models::OptionalSecret& secret) noexcept { return secret && !secret->empty(); }

}  // namespace

VaultService::VaultService(const base::Clock& clock) : clock_(clock), items_(models::make_item_list({})) {}

VaultService::~VaultService() = default;

VaultService::IdIndex VaultService::index_by_id(const std::vector<VaultItemPtr>& items) {
  IdIndex by_id;
  by_id.reserve(items.size());
  for (std::uint32_t at = 0; at < items.size(); ++at) by_id.emplace_back(items[at]->id, at);
  std::sort(by_id.begin(), by_id.end());
  return by_id;
}

void VaultService::publish(ItemList items, Beside beside) {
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
  const bool whole = beside.by_title && beside.by_title->size() == items_->size();
  items_by_title_ = whole ? std::move(beside.by_title) : nullptr;
  title_listing_ = whole ? std::move(beside.title_listing) : nullptr;
  // Rows of another listing would show items no longer listed.
  title_rows_ = title_listing_ ? std::move(beside.title_rows) : std::vector<ListEntry>{};
  if (!beside.by_id.empty() && beside.by_id.size() == items_->size()) {
    by_id_ = std::move(beside.by_id);
    by_id_for_ = items_;
  }
  ideographs_ = beside.ideographs;
  counts_ = std::move(beside.counts);
  if (ideographs_)
    pinyin_.expect_ideographs(*ideographs_);
  else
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

std::vector<ListEntry> title_rows(const TitleListing& listing) {
  std::vector<ListEntry> entries;
  entries.reserve(listing.listed->size() + listing.headers.size());
  auto header = listing.headers.begin();
  for (std::uint32_t at = 0; at < listing.listed->size(); ++at) {
    if (header != listing.headers.end() && header->first == at) entries.push_back({(header++)->second, nullptr});
    entries.push_back({{}, (*listing.listed)[at]});
  }
  return entries;
}

VaultService::Beside VaultService::beside_shown() const {
  Beside beside;
  beside.by_title = items_by_title_;
  if (by_id_for_ == items_) beside.by_id = by_id_;
  beside.title_listing = title_listing_;
  beside.ideographs = ideographs_;
  return beside;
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

ItemCounts VaultService::counts() const { return counts_ ? *counts_ : count_items(*items_, *this); }

// Each item is looked at once: tens of thousands of records are far apart
// in memory, and a pass per count would fetch each a dozen times.
ItemCounts count_items(const std::vector<VaultItemPtr>& items, const ItemFacts& facts) {
  ItemCounts counts;
  for (const auto& listed : items) {
    const VaultItem& item = *listed;
    if (counted_live(item)) {
      ++counts.total;
      ++counts.kinds[item.kind];
    }
    counts.favorites += counted_favorite(item);
    counts.trash += item.in_trash();
    counts.archived += item.is_archived();
    counts.ai_readable += facts.is_ai_readable(item);
    counts.passkeys += counted_passkey(item);
    counts.expired += facts.is_expired(item);
    counts.expiring += facts.is_expiring(item);
    counts.no_two_factor += facts.has_no_two_factor(item);
    counts.reused += facts.is_reused(item);
    counts.weak += facts.is_weak(item);
    counts.pwned += facts.is_pwned(item);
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

void VaultService::show_created(VaultItemPtr item) {
  std::vector<VaultItemPtr> next = *items_;
  next.push_back(item);
  publish(models::make_item_list(std::move(next)));
}

void VaultService::show_trashed(const std::string& id) {
  const models::TimeMs now = now_ms();
  change_item(id, [&](const VaultItem& item) { return item.copy_with({.deleted_at = std::optional(now)}); });
}

void VaultService::show_restored(const std::string& id) {
  change_item(id, [](const VaultItem& item) { return item.copy_with({.deleted_at = models::cleared_time()}); });
}

void VaultService::show_removed(const std::string& id) {
  std::vector<VaultItemPtr> next;
  next.reserve(items_->size());
  for (const auto& item : *items_)
    if (item->id != id) next.push_back(item);
  publish(models::make_item_list(std::move(next)));
}

void VaultService::show_favorite_toggled(const std::string& id) {
  change_item(id, [](const VaultItem& item) { return item.copy_with({.favorite = !item.favorite}); });
}

void VaultService::show_archived(const std::string& id, bool archived) {
  const models::TimeMs now = now_ms();
  change_item(id, [&](const VaultItem& item) {
    VaultItem next = item;
    next.archived_at = archived ? std::optional(now) : std::nullopt;
    return next;
  });
}

void VaultService::show_watchtower_ignored(const std::string& id, bool ignored) {
  change_item(id, [&](const VaultItem& item) { return item.copy_with({.watchtower_ignored = ignored}); });
}

void VaultService::show_ai_access(const std::string& id, models::AiAccess level) {
  change_item(id, [&](const VaultItem& item) {
    return item.copy_with(
        {.ai_readable = level != models::AiAccess::None, .ai_use_only = level == models::AiAccess::Use});
  });
}

void VaultService::show_watchtower_flags(const WatchtowerFlagSets& sets) {
  // A report that moves no flag (each one after the first, mostly) leaves
  // every screen as it is, instead of rebuilding them all for the same list.
  if (auto next = with_watchtower_flags(*items_, sets)) publish(models::make_item_list(std::move(*next)));
}

std::optional<std::vector<VaultItemPtr>> with_watchtower_flags(const std::vector<VaultItemPtr>& items,
                                                               const WatchtowerFlagSets& sets) {
  std::vector<VaultItemPtr> next;
  next.reserve(items.size());
  bool changed = false;
  for (const auto& item : items) {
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
  if (!changed) return std::nullopt;
  return next;
}

std::vector<VaultItemPtr> in_same_order(const std::vector<VaultItemPtr>& ordered, const std::vector<VaultItemPtr>& was,
                                        const std::vector<VaultItemPtr>& now) {
  std::unordered_map<const VaultItem*, const VaultItemPtr*> replaced;
  for (std::size_t at = 0; at < was.size() && at < now.size(); ++at)
    if (was[at] != now[at]) replaced.emplace(was[at].get(), &now[at]);
  std::vector<VaultItemPtr> out;
  out.reserve(ordered.size());
  for (const auto& item : ordered) {
    const auto found = replaced.find(item.get());
    out.push_back(found == replaced.end() ? item : *found->second);
  }
  return out;
}

}  // namespace app_core::services
