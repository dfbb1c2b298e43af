// The quick-access panel's list build per keystroke: the filter, the
// relevance order from the usage scores, the ranking by the query and the
// suggestions, replayed for 10 keystrokes over 2,000, 10,000 and 50,000
// items with mixed Chinese and Latin titles and the pinyin cache warm,
// beside `fzf --filter` over the same titles (a process start included).
// One figure a line.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app_core/models/vault_item.hpp"
#include "app_core/services/usage_stats_service.hpp"
#include "app_core/services/vault_service.hpp"
#include "app_core/tests/memory_vault_service.hpp"
#include "base/time.hpp"
#include "vault_ui/vault/quick_access_model.hpp"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace qa = vault_ui::vault::quick_access;
using app_core::models::VaultItem;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

const std::vector<std::string> chinese_words = {"微信", "支付宝", "银行", "邮箱", "网盘", "音乐", "视频", "地图",
                                                "旅行", "外卖",   "招聘", "税务", "会员", "积分", "快递", "证券"};
// "shop" and "store" have to stay in this list: the query typed in run() is "shop store", and only
// titles made from these words can keep matching it to the last key.
const std::vector<std::string> latin_words = {"github", "gitlab", "mail", "bank", "cloud",  "shop",   "travel",
                                              "music",  "video",  "work", "home", "server", "backup", "store"};

// One fixed instant serves the test clock, the items' update times and the usage scores, so ages
// do not shift from one run to the next.
constexpr std::int64_t now_ms = 1'718'452'800'000;

// The generator's seed is fixed and every item is made in index order, so repeated runs see the
// same items and a shorter list equals the start of a longer one.
std::vector<app_core::models::VaultItemPtr> synthetic_items(std::size_t count) {
  std::mt19937_64 random(7);
  auto pick = [&](const std::vector<std::string>& words) { return words[random() % words.size()]; };
  std::vector<app_core::models::VaultItemPtr> items;
  items.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    VaultItem item;
    item.id = "item-" + std::to_string(i);
    // Remainders 0, 1 and 2 of 10 give about three Chinese titles in ten. Those join two words
    // directly, while Latin ones have a space between.
    const bool chinese = random() % 10 < 3;
    item.title = chinese ? pick(chinese_words) + pick(chinese_words) : pick(latin_words) + " " + pick(latin_words);
    // Numbers wrap at 997, so items 3 and 1000 both end in " 3" and large lists contain near-equal
    // titles.
    item.title += " " + std::to_string(i % 997);
    item.host = pick(latin_words) + std::to_string(i % 131) + ".example";
    item.username = "user" + std::to_string(i % 503);
    // Spreads the updates over the last 1,000,000,000 ms, about eleven and a half days.
    item.updated_at = now_ms - static_cast<std::int64_t>(random() % 1'000'000'000);
    item.vault_id = i % 3 == 0 ? "shared" : "personal";
    items.push_back(app_core::models::share(std::move(item)));
  }
  return items;
}

// One run of `fzf --filter` over the titles file; `count` gets its line count.
double fzf_ms(const std::string& query, const std::filesystem::path& titles, std::size_t& count) {
  // The clock starts before the pipe and the spawn, so the figure covers starting fzf, reading all
  // its output and waiting for its exit.
  const auto start = Clock::now();
  count = 0;
  int out[2];
  if (::pipe(out) != 0) return 0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string path = titles.string();
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, path.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  // No shell is involved, so a query with a space stays one argument; fzf itself then splits "shop
  // store" into two terms that must both match.
  char* argv[] = {const_cast<char*>("fzf"), const_cast<char*>("--filter"), const_cast<char*>(query.c_str()), nullptr};
  pid_t child = 0;
  const bool started = ::posix_spawnp(&child, "fzf", &actions, nullptr, argv, environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  char buffer[4096];
  // Reads until end of file, which comes only because the parent's write end was closed above.
  // Draining before waitpid matters too: a child blocked on a full pipe would never exit. If the
  // spawn failed there is no writer, and the count stays 0.
  for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;)
    for (ssize_t at = 0; at < got; ++at) count += buffer[at] == '\n';
  ::close(out[0]);
  if (started) {
    int status = 0;
    ::waitpid(child, &status, 0);
  }
  return started ? ms_since(start) : -1;
}

void run(std::size_t count) {
  base::testing::TestClock clock{base::WallTime(std::chrono::milliseconds(now_ms))};
  app_core::testing::MemoryVaultService service(clock);
  for (const auto& item : synthetic_items(count)) service.create(item);
  app_core::services::UsageScores scores;
  // Every tenth item gets a usage entry, one hour further back per index: item 20 lies 20 hours
  // before now_ms with the value 1 + 20 % 7 = 7.
  for (std::size_t i = 0; i < count; i += 10)
    scores.put("item-" + std::to_string(i), {now_ms - static_cast<std::int64_t>(i) * 3'600'000, 1.0 + i % 7});
  const auto titles = std::filesystem::temp_directory_path() / ("orbalen-qa-titles-" + std::to_string(::getpid()));
  {
    // The inner block closes the stream, so all titles are on disk before fzf first opens the
    // file.
    std::ofstream out(titles);
    for (const auto& item : *service.items()) out << item->title << '\n';
  }
  const app_core::models::ForegroundApp app{"firefox", "Firefox", std::nullopt};
  // `inputs` points at `app`, which must outlive it. The origin has the same form as the synthetic
  // hosts, so items whose index leaves 7 modulo 131 and whose host word is "shop" carry exactly
  // this host.
  const qa::SuggestionInputs inputs{.frontmost = &app, .browser_origin = "shop7.example", .site_ids = {false, {}}};
  // Runs the whole chain for one query and returns the number of rows after cut_rows, which need
  // not equal the matching lines counted for fzf.
  auto build = [&](const std::string& query) {
    const auto items = qa::filtered_items(service, query, std::nullopt, scores, now_ms);
    return qa::cut_rows(qa::apply_suggestions(items, query, inputs), inputs).rows.size();
  };
  build("x");  // the list's search text and pinyin, made once per list
  // Must stay ten characters long, since the summary divides by a literal 10, and ASCII, since
  // substr cuts by bytes and could split a Chinese character.
  const std::string typed = "shop store";
  double total = 0;
  double fzf_total = 0;
  const auto empty_start = Clock::now();
  // Built in its own statement so that the work is over before ms_since is evaluated among the
  // printf arguments. This time is not part of `total`.
  const auto suggested = build("");
  std::printf("items=%zu empty query (suggestions for the tab) rows=%zu: list build %.2f ms\n", count, suggested,
              ms_since(empty_start));
  for (std::size_t length = 1; length <= typed.size(); ++length) {
    const std::string query = typed.substr(0, length);
    const auto start = Clock::now();
    const auto rows = build(query);
    // Taken before fzf_ms is called, so the external process does not count towards the list
    // build.
    const double ms = ms_since(start);
    total += ms;
    std::size_t matched = 0;
    const double fzf = fzf_ms(query, titles, matched);
    fzf_total += fzf;
    std::printf("items=%zu query=\"%s\" rows=%zu: list build %.2f ms; fzf --filter %.2f ms (%zu lines)\n", count,
                query.c_str(), rows, ms, fzf, matched);
  }
  std::printf("items=%zu 10-keystroke replay: list build %.2f ms in all (%.2f ms a key); fzf --filter %.2f ms\n", count,
              total, total / 10, fzf_total);
  std::filesystem::remove(titles);
}

}  // namespace

int main() {
  for (std::size_t count : {2'000, 10'000, 50'000}) run(count);
  return 0;
}
