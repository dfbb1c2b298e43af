// Resident memory of the vault home, in process: the real core library
// loaded as the desktop program loads it, unlocked on an account of
// --items N generated logins (default 10,000; 100,000 for the long form;
// --display to run on the X display instead of offscreen),
// the core-backed item store loading the list, the home's item list panel
// showing it, the derived facts read from every item's details, a deep
// search that warms every index of the core and the security scan, whose
// entries stay for the next one. After each step: VmRSS, its
// anonymous and file-backed parts, and the heap in use split by arena: the
// main arena holds what the GUI thread keeps (the store's records and the
// list's rows), the others what the core's worker threads keep. Beside it,
// in the same run, the yardstick: a QStandardItemModel in a QListView with
// the same rows' title, user name and address, as a plain Qt list holds them.
//
// The account is made by a child process through the core's own functions
// (its files written straight), so none of that stays in this one.
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QListView>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QStandardItemModel>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>

#include "app_core/services/favicon_service.hpp"
#include "app_core/services/vault_providers.hpp"
#include "app_core/state/scope.hpp"
#include "app_core/tests/unknown_site_icons.hpp"
#include "app_core/time/timers.hpp"
#include "apps/orbalen/services/ffi_vault_service.hpp"
#include "bench/core_bench_support.hpp"
#include "bench/vault_fixture.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "generated/apps/orbalen/bridge/records/watchtower.hpp"
#include "safecore/api/vault/account_lifecycle.hpp"
#include "safecore/session/state.hpp"
#include "vault_core/time/now.hpp"
#include "vault_ui/vault/list/item_list_panel.hpp"

namespace {

namespace bridge = apps::orbalen::bridge;
namespace list = vault_ui::vault::list;
using apps::orbalen::services::FfiVaultService;
using bench::wait_for;

constexpr std::string_view password = "correct horse battery staple";

// The account, made as bench_desktop_home makes it: a vault of `items`
// logins written straight, then unlocked once, as an account in use has been.
bool make_account(std::size_t items) {
  safecore::session::CoreState state;
  if (!safecore::api::vault::create_vault(state, base::SecretString(password), std::string("default"))) return false;
  auto filled = state.with_session("default", [&](safecore::session::Session& s) -> vault_core::VaultResult<bool> {
    return bench::fill_vault(
               s.manager, s.keys, items, [](std::size_t i) { return bench::sample_login(i, true); },
               vault_core::time::now_ms())
        .has_value();
  });
  if (!filled || !*filled || !safecore::api::vault::lock_vault(state)) return false;
  return safecore::api::vault::unlock(state, base::SecretString(password), std::nullopt) &&
         safecore::api::vault::lock_vault(state);
}

bool make_account_in_child(std::size_t items) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(make_account(items) ? 0 : 1);
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double status_mib(const std::string& field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with(field)) return std::strtod(line.c_str() + field.size(), nullptr) / 1024.0;
  return 0;
}

// Heap in use (system bytes less free chunks) of the main arena and of all others.
struct ArenaUse {
  double main_mib = 0;
  double others_mib = 0;
};

ArenaUse arena_use() {
  char* text = nullptr;
  std::size_t size = 0;
  FILE* out = ::open_memstream(&text, &size);
  ::malloc_info(0, out);
  std::fclose(out);
  const std::string xml(text, size);
  std::free(text);
  ArenaUse use;
  const std::regex heap(R"re(<heap nr="(\d+)">([\s\S]*?)</heap>)re");
  const std::regex free_total(R"re(<total type="(?:fast|rest)" count="\d+" size="(\d+)"/>)re");
  const std::regex system(R"re(<system type="current" size="(\d+)"/>)re");
  for (auto at = std::sregex_iterator(xml.begin(), xml.end(), heap); at != std::sregex_iterator(); ++at) {
    const std::string body = (*at)[2];
    double held = 0;
    std::smatch found;
    if (std::regex_search(body, found, system)) held = std::stod(found[1]);
    for (auto f = std::sregex_iterator(body.begin(), body.end(), free_total); f != std::sregex_iterator(); ++f)
      held -= std::stod((*f)[1]);
    (std::stoi((*at)[1]) == 0 ? use.main_mib : use.others_mib) += held / 1048576.0;
  }
  return use;
}

void report(const char* step) {
  QApplication::processEvents();
  ::malloc_trim(0);
  const ArenaUse heap = arena_use();
  std::printf(
      "%-44s VmRSS %7.1f MiB (anon %7.1f, file %6.1f); heap in use: GUI thread %6.1f MiB, core threads %6.1f MiB\n",
      step, status_mib("VmRSS:"), status_mib("RssAnon:"), status_mib("RssFile:"), heap.main_mib, heap.others_mib);
}

template <class Ready>
void spin_until(Ready ready) {
  while (!ready()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// The yardstick: the same rows' texts in a plain Qt model and view.
void yardstick(const app_core::models::ItemList& items) {
  const double before = status_mib("VmRSS:");
  {
    QStandardItemModel model;
    for (const auto& item : *items) {
      auto* row = new QStandardItem(QString::fromStdString(item->title));
      row->setData(QString::fromStdString(item->username.value_or("")), Qt::UserRole + 1);
      row->setData(QString::fromStdString(item->urls.empty() ? item->host.value_or("") : item->urls.front()),
                   Qt::UserRole + 2);
      model.appendRow(row);
    }
    QListView view;
    view.setModel(&model);
    view.resize(340, 720);
    view.show();
    QApplication::processEvents();
    ::malloc_trim(0);
    std::printf("yardstick: QStandardItemModel of %zu rows (title, user name, address) in a QListView: +%.1f MiB\n",
                items->size(), status_mib("VmRSS:") - before);
  }
}

// Under a display (run with --display under scripts/testing/with-xvfb): what
// one GL context costs, as the GPU watchdog's sentinel made at every start
// before it waited for a window drawn through the GPU.
void gl_context_cost() {
  if (QGuiApplication::platformName() != QStringLiteral("xcb")) return;
  ::malloc_trim(0);
  const double before = status_mib("VmRSS:");
  QOpenGLContext context;
  QOffscreenSurface surface;
  if (!context.create()) return;
  surface.setFormat(context.format());
  surface.create();
  if (!context.makeCurrent(&surface)) return;
  context.doneCurrent();
  ::malloc_trim(0);
  std::printf("a GL context on an offscreen surface (the watchdog's sentinel): +%.1f MiB resident\n",
              status_mib("VmRSS:") - before);
}

}  // namespace

static int bench_main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::size_t items = 10'000;
  bool display = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--items" && i + 1 < argc) items = std::stoul(argv[i + 1]);
    if (std::string_view(argv[i]) == "--display") display = true;
  }
  QTemporaryDir data;
  qputenv("ORBALEN_DATA_DIR", data.path().toUtf8());
  if (!make_account_in_child(items)) {
    std::fprintf(stderr, "could not make the account\n");
    return 1;
  }
  if (!display) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  std::printf("%zu logins\n", items);
  report("start (Qt up)");

  bridge::BridgeClient client;
  if (!bench::load_core(client, SAFECORE_LIBRARY_PATH, SAFECORE_LIBRARY_NAME)) return 1;
  bridge::ZelviBridgeApiImpl api(client);
  report("core loaded");
  if (!wait_for(api.unlock(base::SecretString(password)))) return 1;
  report("unlocked");

  auto store =
      std::make_shared<FfiVaultService>(api, base::system_clock(), false, apps::orbalen::services::FfiVaultCallbacks{});
  spin_until([&] { return store->items()->size() == items; });
  report("list loaded by the item store");

  // A site-icon service that knows none: the figure is the list's, without icons.
  app_core::state::Scope scope(
      {app_core::state::override_value(app_core::services::vault_service_provider,
                                       std::static_pointer_cast<app_core::services::VaultService>(store)),
       app_core::state::override_value(app_core::services::favicon_service_provider,
                                       app_core::testing::unknown_site_icons())});
  app_core::services::bind_item_list(scope);
  auto timers = app_core::time::make_system_timers();
  auto window = std::make_unique<QWidget>();
  design_system::install_theme(*window, design_system::ZelviTheme::light());
  window->resize(340, 720);
  list::ItemListPanelParts parts{scope, *timers, nullptr, &app_core::l10n::AppLocalizations::en()};
  auto* panel = new list::ItemListPanel(std::move(parts), window.get());
  panel->resize(window->size());
  window->show();
  spin_until([&] { return panel->rows().rowCount() >= static_cast<int>(items); });
  report("list panel showing the rows");

  wait_for(store->derived_settled());
  report("derived facts of every item read");

  if (!wait_for(api.search_items_deep("site"))) return 1;
  report("deep search (every core index warm)");

  // As the window's security card asks after unlock: what the scan keeps for the next one stays.
  if (!wait_for(api.watchtower_scan(false, 0))) return 1;
  report("security scan (its entries kept)");

  yardstick(store->items());
  gl_context_cost();

  window.reset();
  store.reset();
  return 0;
}

// The core's threads end before exit() does, as in the desktop program.
int main(int argc, char** argv) {
  const int code = bench_main(argc, argv);
  bench::shut_down_core_library(SAFECORE_LIBRARY_PATH);
  return code;
}
