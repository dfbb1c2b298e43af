// The item list's costs: building the listed rows (section, filter, sort,
// ranking and headers) over 1,000, 10,000 and 50,000 generated items, a
// fifth with Chinese titles, for "", "a", "bank", "中" and a pinyin query,
// beside `grep -F -i -c` over a dump of the same haystacks (a process start
// included) and a QSortFilterProxyModel filtering and sorting the same
// lines; the sidebar model's rebuild at 10,000 and 50,000; and the paint
// time of a scripted offscreen scroll through 10,000 rows, our delegate
// beside QListView's default one on the same texts; and the time from a
// committed query to the panel's updated and painted list at 10,000 items
// for a typed sequence, beside QSortFilterProxyModel filtering the panel's
// titles for the same query (--panel-items N: those two alone, over N
// items). One figure a line.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <QAbstractItemView>
#include <QApplication>
#include <QListView>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QStringListModel>

#include "app_core/services/favicon_service.hpp"
#include "app_core/services/vault_providers.hpp"
#include "app_core/tests/memory_vault_service.hpp"
#include "app_core/tests/unknown_site_icons.hpp"
#include "app_core/time/timers.hpp"
#include "bench/chinese_titles.hpp"
#include "bench/grep_yardstick.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "vault_ui/shell/sidebar_model.hpp"
#include "vault_ui/vault/list/item_list_model.hpp"
#include "vault_ui/vault/list/item_list_panel.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using app_core::models::VaultItem;
namespace list = vault_ui::vault::list;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

using bench::chinese_words;
const std::vector<std::string> latin_words = {"github", "gitlab", "mail", "bank", "cloud", "shop",   "travel",
                                              "music",  "video",  "work", "home", "vpn",   "router", "news"};

std::vector<VaultItem> generated(std::size_t count) {
  std::mt19937_64 random(7);
  auto pick = [&](const std::vector<std::string>& words) { return words[random() % words.size()]; };
  std::vector<VaultItem> items;
  items.reserve(count);
  const std::int64_t now = base::system_clock().unix_ms();
  for (std::size_t i = 0; i < count; ++i) {
    VaultItem item;
    item.id = "item-" + std::to_string(i);
    const bool chinese = i % 5 == 0;
    item.title = chinese ? pick(chinese_words) + pick(chinese_words) : pick(latin_words) + " " + pick(latin_words);
    item.title += " " + std::to_string(i % 997);
    item.host = pick(latin_words) + std::to_string(i % 131) + ".example";
    item.username = "user" + std::to_string(i % 503) + "@" + pick(latin_words) + ".example";
    item.tags = {pick(latin_words)};
    item.updated_at = now - static_cast<std::int64_t>(random() % 400) * 86'400'000;
    item.created_at = item.updated_at;
    items.push_back(std::move(item));
  }
  return items;
}

// A service whose list is published once, as the core-backed one loads it.
class LoadedVault final : public app_core::testing::MemoryVaultService {
 public:
  explicit LoadedVault(const std::vector<VaultItem>& items)
      : app_core::testing::MemoryVaultService(base::system_clock()) {
    std::vector<app_core::models::VaultItemPtr> shared;
    shared.reserve(items.size());
    for (const auto& item : items) shared.push_back(app_core::models::share(item));
    publish(app_core::models::make_item_list(std::move(shared)));
  }
};

std::shared_ptr<app_core::services::VaultService> service_of(const std::vector<VaultItem>& items) {
  return std::make_shared<LoadedVault>(items);
}

void bench_pipeline(std::size_t count) {
  const auto items = generated(count);
  auto service = service_of(items);
  const auto haystack = std::filesystem::temp_directory_path() / ("orbalen-list-" + std::to_string(::getpid()));
  QStringList lines;
  {
    std::ofstream out(haystack);
    app_core::services::PinyinHay pinyin;
    for (const auto& item : *service->items()) {
      const std::string line = app_core::services::listed_hay(*item) + ' ' + pinyin.of(*item);
      out << line << '\n';
      lines.push_back(QString::fromStdString(line));
    }
  }
  QStringListModel source(lines);
  QSortFilterProxyModel proxy;
  proxy.setSourceModel(&source);
  proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
  const auto& table = app_core::l10n::AppLocalizations::en();
  list::apply_list(*service, {}, nullptr, 0);  // the list's search text, built once per list
  for (const std::string query : {"", "a", "bank", "中", "yinhang"}) {
    list::ListQuery q;
    q.committed_query = query;
    constexpr int rounds = 5;
    std::size_t rows = 0;
    const auto start = Clock::now();
    for (int round = 0; round < rounds; ++round) {
      const auto listed = list::apply_list(*service, q, nullptr, base::system_clock().unix_ms());
      rows = list::grouped_entries(table, listed, q, base::system_clock().unix_ms()).size();
    }
    const double ours = ms_since(start) / rounds;
    std::string grep_count = "-";
    const double grep = query.empty() ? 0 : bench::grep_ms(query, haystack, grep_count);
    const auto proxy_start = Clock::now();
    proxy.setFilterFixedString(QString::fromStdString(query));
    proxy.sort(0);
    const double qt = ms_since(proxy_start);
    std::printf(
        "items=%zu query=\"%s\": _apply and entries %.2f ms (%zu rows); grep -F -i -c %.2f ms (%s lines); "
        "QSortFilterProxyModel filter+sort %.2f ms (%d rows)\n",
        count, query.c_str(), ours, rows, grep, grep_count.c_str(), qt, proxy.rowCount());
  }
  std::filesystem::remove(haystack);
}

void bench_sidebar(std::size_t count) {
  auto service = service_of(generated(count));
  const auto& table = app_core::l10n::AppLocalizations::en();
  constexpr int rounds = 5;
  std::size_t groups = 0;
  const auto start = Clock::now();
  for (int round = 0; round < rounds; ++round) {
    vault_ui::shell::SidebarFacts facts;
    facts.counts = vault_ui::shell::sidebar_counts(*service);
    groups = vault_ui::shell::sidebar_groups(facts, table).size();
  }
  std::printf("items=%zu sidebar model rebuild (counts and groups): %.2f ms (%zu groups)\n", count,
              ms_since(start) / rounds, groups);
}

// Scrolls a view from top to bottom a viewport at a time, painting each step.
struct Scrolled {
  double ms = 0;
  int steps = 0;
};

Scrolled scroll_through(QAbstractItemView& view) {
  auto* bar = view.verticalScrollBar();
  bar->setValue(0);
  view.viewport()->repaint();
  const auto start = Clock::now();
  int steps = 0;
  while (bar->value() < bar->maximum()) {
    bar->setValue(bar->value() + view.viewport()->height());
    view.viewport()->repaint();
    ++steps;
  }
  return {ms_since(start), steps};
}

// Each query as the debounce commits it, through the panel's own path:
// the list rebuilt, the view laid out and painted.
void bench_typed_commits(app_core::state::Scope& scope, list::ItemListPanel& panel,
                         const app_core::services::VaultService& service) {
  QStringList titles;
  for (const auto& item : *service.items()) titles.push_back(QString::fromStdString(item->title));
  QStringListModel source(titles);
  QSortFilterProxyModel proxy;
  proxy.setSourceModel(&source);
  proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
  for (const std::string query :
       {"b", "ba", "ban", "bank", "bank 1", "", "y", "yi", "yinh", "yinhang", "g", "gi", "git", "github"}) {
    const auto start = Clock::now();
    scope.set(app_core::services::search_query_request_provider, std::optional<std::string>(query));
    panel.list_view()->viewport()->repaint();
    const double ours = ms_since(start);
    const auto proxy_start = Clock::now();
    proxy.setFilterFixedString(QString::fromStdString(query));
    const double qt = ms_since(proxy_start);
    std::printf(
        "items=%lld typed commit \"%s\": commit to updated list %.2f ms (%d rows); "
        "QSortFilterProxyModel filter on the titles %.2f ms (%d rows)\n",
        static_cast<long long>(titles.size()), query.c_str(), ours, panel.rows().rowCount(), qt, proxy.rowCount());
    QApplication::processEvents();
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // --panel-items N: the panel's scroll and typed commits alone, over N items.
  std::size_t rows = 10'000;
  const bool panel_only = argc == 3 && std::string_view(argv[1]) == "--panel-items";
  if (panel_only) {
    rows = std::stoul(argv[2]);
  } else {
    for (std::size_t count : {1'000u, 10'000u, 50'000u}) bench_pipeline(count);
    for (std::size_t count : {10'000u, 50'000u}) bench_sidebar(count);
  }

  auto service = service_of(generated(rows));
  app_core::state::Scope scope({app_core::state::override_value(app_core::services::vault_service_provider, service),
                                app_core::state::override_value(app_core::services::favicon_service_provider,
                                                                app_core::testing::unknown_site_icons())});
  app_core::services::bind_item_list(scope);
  auto timers = app_core::time::make_system_timers();
  QWidget window;
  design_system::install_theme(window, design_system::ZelviTheme::light());
  window.resize(340, 720);
  list::ItemListPanelParts parts{scope, *timers, nullptr, &app_core::l10n::AppLocalizations::en()};
  auto* panel = new list::ItemListPanel(std::move(parts), &window);
  panel->resize(window.size());
  window.show();
  QApplication::processEvents();
  // Every row has faded in once, as after the first screenful in use.
  QAbstractItemView& ours = *panel->list_view();
  scroll_through(ours);
  const Scrolled ours_run = scroll_through(ours);

  QStringList titles;
  for (const auto& entry : panel->rows().entries())
    titles.push_back(entry.is_header() ? QString::fromStdString(entry.header)
                                       : QString::fromStdString(entry.item->title));
  QStringListModel plain(titles);
  QListView reference;
  reference.setModel(&plain);
  reference.resize(340, 720);
  reference.show();
  QApplication::processEvents();
  const Scrolled reference_run = scroll_through(reference);
  std::printf(
      "rows=%d scripted scroll paint: item delegate %.2f ms over %d screens (%.3f ms a screen); "
      "QListView default delegate %.2f ms over %d screens (%.3f ms a screen)\n",
      panel->rows().rowCount(), ours_run.ms, ours_run.steps, ours_run.ms / std::max(1, ours_run.steps),
      reference_run.ms, reference_run.steps, reference_run.ms / std::max(1, reference_run.steps));
  bench_typed_commits(scope, *panel, *service);
  return 0;
}
