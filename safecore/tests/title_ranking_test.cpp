// The first screen's ranking against a plain sort of the admitted entries,
// over enough entries to be split across threads, Chinese titles among them.
#include "safecore/items/title_ranking.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <string>
#include <vector>

namespace title_ranking_test {

using vault_core::ItemMetadata;
using vault_core::manager::ItemListFilter;

// Many equal titles, in both cases, behind spaces, starting with a digit,
// and Chinese ones (one traditional, one behind an ideographic space).
constexpr std::array<const char*, 14> titles = {"apple", "Apple", "  banana", "7-Eleven",  "zebra",
                                                "Mail",  "mail",  "#tag",     "Zed",       "北京",
                                                "微信",  "綠色",  "中国",     "\u3000邮箱"};

// The pinyin letters of those titles' first characters.
const std::map<std::string, char> readings = {{"北", 'B'}, {"微", 'W'}, {"綠", 'L'}, {"中", 'Z'}, {"邮", 'Y'}};

std::vector<ItemMetadata> entries(std::size_t count) {
  std::vector<ItemMetadata> made(count);
  for (std::size_t i = 0; i < count; ++i) {
    made[i].title = vault_core::Text(std::string(titles[(i * 7) % titles.size()]) + std::to_string(i % 13));
    made[i].updated_at = static_cast<std::int64_t>((i * 31) % 5);  // many ties in time as well
    if (i % 17 == 0) made[i].deleted_at = 1;
    if (i % 19 == 0) made[i].archived_at = 1;
    if (i % 23 == 0) made[i].favorite = true;
  }
  return made;
}

// The order written out plainly: a letter group by the first character
// after the spaces, "#" last; the title's bytes (UTF-16 order below U+10000);
// newest first; the manifest's order.
std::vector<const ItemMetadata*> judged(const std::vector<ItemMetadata>& all, const ItemListFilter& filter) {
  std::vector<const ItemMetadata*> kept;
  for (const auto& entry : all)
    if (filter.admits(entry)) kept.push_back(&entry);
  const auto group = [](const ItemMetadata* entry) {
    std::string title(entry->title.view());
    title.erase(0, title.find_first_not_of(' '));
    if (title.starts_with("\u3000")) title.erase(0, 3);
    const auto reading = readings.find(title.substr(0, 3));
    const char first = reading != readings.end()
                           ? reading->second
                           : static_cast<char>(std::toupper(static_cast<unsigned char>(title[0])));
    return first >= 'A' && first <= 'Z' ? std::string(1, first) : std::string("~");
  };
  // Each entry's group found once, not at every comparison.
  std::vector<std::pair<std::string, const ItemMetadata*>> grouped;
  grouped.reserve(kept.size());
  for (const ItemMetadata* entry : kept) grouped.emplace_back(group(entry), entry);
  std::stable_sort(grouped.begin(), grouped.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    if (a.second->title.view() != b.second->title.view()) return a.second->title.view() < b.second->title.view();
    return a.second->updated_at > b.second->updated_at;
  });
  for (std::size_t i = 0; i < kept.size(); ++i) kept[i] = grouped[i].second;
  return kept;
}

TEST(TitleRanking, TheFirstEntriesAreThoseOfAPlainSortOfTheAdmittedOnes) {
  const auto all = entries(70'000);  // split over four threads
  ItemListFilter favorites;
  favorites.favorites_only = true;
  for (const auto& filter : {ItemListFilter{}, ItemListFilter::everything(), favorites}) {
    const auto want = judged(all, filter);
    for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{64}, std::size_t{5'000}}) {
      SCOPED_TRACE(count);
      const std::vector<const ItemMetadata*> expected(
          want.begin(), want.begin() + static_cast<std::ptrdiff_t>(std::min(count, want.size())));
      EXPECT_EQ(safecore::items::first_by_title(all, filter, count), expected);
    }
  }
  EXPECT_EQ(safecore::items::first_by_title(std::span<const ItemMetadata>(all.data(), 3), {}, 10).size(), 2u);
}

}  // namespace title_ranking_test
