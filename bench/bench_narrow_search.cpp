// Per-keystroke cost of the narrow search tab over 1,000, 10,000 and
// 50,000 synthetic items of which 30 % have Chinese titles: the filter pass
// (the service's `list` with the tab's switches), the ranking of what it
// kept, and the A-to-Z grouping (of everything when the field is emptied,
// and of each keystroke's matches), beside a plain lower-case substring
// scan of the same titles in the same run. One figure a line.
#include <chrono>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app_core/models/vault_item.hpp"
#include "app_core/services/vault_service.hpp"
#include "app_core/tests/memory_vault_service.hpp"
#include "base/time.hpp"
#include "vault_ui/mobile/search_tab_model.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using app_core::models::VaultItem;
namespace mobile = vault_ui::mobile;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Joined in pairs to make the titles of about three items in ten. A word is UTF-8 with several
// bytes to a character, so it can be drawn whole but not cut by byte position.
const std::vector<std::string> chinese_words = {"微信", "支付宝", "银行",   "邮箱",   "网盘", "音乐", "视频",
                                                "地图", "旅行",   "外卖",   "招聘",   "税务", "会员", "积分",
                                                "快递", "物流",   "证券",   "基金",   "保险", "医院", "学校",
                                                "公司", "家庭",   "服务器", "数据库", "测试", "开发"};
const std::vector<std::string> latin_words = {"github", "gitlab", "mail", "bank",  "cloud",  "shop",   "travel",
                                              "music",  "video",  "work", "home",  "server", "backup", "vpn",
                                              "router", "social", "news", "games", "forum",  "store"};

// Each item takes seven draws from the generator whichever kind of title it gets, so an item
// depends on its index alone and not on `count`: the 1,000 items are the first 1,000 of the
// 10,000.
std::vector<app_core::models::VaultItemPtr> synthetic_items(std::size_t count) {
  // The fixed seed gives every run the same items, so figures from two runs compare.
  std::mt19937_64 random(7);
  auto pick = [&](const std::vector<std::string>& words) { return words[random() % words.size()]; };
  std::vector<app_core::models::VaultItemPtr> items;
  items.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    VaultItem item;
    item.id = "item-" + std::to_string(i);
    // The remainders 0, 1 and 2 of ten make the 30 %.
    const bool chinese = random() % 10 < 3;
    item.title = chinese ? pick(chinese_words) + pick(chinese_words) : pick(latin_words) + " " + pick(latin_words);
    // The numbers start over after 997 items, so items 5 and 1002 both end in " 5".
    item.title += " " + std::to_string(i % 997);
    // Item 34, for one, is a multiple of 17 and 34 % 9 is 7, so its title gets a "7" in front.
    if (i % 17 == 0) item.title = std::to_string(i % 9) + item.title;  // some under "#"
    const std::string site = pick(latin_words) + std::to_string(i % 131) + ".example";
    item.subtitle = site;
    item.host = site;
    item.username = "user" + std::to_string(i % 503) + "@" + pick(latin_words) + ".example";
    item.tags = {pick(latin_words)};
    item.favorite = i % 23 == 0;
    item.updated_at = static_cast<std::int64_t>(random() % 1'000'000);
    items.push_back(app_core::models::share(std::move(item)));
  }
  return items;
}

// Lowers each title again on every call and compares bytes, so `query` has to be lower case
// already.
std::size_t plain_scan(const app_core::models::ItemList& items, const std::string& query) {
  std::size_t found = 0;
  for (const auto& item : *items)
    if (app_core::models::lower_text(item->title).find(query) != std::string::npos) ++found;
  return found;
}

// The same search over titles lowered beforehand; the gap between this figure and plain_scan's is
// what the lowering costs.
std::size_t plain_scan_lowered(const std::vector<std::string>& lowered, const std::string& query) {
  std::size_t found = 0;
  for (const auto& title : lowered)
    if (title.find(query) != std::string::npos) ++found;
  return found;
}

// The mean of `rounds` calls under one clock, loop included; `rounds` must be above zero, as it
// divides. What the call returns is dropped, so callers that need a count store it from inside the
// lambda.
template <class F>
double average_ms(int rounds, F&& run) {
  const auto start = Clock::now();
  for (int round = 0; round < rounds; ++round) run();
  return ms_since(start) / rounds;
}

// Builds a service of its own for this size, with the filling and the lowering of titles done
// before any clock starts.
void run(std::size_t count, const std::vector<std::string>& queries) {
  app_core::testing::MemoryVaultService service(base::system_clock());
  for (const auto& item : synthetic_items(count)) service.create(item);
  const auto all = service.items();
  std::vector<std::string> lowered;
  lowered.reserve(all->size());
  for (const auto& item : *all) lowered.push_back(app_core::models::lower_text(item->title));
  const mobile::SearchFilters none{};
  const std::set<std::string> no_hits;

  // Kept for the whole run: the first grouping works the letters out and the later ones find them
  // here. A new object for each call would charge that first cost to every keystroke.
  mobile::TitleLetters letters;
  auto start = Clock::now();
  // Timed once and not averaged, since only the first call finds `letters` empty.
  const auto first = mobile::browse_groups(mobile::search_matches(service, none, "", no_hits), letters);
  std::printf("items=%zu first browse list (title letters worked out): %.2f ms, %zu groups\n", count, ms_since(start),
              first.size());
  // 1,000 and 10,000 items get ten rounds each, 50,000 gets three.
  const int rounds = count > 10'000 ? 3 : 10;
  const double browse =
      average_ms(rounds, [&] { mobile::browse_groups(mobile::search_matches(service, none, "", no_hits), letters); });
  std::printf("items=%zu field emptied: filter + browse grouping %.2f ms (letters cached)\n", count, browse);

  for (const auto& query : queries) {
    // One step for each key typed: "github" is measured as "g", "gi", "git" and so on, six lines
    // in all. The cut is by byte, so the queries have to be ASCII.
    for (std::size_t length = 1; length <= query.size(); ++length) {
      const std::string prefix = query.substr(0, length);
      app_core::services::VaultFilter filter;
      filter.query = prefix;
      std::size_t shown = 0;
      const double filter_ms = average_ms(rounds, [&] { shown = service.list(filter)->size(); });
      // Fetched once more outside the clock, so that the ranking and the grouping below are timed
      // without the filter pass.
      const auto listed = service.list(filter);
      const double rank_ms = average_ms(rounds, [&] { service.rank_by_search_match(listed, prefix); });
      // Times filter and ranking as the tab runs them, in one call, instead of adding up the two
      // figures above. It also sets `shown` anew, and this is the count that gets printed.
      const double whole_ms =
          average_ms(rounds, [&] { shown = mobile::search_matches(service, none, prefix, no_hits)->size(); });
      const double group_ms = average_ms(rounds, [&] { mobile::browse_groups(listed, letters); });
      // Counts matching titles only, so it may differ from `shown`. Both scans read the same
      // titles and store the same count here.
      std::size_t scanned = 0;
      const double scan_ms = average_ms(rounds, [&] { scanned = plain_scan(all, prefix); });
      const double lowered_ms = average_ms(rounds, [&] { scanned = plain_scan_lowered(lowered, prefix); });
      std::printf(
          "items=%zu query=\"%s\" shown=%zu: filter %.2f ms, rank %.2f ms, filter+rank %.2f ms, "
          "grouping the matches %.2f ms; plain lower-case title scan %.2f ms (%.2f ms pre-lowered, %zu titles)\n",
          count, prefix.c_str(), shown, filter_ms, rank_ms, whole_ms, group_ms, scan_ms, lowered_ms, scanned);
    }
  }
}

}  // namespace

int main() {
  // "wx" is the pinyin initials of 微信 and "yinhang" the pinyin of 银行, both among the Chinese
  // words, while no Latin word contains either; "github" stands for the Latin titles. All are
  // lower case, as the plain scans need.
  const std::vector<std::string> queries = {"github", "wx", "yinhang"};
  for (std::size_t count : {1'000u, 10'000u, 50'000u}) run(count, queries);
  return 0;
}
