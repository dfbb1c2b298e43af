// Per-keystroke cost of the item list's search: for each prefix of a typed
// query, the filtered list (the service's `list`) and its ranking, over
// 10,000 and 50,000 synthetic items of which 30 % have Chinese titles.
// Once with the pinyin cache and the per-list search text (what the app
// runs), once converting every title afresh, beside `grep -F -i -c` over the
// same haystack lines (listed fields and pinyin; a process start included). One figure a line.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app_core/models/vault_item.hpp"
#include "app_core/services/search_rank.hpp"
#include "app_core/services/vault_filter.hpp"
#include "app_core/services/vault_service.hpp"
#include "app_core/tests/memory_vault_service.hpp"
#include "base/time.hpp"
#include "bench/grep_yardstick.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using app_core::models::VaultItem;
using app_core::services::PinyinHay;
using app_core::services::VaultFilter;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

const std::vector<std::string> chinese_words = {
    "微信", "支付宝", "银行", "邮箱",   "网盘",   "音乐", "视频", "地图", "旅行", "外卖",
    "招聘", "税务",   "会员", "积分",   "快递",   "物流", "证券", "基金", "保险", "医院",
    "学校", "公司",   "家庭", "服务器", "數據庫", "測試", "開發", "帳號", "密碼", "無線網",
};
const std::vector<std::string> latin_words = {
    "github", "gitlab", "mail",   "bank", "cloud",  "shop",   "travel", "music", "video", "work",
    "home",   "server", "backup", "vpn",  "router", "social", "news",   "games", "forum", "store",
};

std::vector<app_core::models::VaultItemPtr> synthetic_items(std::size_t count) {
  std::mt19937_64 random(42);
  auto pick = [&](const std::vector<std::string>& words) { return words[random() % words.size()]; };
  std::vector<app_core::models::VaultItemPtr> items;
  items.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    VaultItem item;
    item.id = std::string("item-").append(std::to_string(i));
    const bool chinese = random() % 10 < 3;
    item.title = chinese ? pick(chinese_words) + pick(chinese_words) : pick(latin_words) + " " + pick(latin_words);
    item.title += " " + std::to_string(i % 997);
    const std::string site = pick(latin_words) + std::to_string(i % 131) + ".example";
    item.subtitle = site;
    item.host = site;
    item.username = "user" + std::to_string(i % 503) + "@" + pick(latin_words) + ".example";
    item.tags = {pick(latin_words)};
    item.updated_at = static_cast<std::int64_t>(random() % 1'000'000);
    items.push_back(app_core::models::share(std::move(item)));
  }
  return items;
}

// One keystroke in the app: the filter pass and the ranking of what it kept.
std::size_t keystroke_cached(app_core::services::VaultService& service, const std::string& query) {
  const auto listed = service.list(VaultFilter{.query = query});
  return service.rank_by_search_match(listed, query)->size();
}

std::size_t keystroke_uncached(const app_core::models::ItemList& items, const std::string& query) {
  PinyinHay fresh(false);
  VaultFilter filter{.query = query};
  std::vector<app_core::models::VaultItemPtr> kept;
  for (const auto& item : *items)
    if (filter.matches(*item, fresh)) kept.push_back(item);
  return app_core::services::rank_by_search_match(app_core::models::make_item_list(std::move(kept)), query, fresh)
      ->size();
}

void run(std::size_t count, const std::vector<std::string>& queries) {
  const auto items = synthetic_items(count);
  app_core::testing::MemoryVaultService service(base::system_clock());
  for (const auto& item : items) service.create(item);
  const auto all = service.items();

  const auto haystack = std::filesystem::temp_directory_path() / ("orbalen-search-" + std::to_string(::getpid()));
  {
    std::ofstream out(haystack);
    PinyinHay pinyin;
    for (const auto& item : *all) out << app_core::services::listed_hay(*item) << ' ' << pinyin.of(*item) << '\n';
  }

  const auto build_start = Clock::now();
  keystroke_cached(service, "x");  // builds the list's search text and pinyin once
  std::printf("items=%zu first search after a list change (search text built): %.2f ms\n", count,
              ms_since(build_start));

  for (const auto& query : queries) {
    for (std::size_t length = 1; length <= query.size(); ++length) {
      const std::string prefix = query.substr(0, length);
      constexpr int rounds = 5;
      std::size_t shown = 0;
      const auto cached_start = Clock::now();
      for (int round = 0; round < rounds; ++round) shown = keystroke_cached(service, prefix);
      const double cached = ms_since(cached_start) / rounds;
      const auto uncached_start = Clock::now();
      keystroke_uncached(all, prefix);
      const double uncached = ms_since(uncached_start);
      std::string grep_count;
      const double grep = bench::grep_ms(prefix, haystack, grep_count);
      std::printf(
          "items=%zu query=\"%s\" shown=%zu: list+rank %.2f ms with pinyin cache, %.2f ms without; "
          "grep -F -i -c %.2f ms (%s lines)\n",
          count, prefix.c_str(), shown, cached, uncached, grep, grep_count.c_str());
    }
  }
  // A change publishes a new list: its search text is built again, with
  // every pinyin already converted.
  service.toggle_favorite((*all)[0]->id);
  const auto rebuilt_start = Clock::now();
  keystroke_cached(service, "g");
  std::printf("items=%zu first keystroke \"g\" after one item changed (search text rebuilt): %.2f ms\n", count,
              ms_since(rebuilt_start));
  std::filesystem::remove(haystack);
}

}  // namespace

int main() {
  const std::vector<std::string> queries = {"github", "weixin"};
  for (std::size_t count : {10'000u, 50'000u}) run(count, queries);
  return 0;
}
