#include "safecore/items/title_ranking.hpp"

#include <algorithm>
#include <string_view>

#include "base/free_memory.hpp"
#include "base/split_work.hpp"
#include "base/title_order.hpp"

namespace safecore::items {

using vault_core::ItemMetadata;
using vault_core::manager::ItemListFilter;

namespace {

struct Ranked {
  base::TitleOrderKey key;
  const ItemMetadata* entry = nullptr;
  std::size_t at = 0;  // its place in the manifest
};

// The window's order by title; equal titles as the listing has them:
// newest first, then in the manifest's order.
bool ranked_before(const Ranked& a, const Ranked& b) noexcept {
  if (base::title_order_less(a.key, b.key)) return true;
  if (base::title_order_less(b.key, a.key)) return false;
  if (a.entry->updated_at != b.entry->updated_at) return a.entry->updated_at > b.entry->updated_at;
  return a.at < b.at;
}

// Keeps `candidate` among the first `count` by ranked_before seen so far:
// `kept` is a heap whose front is the last of them.
void keep_if_first(std::vector<Ranked>& kept, std::size_t count, const Ranked& candidate) {
  if (kept.size() < count) {
    kept.push_back(candidate);
    std::push_heap(kept.begin(), kept.end(), ranked_before);
  } else if (ranked_before(candidate, kept.front())) {
    std::pop_heap(kept.begin(), kept.end(), ranked_before);
    kept.back() = candidate;
    std::push_heap(kept.begin(), kept.end(), ranked_before);
  }
}

}  // namespace

// Filtered and ranked on a few threads, a run each, each keeping only its
// run's first `count`: a key of every entry and a sort over them, after a
// pass on one thread to filter them, took 12 ms at 100,000 entries.
std::vector<const ItemMetadata*> first_by_title(std::span<const ItemMetadata> entries, const ItemListFilter& filter,
                                                std::size_t count) {
  constexpr std::size_t entries_per_thread = 16384;
  if (count == 0) return std::vector<const ItemMetadata*>{};
  const std::size_t threads = std::max<std::size_t>(
      base::threads_for(entries.size(), entries_per_thread, base::desktop_allocating_threads()), 1);
  std::vector<std::vector<Ranked>> firsts(threads);
  base::split_work(entries.size(), threads, [&](std::size_t run, base::WorkRange range) {
    std::vector<Ranked>& kept = firsts[run];
    kept.reserve(std::min(count, range.to - range.from));
    for (std::size_t i = range.from; i < range.to; ++i) {
      const ItemMetadata& entry = entries[i];
      if (!filter.admits(entry)) continue;
      const std::string_view title = entry.title.view();
      keep_if_first(kept, count, {base::title_order_key(base::title_letter(title), title), &entry, i});
    }
  });
  std::vector<Ranked> ranked;
  for (const auto& kept : firsts) ranked.insert(ranked.end(), kept.begin(), kept.end());
  std::sort(ranked.begin(), ranked.end(), ranked_before);
  std::vector<const ItemMetadata*> first;
  first.reserve(std::min(count, ranked.size()));
  for (std::size_t i = 0; i < ranked.size() && i < count; ++i) first.push_back(ranked[i].entry);
  return first;
}

}  // namespace safecore::items
