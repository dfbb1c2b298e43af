#include "app_core/services/search_rank.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace app_core::services {
namespace {

constexpr std::string_view word_separators = " @.-_/:";
constexpr int no_match = 6;

// 0: equal; 1: starts with q or q starts a word; 2: contains q; else no_match.
int field_rank(std::string_view field, std::string_view q) {
  if (field == q) return 0;
  if (field.starts_with(q)) return 1;
  bool contained = false;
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

SearchFields search_fields_of(const models::VaultItem& item, PinyinHay& pinyin) {
  SearchFields fields{
      .title = models::lower_text(item.title),
      .username = models::lower_text(item.username.value_or("")),
      .subtitle = models::lower_text(item.subtitle.value_or("")),
      .host = models::lower_text(item.host.value_or("")),
      .pinyin = pinyin.of(item),
  };
  for (const auto& url : item.urls) fields.sites_and_tags.push_back(models::lower_text(url));
  for (const auto& tag : item.tags) fields.sites_and_tags.push_back(models::lower_text(tag));
  return fields;
}

int search_match_rank_fields(const SearchFields& fields, std::string_view q) {
  if (q.empty()) return 0;
  int best = no_match;
  for (const std::string* field : {&fields.title, &fields.username, &fields.subtitle}) {
    if (field->empty()) continue;
    const int rank = field_rank(*field, q);
    if (rank == 0) return 0;
    best = std::min(best, rank);
  }
  if (best == 1 || best == 2) return best;
  if (fields.host.find(q) != std::string::npos) return 3;
  for (const auto& text : fields.sites_and_tags)
    if (text.find(q) != std::string::npos) return 3;
  if (fields.pinyin.find(q) != std::string::npos) return 4;
  return 5;
}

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
  if (pinyin.of(item).find(q) != std::string::npos) return 4;
  return 5;
}

int search_match_rank(const models::VaultItem& item, std::string_view query, PinyinHay& pinyin) {
  return search_match_rank_normalized(item, models::lower_text(models::trim_text(query)), pinyin);
}

models::ItemList rank_by_search_match(const models::ItemList& items, std::string_view query, PinyinHay& pinyin,
                                      const SearchFieldsLookup& lookup) {
  const std::string q = models::lower_text(models::trim_text(query));
  if (q.empty() || items->size() < 2) return items;
  // Keyed by id: an id listed twice takes its last position and rank.
  std::unordered_map<std::string_view, std::size_t> last_at;
  last_at.reserve(items->size());
  for (std::size_t at = 0; at < items->size(); ++at) last_at[(*items)[at]->id] = at;
  std::vector<std::pair<int, std::size_t>> keys(items->size());
  for (std::size_t at = 0; at < items->size(); ++at) {
    const std::size_t last = last_at[(*items)[at]->id];
    const auto& item = *(*items)[last];
    const SearchFields* prepared = lookup ? lookup(item) : nullptr;
    keys[at] = {prepared ? search_match_rank_fields(*prepared, q) : search_match_rank_normalized(item, q, pinyin),
                last};
  }
  std::vector<std::size_t> order(items->size());
  for (std::size_t at = 0; at < order.size(); ++at) order[at] = at;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
  std::vector<models::VaultItemPtr> ranked;
  ranked.reserve(order.size());
  for (std::size_t at : order) ranked.push_back((*items)[at]);
  return models::make_item_list(std::move(ranked));
}

}  // namespace app_core::services
