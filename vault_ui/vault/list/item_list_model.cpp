/*
 * Turns the vault's items into the ordered rows a list shows, with no view involved. Items pass a
 * section test, a filter and a text match, are then sorted by title or time, and a last step over
 * a copy adds relevance, expired first and match rank. The build that takes a ListMemo saves the
 * matches as they stand before that last step, so a following query can filter them instead of
 * starting over; both builds share the same helpers and have to agree on order. Headers are then
 * made from neighbouring items, so they rely on the order already being final. The selection
 * helpers at the end work on the finished list.
 */
#include "vault_ui/vault/list/item_list_model.hpp"

#include <algorithm>
#include <cmath>

#include <QDateTime>

#include "base/title_order.hpp"
#include "base/utf8.hpp"
#include "vault_ui/utils/ui_helpers.hpp"

namespace vault_ui::vault::list {

namespace models = app_core::models;
namespace svc = app_core::services;
using shell::SidebarSection;

// The last enumerator breaks out to the final return instead of returning inside the switch, so a
// value outside the enum also gets a label. With no default case, a compiler can warn when a new
// mode is left out.
std::string_view sort_mode_label(const app_core::l10n::AppLocalizations& table, SortMode mode) noexcept {
  switch (mode) {
    case SortMode::title: return table.list_sort_title();
    case SortMode::last_used: return table.list_sort_last_used();
    case SortMode::updated_at: return table.list_sort_updated();
    case SortMode::created_at: break;
  }
  return table.list_sort_created();
}

std::string_view sort_mode_value(SortMode mode) noexcept {
  switch (mode) {
    case SortMode::title: return "title";
    case SortMode::last_used: return "lastUsed";
    case SortMode::updated_at: return "updatedAt";
    case SortMode::created_at: break;
  }
  return "createdAt";
}

// Inverts sort_mode_value by trying the modes in sort_modes, so the two cannot drift apart, but a
// mode missing from that array would not be found. The match is exact: "lastUsed" gives last_used,
// "lastused" gives nothing.
std::optional<SortMode> sort_mode_from_value(std::string_view value) noexcept {
  for (const SortMode mode : sort_modes)
    if (sort_mode_value(mode) == value) return mode;
  return std::nullopt;
}

SortMode default_sort_mode(SidebarSection section) noexcept {
  if (section == SidebarSection::recent) return SortMode::last_used;
  if (section == SidebarSection::expiring) return SortMode::updated_at;
  return SortMode::title;
}

namespace {

std::string_view section_key_name(SidebarSection section) noexcept {
  switch (section) {
    case SidebarSection::all: return "all";
    case SidebarSection::favorites: return "favorites";
    case SidebarSection::recent: return "recent";
    case SidebarSection::pwned: return "pwned";
    case SidebarSection::weak: return "weak";
    case SidebarSection::reused: return "reused";
    case SidebarSection::no_two_factor: return "noTwoFactor";
    case SidebarSection::expiring: return "expiring";
    case SidebarSection::passkey: return "passkey";
    case SidebarSection::ai_readable: return "aiReadable";
    case SidebarSection::archived: return "archived";
    case SidebarSection::trash: return "trash";
    case SidebarSection::category: break;
  }
  return "category";
}

}  // namespace

std::string section_key(const shell::SidebarSelection& selection) {
  std::string key(section_key_name(selection.section));
  key += ':';
  if (selection.kind) key += models::item_kind_camel_name(*selection.kind);
  return key;
}

bool needs_reselect(const std::optional<std::string>& selected, const std::vector<models::VaultItemPtr>& listed) {
  // With a selected id and an empty list none_of is true, so a reselect is due. auto_select_target
  // then answers with no id, and with nothing selected and nothing listed this returns false, so
  // the pair comes to rest.
  if (selected)
    return std::none_of(listed.begin(), listed.end(), [&](const auto& item) { return item->id == *selected; });
  return !listed.empty();
}

bool in_section(const svc::VaultService& vault, SidebarSection section, const models::VaultItem& item) {
  switch (section) {
    case SidebarSection::pwned: return vault.is_pwned(item);
    case SidebarSection::weak: return vault.is_weak(item);
    case SidebarSection::reused: return vault.is_reused(item);
    case SidebarSection::no_two_factor: return vault.has_no_two_factor(item);
    case SidebarSection::expiring: return vault.is_expiring(item);
    case SidebarSection::ai_readable: return vault.is_ai_readable(item);
    // Sections without a vault fact pass here. Their membership is decided by the filter's own
    // in_section, which matching calls right after this one.
    default: return true;
  }
}

std::int64_t sort_time(const models::VaultItem& item, SortMode mode) noexcept {
  switch (mode) {
    // An item without a recorded use takes its update time, so it sorts among the used ones
    // instead of falling to the end.
    case SortMode::last_used: return item.last_used_at.value_or(item.updated_at);
    case SortMode::updated_at: return item.updated_at;
    case SortMode::created_at: return item.created_at;
    case SortMode::title: break;
  }
  // Reached for the title mode, which has no time of its own; callers that need some time still
  // get the update time.
  return item.updated_at;
}

double relevance_score(const svc::UsageScores* usage, const models::VaultItem& item, std::int64_t now_ms) {
  // Without usage data all items score 0, and the relevance sort then falls back to the last use.
  if (usage == nullptr) return 0;
  const svc::UsageEntry* entry = usage->find(item.id);
  return entry ? svc::usage_score_at(*entry, now_ms) : 0;
}

namespace {

struct TitleSorted {
  base::TitleOrderKey key;
  models::VaultItemPtr item;
};

}  // namespace

void sort_items_by_title(std::vector<models::VaultItemPtr>& items) {
  // Each item's key made once, beside it: the comparisons look nothing up.
  std::vector<TitleSorted> sorted;
  sorted.reserve(items.size());
  for (auto& item : items) {
    // Braced initialisers run left to right, so the key is made from item->title before the
    // pointer is moved away. Swapping the two members of TitleSorted would read through a
    // moved-from pointer.
    sorted.push_back({base::title_order_key(base::title_letter(item->title), item->title), std::move(item)});
  }
  // Stable, so equal titles keep the list's order and a narrower query's
  // matches come out in the order the wider query's had. By UTF-16 code
  // units, case-sensitively, as QString compares, with no copy of the titles.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const TitleSorted& a, const TitleSorted& b) { return base::title_order_less(a.key, b.key); });
  // The loop above left moved-from pointers in items; as sorted has exactly as many entries, this
  // fills all the slots again.
  for (std::size_t at = 0; at < sorted.size(); ++at) items[at] = std::move(sorted[at].item);
}

namespace {

void sort_items_by_time(std::vector<models::VaultItemPtr>& items, SortMode mode) {
  // Newest first, hence the greater-than. Items with the same time keep the order they came in.
  std::stable_sort(items.begin(), items.end(),
                   [mode](const auto& a, const auto& b) { return sort_time(*a, mode) > sort_time(*b, mode); });
}

struct RelevanceSorted {
  double score = 0;
  std::int64_t used = 0;
  models::VaultItemPtr item;
};

void sort_items_by_relevance(std::vector<models::VaultItemPtr>& items, const svc::UsageScores* usage,
                             std::int64_t now_ms) {
  // Each item's keys made once, beside it: looking them up in each
  // comparison took 80 ms over 60,000 matches.
  std::vector<RelevanceSorted> sorted;
  sorted.reserve(items.size());
  // Score and time are read before the item is moved, which holds because the members are
  // initialised in order: the pointer has to stay the last member of RelevanceSorted.
  for (auto& item : items)
    sorted.push_back({relevance_score(usage, *item, now_ms), sort_time(*item, SortMode::last_used), std::move(item)});
  std::stable_sort(sorted.begin(), sorted.end(), [](const RelevanceSorted& a, const RelevanceSorted& b) {
    // The last use decides between equal scores. Scores 0, 2.5, 0 with uses 50, 10, 90 come out as
    // 2.5, then the item used at 90, then the one used at 50.
    if (a.score != b.score) return a.score > b.score;
    return a.used > b.used;
  });
  for (std::size_t at = 0; at < sorted.size(); ++at) items[at] = std::move(sorted[at].item);
}

bool query_blank_text(std::string_view text) { return models::trim_text(text).empty(); }

bool reads_vault_facts(SidebarSection section) noexcept {
  switch (section) {
    case SidebarSection::pwned:
    case SidebarSection::weak:
    case SidebarSection::reused:
    case SidebarSection::no_two_factor:
    case SidebarSection::expiring:
    case SidebarSection::ai_readable: return true;
    default: return false;
  }
}

std::string normalized(std::string_view query) { return models::lower_text(models::trim_text(query)); }

// The matches among `candidates`, in their order.
std::vector<models::VaultItemPtr> matching(svc::VaultService& vault, const ListQuery& query,
                                           const std::vector<models::VaultItemPtr>& candidates) {
  // The result is a new vector and the candidates are left alone, so a caller may pass the memo's
  // own matches and assign the result back to them.
  const SidebarSection section = query.selection.section;
  const svc::VaultFilter filter = query.selection.to_filter(query.deep_matches, query.committed_query);
  const std::string q = filter.normalized_query();
  std::vector<models::VaultItemPtr> items;
  items.reserve(candidates.size());
  // The service's prepared text, so a commit lower-cases and converts nothing.
  const auto holds = [&](const models::VaultItem& item) {
    // An empty query lets all items through. Otherwise the prepared text has to hold the query or
    // the id has to be among the deep matches, which can bring in an item whose text does not hold
    // it.
    return q.empty() || vault.search_text_holds(item, q) || filter.deep_match_ids.contains(item.id);
  };
  for (const auto& item : candidates)
    if (in_section(vault, section, *item) && filter.in_section(*item) && holds(*item)) items.push_back(item);
  return items;
}

void sort_matches(std::vector<models::VaultItemPtr>& items, const ListQuery& query) {
  const SortMode mode = effective_sort_mode(query.sort_mode, query.selection.section);
  if (mode == SortMode::title) {
    sort_items_by_title(items);
  } else {
    sort_items_by_time(items, mode);
  }
  // Reversing after a stable sort also turns round items that compare equal, so a reversed list is
  // the exact mirror of the plain one.
  if (query.reversed) std::reverse(items.begin(), items.end());
}

// Relevance, expired first and the match rank over the sorted matches.
models::ItemList ordered_for_query(svc::VaultService& vault, const ListQuery& query,
                                   std::vector<models::VaultItemPtr> items, const svc::UsageScores* usage,
                                   std::int64_t now_ms) {
  // Takes the items by value, since the steps below reorder them and the memo's matches must keep
  // their own order. A sort mode chosen by the user switches off both relevance and expired first;
  // the default mode of a section does not.
  const SidebarSection section = query.selection.section;
  if (!query_blank_text(query.committed_query) && !query.sort_mode) sort_items_by_relevance(items, usage, now_ms);
  // Runs after relevance, so expiry outweighs it. The partition is stable, so the expired items
  // and the rest both keep their order among themselves.
  if (section == SidebarSection::expiring && !query.sort_mode)
    std::stable_partition(items.begin(), items.end(), [&vault](const auto& item) { return vault.is_expired(*item); });
  return vault.rank_by_search_match(models::make_item_list(std::move(items)), query.committed_query);
}

}  // namespace

bool first_screen_query(const ListQuery& query) {
  // The mode is compared once resolved, so no chosen mode and title chosen by hand both qualify.
  return query.selection == shell::SidebarSelection{} &&
         effective_sort_mode(query.sort_mode, query.selection.section) == SortMode::title && !query.reversed &&
         query_blank_text(query.committed_query) && query.deep_matches.empty();
}

bool narrows(const ListMemo& memo, const models::ItemList& source, const ListQuery& query) {
  // The list is compared by identity, not by content: a new list from the service ends narrowing
  // even when its items are equal. A memo that has not been filled yet has no source and does not
  // narrow.
  if (!memo.source || memo.source != source) return false;
  const ListQuery& was = memo.query;
  // The chosen modes are compared as they are, so going from no choice to title rebuilds although
  // both sort by title. That matters because a chosen mode changes the later steps, not the cost
  // alone.
  if (was.selection != query.selection || was.sort_mode != query.sort_mode || was.reversed != query.reversed)
    return false;
  if (reads_vault_facts(query.selection.section)) return false;
  // An item holding the new query holds any part of it.
  if (normalized(query.committed_query).find(normalized(was.committed_query)) == std::string::npos) return false;
  // std::includes needs both ranges sorted, which std::set gives. Going from deep matches {a, b}
  // to {b} narrows; from {b} to {a, b} does not, since a may be missing from the memo.
  return std::includes(was.deep_matches.begin(), was.deep_matches.end(), query.deep_matches.begin(),
                       query.deep_matches.end());
}

namespace {

// The whole list in the order by title, sorted once for each list (the
// memo's: apply_list lets it go when another list comes), or as the store
// sorted it beside the list.
const std::vector<models::VaultItemPtr>& whole_by_title(ListMemo& memo, const models::ItemList& all,
                                                        const models::ItemList& sorted) {
  // The size serves as the filled mark: 0 against 500 items fills it, 500 against 500 reuses it.
  // Two lists of the same length look alike here, so by_title has to be emptied beforehand when
  // the source changes, as apply_list does.
  if (memo.by_title.size() != all->size()) {
    // The store's sorted copy is taken if it has as many items as the list; otherwise the order is
    // worked out here.
    if (sorted && sorted->size() == all->size()) {
      memo.by_title = *sorted;
    } else {
      memo.by_title = *all;
      sort_items_by_title(memo.by_title);
    }
  }
  return memo.by_title;
}

}  // namespace

models::ItemList apply_list(svc::VaultService& vault, const ListQuery& query, const svc::UsageScores* usage,
                            std::int64_t now_ms, ListMemo& memo) {
  const models::ItemList& all = vault.items();
  // Of this list only: the items of one gone (a lock's empty list) are let go.
  if (memo.source != all) memo.by_title = {};
  // The list made beside the store's list needs nothing worked out here:
  // at 100,000 items the matching and its order held a frame back.
  if (const auto& listing = vault.title_listing(); listing && first_screen_query(query)) {
    // The matches now live in listed and sorted stays empty, so a reader of the memo has to look
    // at listed first, as the narrowing below does.
    memo.sorted = {};
    memo.listed = listing->listed;
    memo.source = all;
    memo.query = query;
    return listing->listed;
  }
  // Taken out of the memo before anything else, so that whichever branch runs, the matches it
  // writes to sorted are not hidden by an older listing. The local handle keeps that listing alive
  // while it is filtered.
  const models::ItemList held = std::exchange(memo.listed, nullptr);
  // After a build for "gi", a commit of "git" filters those matches, while going back to "gi"
  // starts from the whole list again. No sort or reversal is needed here, as the held matches
  // already have both.
  if (narrows(memo, all, query)) {
    memo.sorted = matching(vault, query, held ? *held : memo.sorted);
  } else if (effective_sort_mode(query.sort_mode, query.selection.section) == SortMode::title) {
    // The matches of the whole list in its order by title are in that
    // order: a stable sort orders any of its items as it orders them all.
    memo.sorted = matching(vault, query, whole_by_title(memo, all, vault.items_by_title()));
    // by_title is kept unreversed for reuse, so the reversal is applied to the matches. This gives
    // the same order as sort_matches, ties included.
    if (query.reversed) std::reverse(memo.sorted.begin(), memo.sorted.end());
  } else {
    memo.sorted = matching(vault, query, *all);
    sort_matches(memo.sorted, query);
  }
  memo.source = all;
  memo.query = query;
  // memo.sorted is copied into the call, so the memo keeps the order from before relevance.
  // Handing it over by move would leave the next narrowing query nothing to filter.
  return ordered_for_query(vault, query, memo.sorted, usage, now_ms);
}

models::ItemList apply_list(svc::VaultService& vault, const ListQuery& query, const svc::UsageScores* usage,
                            std::int64_t now_ms) {
  // Starts from the whole list and leaves no state behind; the result should match that of the
  // build with a memo for the same query.
  std::vector<models::VaultItemPtr> matches = matching(vault, query, *vault.items());
  sort_matches(matches, query);
  return ordered_for_query(vault, query, std::move(matches), usage, now_ms);
}

std::string time_bucket(const app_core::l10n::AppLocalizations& table, std::int64_t unix_ms, std::int64_t now_ms) {
  const QDate today = QDateTime::fromMSecsSinceEpoch(now_ms).date();
  const QDate day = QDateTime::fromMSecsSinceEpoch(unix_ms).date();
  const qint64 days = day.daysTo(today);
  // Times later than now give a negative count and land in today as well.
  if (days <= 0) return std::string(table.list_bucket_today());
  if (days == 1) return std::string(table.list_bucket_yesterday());
  if (days <= 6) return std::string(table.list_bucket_week());
  // Six days back is still the week, seven the month. The day count is tested before the year, so
  // on 5 January an item from 20 December, 16 days back, is in the month bucket, while one from 1
  // December, 35 days back, is in earlier.
  if (days <= 29) return std::string(table.list_bucket_month());
  if (day.year() == today.year()) return std::string(table.list_bucket_year());
  return std::string(table.list_bucket_earlier());
}

svc::TitleListing title_listing(const std::vector<models::VaultItemPtr>& by_title) {
  svc::TitleListing listing;
  // The same default selection that first_screen_query tests for, with no query and no deep
  // matches, so the listing holds what that query lists.
  const svc::VaultFilter filter = shell::SidebarSelection{}.to_filter({}, {});
  std::vector<models::VaultItemPtr> listed;
  listed.reserve(by_title.size());
  for (const auto& item : by_title) {
    if (!filter.in_section(*item)) continue;
    std::string letter = utils::title_first_letter(item->title);
    // A header stores the index its first item is about to get, which is why it is added before
    // the item. Items under A, A, B give headers at 0 and 2. Filtered items are skipped earlier,
    // so a letter whose items are all left out gets no header. The input has to be in title order
    // already, or letters would recur.
    if (listing.headers.empty() || listing.headers.back().second != letter)
      listing.headers.emplace_back(static_cast<std::uint32_t>(listed.size()), std::move(letter));
    listed.push_back(item);
  }
  listing.listed = models::make_item_list(std::move(listed));
  return listing;
}

std::vector<ListEntry> grouped_entries(svc::VaultService& vault, const svc::TitleListing& listing) {
  // `listing` is the one the service shows, whose rows it may still hold.
  std::vector<ListEntry> entries = vault.take_title_rows();
  if (entries.empty()) return svc::title_rows(listing);
  return entries;
}

std::vector<ListEntry> grouped_entries(const app_core::l10n::AppLocalizations& table, const models::ItemList& items,
                                       const ListQuery& query, std::int64_t now_ms) {
  std::vector<ListEntry> entries;
  // The extra 32 leaves room for headers; more of them just make the vector grow.
  entries.reserve(items->size() + 32);
  // Search results are ordered by match as well, so letters or time buckets would not stay
  // together; they are listed flat.
  if (!query_blank_text(query.committed_query)) {
    for (const auto& item : *items) entries.push_back({{}, item});
    return entries;
  }
  const SortMode mode = effective_sort_mode(query.sort_mode, query.selection.section);
  std::optional<std::string> previous;
  for (const auto& item : *items) {
    std::string key = mode == SortMode::title ? utils::title_first_letter(item->title)
                                              : time_bucket(table, sort_time(*item, mode), now_ms);
    // The optional tells the first item apart from an empty key, so even an empty key opens with a
    // header. Comparison is with the neighbour before it: where expired items come first, the time
    // buckets can start again after them.
    if (!previous || *previous != key) {
      entries.push_back({key, nullptr});
      previous = std::move(key);
    }
    entries.push_back({{}, item});
  }
  return entries;
}

namespace {

bool id_listed(const models::ItemList& items, const std::string& id) {
  return std::any_of(items->begin(), items->end(), [&id](const auto& item) { return item->id == id; });
}

}  // namespace

std::optional<std::string> auto_select_target(const std::optional<std::string>& selected,
                                              const std::optional<std::string>& remembered,
                                              const models::ItemList& items) {
  if (selected && id_listed(items, *selected)) return selected;
  // The remembered id is checked against the list too, so one that has since left the list is
  // passed over for the first item.
  if (remembered && id_listed(items, *remembered)) return remembered;
  if (!items->empty()) return items->front()->id;
  return std::nullopt;
}

std::optional<std::string> move_selection(const models::ItemList& items, const std::optional<std::string>& selected,
                                          int delta) {
  if (items->empty()) return std::nullopt;
  const auto last = static_cast<long>(items->size()) - 1;
  long index = -1;
  if (selected) {
    for (long i = 0; i <= last; ++i)
      if ((*items)[static_cast<std::size_t>(i)]->id == *selected) index = i;
  }
  // Without a listed selection, a positive delta starts at the first item and any other at the
  // last. Otherwise the step is clamped without wrapping: in five items, index 3 plus 5 becomes 4.
  const long next = index < 0 ? (delta < 1 ? last : 0) : std::clamp(index + delta, 0L, last);
  const std::string& id = (*items)[static_cast<std::size_t>(next)]->id;
  // At either end the clamp gives back the selected item, which is reported as no change.
  if (selected && *selected == id) return std::nullopt;
  return id;
}

std::optional<std::string> action_on_selected(const models::VaultItem& item, std::string_view action) {
  // Outside the trash the action passes through unchecked, whatever its name.
  if (!item.in_trash()) return std::string(action);
  if (action == "trash") return std::string("permanent_delete");
  return std::nullopt;
}

bool matched_only_deep(const ListQuery& query, const models::VaultItem& item, svc::PinyinHay& pinyin) {
  // Membership in the deep matches is tested before the rank, so the rank is worked out just for
  // items the deep search brought in.
  if (query_blank_text(query.committed_query) || !query.deep_matches.contains(item.id)) return false;
  return svc::search_match_rank(item, query.committed_query, pinyin) == 5;
}

// The mode has to be resolved already, for instance by effective_sort_mode, as no section is given
// here to take a default from.
std::string list_header_text(const app_core::l10n::AppLocalizations& table, std::size_t count, SortMode mode) {
  return table.list_header(static_cast<std::int64_t>(count), sort_mode_label(table, mode));
}

}  // namespace vault_ui::vault::list
