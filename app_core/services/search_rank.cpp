/*
 * Orders a list of items by how well each matches a query, where a lower rank is better: 0 to 2
 * for title, username or subtitle, 3 for host, sites or tags, 4 for pinyin and 5 for no match. A
 * rank comes either from prepared SearchFields or straight from the item; one sort mixes both, so
 * the two functions must agree. The prepared form keeps the lowered texts in one string and finds
 * each by its stored end. rank_by_search_match normalizes the query once, and the rank functions
 * below it rely on that.
 */
#include "app_core/services/search_rank.hpp"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app_core/services/vault_filter.hpp"

namespace app_core::services {
namespace {

constexpr std::string_view word_separators = " @.-_/:";
// Larger than every real rank, so std::min replaces it with any match; the rank functions turn it
// into 5 and never return it.
constexpr int no_match = 6;

// 0: equal; 1: starts with q or q starts a word; 2: contains q; else no_match.
int field_rank(std::string_view field, std::string_view q) {
  if (field == q) return 0;
  if (field.starts_with(q)) return 1;
  bool contained = false;
  // Starts at 1 because starts_with has covered place 0, which also keeps at - 1 valid. The search
  // goes on after a match inside a word: for "mail" in "gmail my-mail", the match at 1 follows
  // "g", but the one at 9 follows "-" and gives 1.
  for (auto at = field.find(q, 1); at != std::string_view::npos; at = field.find(q, at + 1)) {
    if (word_separators.find(field[at - 1]) != std::string_view::npos) return 1;
    contained = true;
  }
  return contained ? 2 : no_match;
}

bool any_contains(const std::vector<std::string>& texts, std::string_view q) {
  return std::any_of(texts.begin(), texts.end(),
                     [&](const std::string& text) { return models::lower_text(text).find(q) != std::string::npos; });
}

}  // namespace

// Each part starts one past the previous end, to skip the space. Title "Mail", username "bob" and
// no subtitle or host give ends 4, 5, 9 and 10, so part 2 is the three characters from 6.
std::string_view SearchFields::part(std::size_t i) const noexcept {
  const std::size_t from = i == 0 ? 0 : ends[i - 1] + 1;
  return std::string_view(listed).substr(from, ends[i] - from);
}

// tag_ends leaves out the last tag, hence the + 1. Even an empty tag adds its space, so text
// beyond ends[3] means at least one tag.
std::size_t SearchFields::tag_count() const noexcept { return listed.size() > ends[3] ? tag_ends.size() + 1 : 0; }

// i must be below tag_count(). Without tags, tag(0) would start past the end, and the exception
// from substr would terminate the program because of noexcept.
std::string_view SearchFields::tag(std::size_t i) const noexcept {
  const std::size_t from = (i == 0 ? ends[3] : tag_ends[i - 1]) + 1;
  const std::size_t to = i < tag_ends.size() ? tag_ends[i] : listed.size();
  return std::string_view(listed).substr(from, to - from);
}

namespace {

// The listed texts joined, with where each ends.
SearchFields listed_fields(const models::VaultItem& item) {
  SearchFields fields;
  std::string& text = fields.listed;
  const auto or_empty = [](const models::OptionalText& t) { return t ? std::string_view(*t) : std::string_view(); };
  const std::string_view parts[] = {item.title, or_empty(item.subtitle), or_empty(item.username), or_empty(item.host)};
  for (std::size_t i = 0; i < 4; ++i) {
    // Added even around an empty part, since part() counts on one space between neighbours.
    if (i > 0) text += ' ';
    text += models::lower_text(parts[i]);
    // Measured after lowering, because the offsets point into the lowered text.
    fields.ends[i] = static_cast<std::uint32_t>(text.size());
  }
  for (std::size_t i = 0; i < item.tags.size(); ++i) {
    // Stores the end of the previous tag before this one's space is added; the last tag ends where
    // the text does.
    if (i > 0) fields.tag_ends.push_back(static_cast<std::uint32_t>(text.size()));
    text += ' ';
    text += models::lower_text(item.tags[i]);
  }
  return fields;
}

}  // namespace

std::string listed_hay(const models::VaultItem& item) { return listed_fields(item).listed; }

SearchFields search_fields_of(const models::VaultItem& item, PinyinHay& pinyin) {
  SearchFields fields = listed_fields(item);
  fields.pinyin = pinyin.of(item);
  fields.sites.reserve(item.urls.size());
  for (const auto& url : item.urls) fields.sites.push_back(models::lower_text(url));
  return fields;
}

// q must already be trimmed and lowered, as the fields are. An empty query ranks everything 0.
int search_match_rank_fields(const SearchFields& fields, std::string_view q) {
  if (q.empty()) return 0;
  int best = no_match;
  for (const std::string_view field : {fields.title(), fields.username(), fields.subtitle()}) {
    if (field.empty()) continue;
    const int rank = field_rank(field, q);
    if (rank == 0) return 0;
    best = std::min(best, rank);
  }
  // Past this point none of the three main fields contains q, so weaker places can decide.
  if (best == 1 || best == 2) return best;
  if (fields.host().find(q) != std::string::npos) return 3;
  for (const auto& site : fields.sites)
    if (site.find(q) != std::string::npos) return 3;
  for (std::size_t i = 0; i < fields.tag_count(); ++i)
    if (fields.tag(i).find(q) != std::string::npos) return 3;
  if (fields.pinyin.find(q) != std::string::npos) return 4;
  // No match still has a rank: the item sorts last and is not dropped.
  return 5;
}

// Same ranks as search_match_rank_fields, but lowering the texts on each call. A change to the
// order of checks in one belongs in the other too.
int search_match_rank_normalized(const models::VaultItem& item, std::string_view q, PinyinHay& pinyin) {
  if (q.empty()) return 0;
  int best = no_match;
  const std::string_view empty;
  for (const std::string_view field :
       {std::string_view(item.title), item.username ? *item.username : empty, item.subtitle ? *item.subtitle : empty}) {
    if (field.empty()) continue;
    const int rank = field_rank(models::lower_text(field), q);
    if (rank == 0) return 0;
    best = std::min(best, rank);
  }
  if (best == 1 || best == 2) return best;
  if (item.host && models::lower_text(*item.host).find(q) != std::string::npos) return 3;
  if (any_contains(item.urls, q) || any_contains(item.tags, q)) return 3;
  // Comes last, so the pinyin text is only asked for when no other field matched.
  if (pinyin.of(item).find(q) != std::string::npos) return 4;
  return 5;
}

int search_match_rank(const models::VaultItem& item, std::string_view query, PinyinHay& pinyin) {
  return search_match_rank_normalized(item, models::lower_text(models::trim_text(query)), pinyin);
}

namespace {

// For each place in the list, the last place of its item's id. Found by
// sorting the ids' hashes rather than by a map of ids: a map made a node
// for each item, a third of a search's ranking at 100,000 items.
std::vector<std::size_t> last_places_of_ids(const std::vector<models::VaultItemPtr>& items) {
  // Sorting pairs orders by hash first and by place second, which the runs below depend on.
  std::vector<std::pair<std::size_t, std::size_t>> hashed(items.size());  // hash, place
  for (std::size_t at = 0; at < items.size(); ++at) hashed[at] = {std::hash<std::string_view>{}(items[at]->id), at};
  std::sort(hashed.begin(), hashed.end());
  std::vector<std::size_t> last(items.size());
  for (auto run = hashed.begin(); run != hashed.end();) {
    const auto end = std::find_if(run, hashed.end(), [&](const auto& next) { return next.first != run->first; });
    // Within a run of equal hashes, places ascend; equal ids take the last.
    for (auto one = run; one != end; ++one) {
      last[one->second] = one->second;
      // Compares the ids themselves, since different ids can share a hash. Ids a, b, a give the
      // last places 2, 1, 2.
      for (auto other = one + 1; other != end; ++other)
        if (items[other->second]->id == items[one->second]->id) last[one->second] = other->second;
    }
    run = end;
  }
  return last;
}

}  // namespace

// items and its entries must not be null. With an empty query or fewer than two items, the same
// list comes back unchanged.
models::ItemList rank_by_search_match(const models::ItemList& items, std::string_view query, PinyinHay& pinyin,
                                      const SearchFieldsLookup& lookup) {
  const std::string q = models::lower_text(models::trim_text(query));
  if (q.empty() || items->size() < 2) return items;
  // An id listed twice takes its last position and rank.
  const std::vector<std::size_t> last_at = last_places_of_ids(*items);
  std::vector<std::pair<int, std::size_t>> keys(items->size());
  for (std::size_t at = 0; at < items->size(); ++at) {
    const std::size_t last = last_at[at];
    const auto& item = *(*items)[last];
    // The lookup may be missing or have nothing for this item; the rank is then worked out from
    // the item itself.
    const SearchFields* prepared = lookup ? lookup(item) : nullptr;
    keys[at] = {prepared ? search_match_rank_fields(*prepared, q) : search_match_rank_normalized(item, q, pinyin),
                last};
  }
  std::vector<std::size_t> order(items->size());
  for (std::size_t at = 0; at < order.size(); ++at) order[at] = at;
  // Equal ranks keep the list's order through the place in the key. Ids a, b, a, all of rank 1,
  // have keys (1,2), (1,1), (1,2) and come out as b, a, a; the stable sort keeps the two equal
  // keys in their order.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
  std::vector<models::VaultItemPtr> ranked;
  ranked.reserve(order.size());
  // Takes the entry at its own place, not at the last one, so duplicates stay and the length does
  // not change.
  for (std::size_t at : order) ranked.push_back((*items)[at]);
  return models::make_item_list(std::move(ranked));
}

}  // namespace app_core::services
