// The bulk kind change: changeKindInBatch of 5,000 logins into secure notes
// over the real core (slices of details, each converted and written one
// item at a time), total and per item, beside 5,000 direct core updates of
// the same vault's items made one after another; and the page's candidate
// filter per keystroke over 10,000 items beside `grep -F -i -c` over the
// same titles.
//
// One figure a line; creating the items takes a while.
#include <dlfcn.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "apps/orbalen/bridge/bridge_client.hpp"
#include "apps/orbalen/services/ffi_vault_service.hpp"
#include "apps/orbalen/services/item_convert.hpp"
#include "bench/core_bench_support.hpp"
#include "bench/grep_yardstick.hpp"
#include "generated/apps/orbalen/bridge/generated/content_hash.hpp"
#include "generated/apps/orbalen/bridge/records/vault.hpp"
#include "generated/apps/orbalen/bridge/zelvi_bridge_api.hpp"
#include "vault_ui/vault/batch_change_kind.hpp"

namespace {

using bench::ms_since;
using bench::wait_for;

namespace bridge = apps::orbalen::bridge;
namespace models = app_core::models;
using apps::orbalen::services::FfiVaultService;
using Clock = std::chrono::steady_clock;

constexpr int changed_count = 5'000;
constexpr int listed_count = 10'000;

// Each item's own content written back, one update after another.
bool direct_updates(bridge::ZelviBridgeApi& api, FfiVaultService& store) {
  std::vector<models::VaultItemPtr> details;
  wait_for(store.fetch_details_in_batches(
      std::vector<models::VaultItemPtr>(store.items()->begin(), store.items()->end()),
      [&](models::ItemList batch) { details.insert(details.end(), batch->begin(), batch->end()); }));
  for (const auto& item : details) {
    const auto updated = wait_for(api.update_item(item->id, static_cast<std::uint32_t>(item->version),
                                                  apps::orbalen::services::item_to_input(*item), std::nullopt));
    if (!updated) return false;
  }
  return true;
}

std::vector<models::VaultItemPtr> listed_items() {
  const std::vector<std::string> words{"GitHub", "Bank", "Mail", "Router", "Cloud", "Shop", "Forum", "VPN"};
  std::vector<models::VaultItemPtr> items;
  for (int i = 0; i < listed_count; ++i) {
    models::VaultItem item;
    item.id = std::to_string(i);
    item.title = words[static_cast<std::size_t>(i) % words.size()] + " account " + std::to_string(i);
    item.subtitle = "user" + std::to_string(i) + "@example.com";
    item.username = item.subtitle;
    item.host = "site" + std::to_string(i) + ".example.com";
    item.tags = {"imported"};
    items.push_back(models::share(std::move(item)));
  }
  return items;
}

void keystrokes(const QTemporaryDir& data) {
  const auto items = listed_items();
  const std::filesystem::path titles = data.filePath("titles.txt").toStdString();
  {
    std::ofstream out(titles);
    for (const auto& item : items) out << item->title << '\n';
  }
  const std::string typed = "github";
  for (std::size_t length = 1; length <= typed.size(); ++length) {
    const std::string query = typed.substr(0, length);
    const auto start = Clock::now();
    const auto shown = vault_ui::vault::batch_kind_candidates(items, query);
    const double ours = ms_since(start);
    std::string count;
    const double grep = bench::grep_ms(query, titles, count);
    std::printf("batchKindCandidates \"%s\" over %d items: %.2f ms (%zu shown); grep -F -i -c: %.2f ms (%s)\n",
                query.c_str(), listed_count, ours, shown.size(), grep, count.c_str());
  }
}

}  // namespace

static int bench_main(int argc, char** argv) {
  QTemporaryDir data;
  qputenv("ORBALEN_DATA_DIR", data.path().toUtf8());
  QCoreApplication app(argc, argv);
  keystrokes(data);

  bridge::BridgeClient client;
  if (!bench::load_core(client, SAFECORE_LIBRARY_PATH, SAFECORE_LIBRARY_NAME)) return 1;
  bridge::ZelviBridgeApiImpl api(client);
  if (!wait_for(api.create_vault(base::SecretString("benchmark master password")))) return 1;
  if (!bench::create_logins(
          api, changed_count, [](int i) { return "password-" + std::to_string(i); }, std::string("notes")))
    return 1;

  FfiVaultService store(api, base::system_clock(), false, {});
  while (store.generation() < 1) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

  auto start = Clock::now();
  if (!direct_updates(api, store)) return 1;
  const double direct_ms = ms_since(start);
  wait_for(store.refresh());

  const std::vector<models::VaultItemPtr> items(store.items()->begin(), store.items()->end());
  start = Clock::now();
  const auto result = wait_for(vault_ui::vault::change_kind_in_batch(store, items, models::ItemKind::SecureNote,
                                                                     app_core::l10n::AppLocalizations::en(), {}));
  const double batch_ms = ms_since(start);
  if (!result || result->changed != changed_count) return 1;

  std::printf("%d direct core updates, one after another (details read first): %.0f ms, %.2f ms per item\n",
              changed_count, direct_ms, direct_ms / changed_count);
  std::printf("changeKindInBatch of %d logins to secure notes: %.0f ms, %.2f ms per item\n", changed_count, batch_ms,
              batch_ms / changed_count);
  return 0;
}

// The core's threads end before exit() does, as in the desktop program.
int main(int argc, char** argv) {
  const int code = bench_main(argc, argv);
  bench::shut_down_core_library(SAFECORE_LIBRARY_PATH);
  return code;
}
