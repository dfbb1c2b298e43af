// Opening the item editor on an item with 200 custom fields: from making
// the page to its first frame with the fetched item applied (the fetch
// answers at once, so the figure is the editor's own work). Beside it the
// yardstick: the same 200 rows' widgets (name input, type button, delete
// button, value input) built bare in one column and shown. Offscreen; one
// line per figure, the median and the slowest of the runs in milliseconds.
#include <fmt/core.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QWidget>

#include "app_core/services/account_tools.hpp"
#include "app_core/services/favicon_service.hpp"
#include "app_core/services/vault_providers.hpp"
#include "app_core/state/scope.hpp"
#include "app_core/tests/memory_vault_service.hpp"
#include "app_core/tests/unknown_site_icons.hpp"
#include "app_core/time/timers.hpp"
#include "base/time.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "design_system/widgets/zelvi_input.hpp"
#include "vault_ui/vault/item_edit_page.hpp"

namespace {

namespace ds = design_system;
namespace models = app_core::models;
namespace svc = app_core::services;
using Clock = std::chrono::steady_clock;

constexpr int fields = 200;
constexpr int runs = 9;

class InstantVault final : public app_core::testing::MemoryVaultService {
 public:
  InstantVault(const base::Clock& clock, models::VaultItemPtr item)
      : app_core::testing::MemoryVaultService(clock), item_(std::move(item)) {}
  svc::Task<models::VaultItemPtr> fetch_detail(const std::string&) override {
    return svc::Task<models::VaultItemPtr>::ready(item_);
  }

 private:
  models::VaultItemPtr item_;
};

void print_figure(const char* name, std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  fmt::print("{:<52} median {:8.2f} ms   slowest {:8.2f} ms   ({} runs)\n", name, samples[samples.size() / 2],
             samples.back(), samples.size());
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void wait_until(const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < 60000) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

models::VaultItem wide_item() {
  models::VaultItem item;
  item.id = "wide";
  item.kind = models::ItemKind::Login;
  item.title = "Two hundred fields";
  item.version = 2;
  for (int i = 0; i < fields; ++i)
    item.custom_fields.push_back({"Field " + std::to_string(i),
                                  i % 3 == 0 ? models::CustomFieldType::Password : models::CustomFieldType::Text,
                                  base::SecretString("value " + std::to_string(i)), i + 1});
  return item;
}

double open_editor(const models::VaultItemPtr& full, const models::VaultItemPtr& listed) {
  base::testing::TestClock clock;
  app_core::time::testing::VirtualTimers timers(clock);
  auto vault = std::make_shared<InstantVault>(clock, full);
  app_core::state::Scope scope(
      {app_core::state::override_value(svc::vault_service_provider, std::static_pointer_cast<svc::VaultService>(vault)),
       app_core::state::override_value(svc::favicon_service_provider, app_core::testing::unknown_site_icons())});
  scope.set(svc::vault_items_provider,
            models::ItemList(std::make_shared<std::vector<models::VaultItemPtr>>(1, listed)));
  QWidget window;
  ds::install_theme(window, ds::ZelviTheme::light());
  window.resize(900, 900);
  vault_ui::vault::ItemEditPageParts parts;
  parts.scope = &scope;
  parts.timers = &timers;
  parts.table = &app_core::l10n::AppLocalizations::en();
  const auto start = Clock::now();
  auto* page = new vault_ui::vault::ItemEditPage({std::string("wide"), models::ItemKind::Login, false},
                                                 std::move(parts), &window);
  page->resize(window.size());
  window.show();
  wait_until([page] { return page->model().detail_loaded(); });
  QApplication::processEvents();
  const double elapsed = ms_since(start);
  delete page;
  return elapsed;
}

double build_bare() {
  QWidget window;
  ds::install_theme(window, ds::ZelviTheme::light());
  window.resize(900, 900);
  const auto start = Clock::now();
  auto* column = new QVBoxLayout(&window);
  for (int i = 0; i < fields; ++i) {
    auto* row = new QWidget(&window);
    auto* rows = new QVBoxLayout(row);
    auto* top = new QHBoxLayout;
    ds::ZelviInputOptions name;
    name.initial_text = QString("Field %1").arg(i);
    name.on_changed = [](const QString&) {};
    top->addWidget(new ds::ZelviInput(std::move(name), ds::Scale(), row), 1);
    ds::ZelviButtonOptions type;
    type.label = "Text";
    type.variant = ds::ZelviButtonVariant::ghost;
    top->addWidget(new ds::ZelviButton(std::move(type), ds::Scale(), row));
    ds::ZelviIconButtonOptions remove;
    remove.icon = ds::ZelviIcons::close;
    top->addWidget(new ds::ZelviIconButton(std::move(remove), ds::Scale(), row));
    rows->addLayout(top);
    ds::ZelviInputOptions value;
    value.initial_text = QString("value %1").arg(i);
    value.on_changed = [](const QString&) {};
    rows->addWidget(new ds::ZelviInput(std::move(value), ds::Scale(), row));
    column->addWidget(row);
  }
  window.show();
  QApplication::processEvents();
  return ms_since(start);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const auto full = models::share(wide_item());
  auto summary = *full;
  summary.custom_fields.clear();
  const auto listed = models::share(std::move(summary));
  std::vector<double> editor, bare;
  for (int i = 0; i < runs; ++i) {
    editor.push_back(open_editor(full, listed));
    bare.push_back(build_bare());
  }
  print_figure("item editor, 200 custom fields, fetch applied", editor);
  print_figure("yardstick: the same 200 rows' widgets built bare", bare);
  return 0;
}
