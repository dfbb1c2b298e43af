// Browser CSV import and plain CSV export over the real core:
// - parsing a 10,000-row browser export, beside Python's csv.reader on the
//   same file;
// - the whole import of those rows through the core-backed vault service,
//   with the number of list reloads it caused, beside the same number of
//   bare create calls and beside per-row create_and_wait (500 rows);
// - the plain export of the 10,000 items, beside export_encrypted_backup of
//   the same vault.
//
// One figure a line. An argument gives another row count.
#include <dlfcn.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "apps/orbalen/bridge/bridge_client.hpp"
#include "apps/orbalen/services/ffi_account_tools.hpp"
#include "apps/orbalen/services/ffi_vault_service.hpp"
#include "bench/core_bench_support.hpp"
#include "bench/python_yardstick.hpp"
#include "generated/apps/orbalen/bridge/generated/content_hash.hpp"
#include "generated/apps/orbalen/bridge/zelvi_bridge_api.hpp"
#include "vault_ui/settings/browser_csv.hpp"

namespace {

namespace bridge = apps::orbalen::bridge;
namespace svc = app_core::services;
using apps::orbalen::services::FfiVaultService;
using bench::ms_since;
using bench::wait_for;
using Clock = std::chrono::steady_clock;

// A browser's export: every tenth row has a note with a comma and a quote,
// every seventh a password with a comma, CR LF row ends as Chrome writes.
std::string browser_export(int rows) {
  std::string text = "name,url,username,password,note\r\n";
  for (int i = 0; i < rows; ++i) {
    const std::string n = std::to_string(i);
    text += "site" + n + ".example,https://www.site" + n + ".example/login,user" + n + "@mail.example,";
    text += i % 7 == 0 ? "\"pw," + n + "-Xy9!\"" : "pw" + n + "-Xy9!q";
    text += ',';
    if (i % 10 == 0) text += "\"note, with \"\"quotes\"\" " + n + "\"";
    text += "\r\n";
  }
  return text;
}

template <class T>
typename svc::Task<T>::Result run_task(svc::Task<T> task) {
  std::optional<typename svc::Task<T>::Result> result;
  task.then(nullptr, [&](typename svc::Task<T>::Result r) { result.emplace(std::move(r)); });
  while (!result) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  return std::move(*result);
}

}  // namespace

static int bench_main(int argc, char** argv) {
  const int rows = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10'000;
  QTemporaryDir data;
  qputenv("ORBALEN_DATA_DIR", data.path().toUtf8());
  QCoreApplication app(argc, argv);

  const std::string csv = browser_export(rows);
  const std::string csv_path = data.path().toStdString() + "/passwords.csv";
  std::ofstream(csv_path, std::ios::binary) << csv;

  double parse_ms = 1e300;
  std::size_t parsed = 0;
  for (int run = 0; run < 5; ++run) {
    const auto start = Clock::now();
    parsed = vault_ui::settings::parse_browser_csv(csv).size();
    parse_ms = std::min(parse_ms, ms_since(start));
  }
  if (parsed != static_cast<std::size_t>(rows)) return 1;
  const double python_ms = bench::python_best_of_five_ms(
      "csv", "rows = list(csv.reader(open(sys.argv[1], encoding='utf-8', newline='')))", csv_path);

  bridge::BridgeClient client;
  if (!bench::load_core(client, SAFECORE_LIBRARY_PATH, SAFECORE_LIBRARY_NAME)) return 1;
  bridge::ZelviBridgeApiImpl api(client);

  // The yardstick first, in a data folder of its own: the same number of
  // creates straight through the bridge into an empty vault.
  QTemporaryDir bare;
  qputenv("ORBALEN_DATA_DIR", bare.path().toUtf8());
  if (!wait_for(api.create_vault(base::SecretString("benchmark master password")))) return 1;
  auto start = Clock::now();
  if (!bench::create_logins(api, rows, [](int i) { return "pw" + std::to_string(i) + "-Xy9!q"; }))
    std::fprintf(stderr, "bare creates failed\n");
  const double bare_create_ms = ms_since(start);
  wait_for(api.lock_vault());

  // The path the batch replaced, on fewer rows: create_and_wait per row,
  // each followed by a reload of the whole list.
  const int per_row = std::min(rows, 500);
  QTemporaryDir old_path;
  qputenv("ORBALEN_DATA_DIR", old_path.path().toUtf8());
  if (!wait_for(api.create_vault(base::SecretString("benchmark master password")))) return 1;
  double per_row_ms = 0;
  std::uint64_t per_row_reloads = 0;
  {
    FfiVaultService old_store(api, base::system_clock(), false, {});
    while (old_store.generation() < 1) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const auto before = old_store.load_count();
    const auto logins = vault_ui::settings::parse_browser_csv(csv);
    start = Clock::now();
    for (int i = 0; i < per_row; ++i)
      if (!run_task(old_store.create_and_wait(app_core::models::share(vault_ui::settings::browser_login_item(
              logins[static_cast<std::size_t>(i)], 0, static_cast<std::size_t>(i))))))
        return 1;
    per_row_ms = ms_since(start);
    per_row_reloads = old_store.load_count() - before;
    wait_for(old_store.derived_settled());
  }
  wait_for(api.lock_vault());

  qputenv("ORBALEN_DATA_DIR", data.path().toUtf8());
  if (!wait_for(api.create_vault(base::SecretString("benchmark master password")))) return 1;
  FfiVaultService store(api, base::system_clock(), false, {});
  apps::orbalen::services::FfiImportService importer(api);
  while (store.generation() < 1) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  const auto loads_before = store.load_count();
  start = Clock::now();
  const auto imported =
      run_task(vault_ui::settings::import_chrome_csv(app_core::l10n::AppLocalizations::en(), csv_path, importer));
  const double import_ms = ms_since(start);
  if (!imported || imported->imported != rows) {
    std::fprintf(stderr, "import failed\n");
    return 1;
  }
  // The page reloads the list once after an import; so does the benchmark.
  if (!run_task(store.refresh())) return 1;
  const auto reloads = store.load_count() - loads_before;
  wait_for(store.derived_settled());

  start = Clock::now();
  const auto plain = run_task(vault_ui::settings::export_plain_csv(store));
  const double plain_ms = ms_since(start);
  if (!plain) return 1;
  const std::string backup_path = data.path().toStdString() + "/all.obvault";
  start = Clock::now();
  const auto backup = run_task(store.export_encrypted_backup(backup_path, base::SecretString("backup password 1")));
  const double backup_ms = ms_since(start);
  if (!backup) {
    std::fprintf(stderr, "backup failed: %s\n", backup.error().message.c_str());
    return 1;
  }

  std::printf("parse_browser_csv of %d rows (%zu bytes): %.1f ms\n", rows, csv.size(), parse_ms);
  std::printf("python csv.reader of the same file: %.1f ms\n", python_ms);
  std::printf("import of %d rows as one core import: %.1f ms, %llu list reloads\n", rows, import_ms,
              static_cast<unsigned long long>(reloads));
  std::printf("%d bare create_item calls into an empty vault, 200 in flight: %.1f ms\n", rows, bare_create_ms);
  std::printf("per-row create_and_wait of %d rows (each reloading the list): %.1f ms, %llu list reloads\n", per_row,
              per_row_ms, static_cast<unsigned long long>(per_row_reloads));
  std::printf("plain CSV export of %lld items (%zu bytes): %.1f ms\n", static_cast<long long>(plain->count),
              plain->text.size(), plain_ms);
  std::printf("export_encrypted_backup of the same vault (%u items): %.1f ms\n", backup->items, backup_ms);
  return 0;
}

// The core's threads end before exit() does, as in the desktop program.
int main(int argc, char** argv) {
  const int code = bench_main(argc, argv);
  bench::shut_down_core_library(SAFECORE_LIBRARY_PATH);
  return code;
}
