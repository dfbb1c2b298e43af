// The conflict dialog with 1,000 conflicts, built offscreen, laid out and
// painted once (its list view with the row delegate), beside a plain
// QListView with Qt's default delegate over the same item texts, built and
// painted the same way (the yardstick). Both are one frame of work: what a
// user waits for when a large first sync reports conflicts.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include <QApplication>
#include <QListView>
#include <QPixmap>
#include <QStringListModel>

#include "design_system/theme/zelvi_theme.hpp"
#include "vault_ui/settings/sync_dialogs.hpp"

namespace {

namespace core = app_core::services;
namespace st = vault_ui::settings;

constexpr int conflict_count = 1000;

std::vector<core::PendingConflict> many_conflicts() {
  const auto at = QDateTime::fromMSecsSinceEpoch(1'750'000'000'000, Qt::UTC);
  std::vector<core::PendingConflict> out;
  out.reserve(conflict_count);
  for (int i = 0; i < conflict_count; ++i)
    out.push_back(
        {"0190f3a2-" + std::to_string(100000 + i) + "-7abc-8def", at.addSecs(-i), at.addSecs(-2 * i), i, i + 1});
  return out;
}

void conflict_dialog(benchmark::State& state) {
  QWidget window;
  window.resize(720, 900);
  design_system::install_theme(window, design_system::ZelviTheme::light());
  st::DialogContext context;
  context.host = &window;
  context.texts = &app_core::l10n::AppLocalizations::en();
  const auto conflicts = many_conflicts();
  for (auto _ : state) {
    auto answer = st::show_sync_conflict_dialog(context, conflicts);
    auto* dialog = window.findChild<st::SyncConflictDialog*>(QStringLiteral("sync_conflict_dialog"));
    QPixmap frame = window.grab();
    benchmark::DoNotOptimize(frame);
    dialog->cancel();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

void default_list_view(benchmark::State& state) {
  QStringList texts;
  for (const auto& conflict : many_conflicts())
    texts << QString::fromStdString("Item " + conflict.item_id.substr(0, 8) + "  Local v" +
                                    std::to_string(conflict.local_version) + "  Remote v" +
                                    std::to_string(conflict.remote_version));
  for (auto _ : state) {
    QWidget window;
    window.resize(720, 900);
    auto* model = new QStringListModel(texts, &window);
    auto* list = new QListView(&window);
    list->setModel(model);
    list->setGeometry(130, 150, 460, 430);
    QPixmap frame = window.grab();
    benchmark::DoNotOptimize(frame);
  }
}

}  // namespace

BENCHMARK(conflict_dialog)->Unit(benchmark::kMillisecond);
BENCHMARK(default_list_view)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
