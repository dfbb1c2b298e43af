// Under a real X server (Xvfb), through Qt's own X input path: xdotool
// drags a sheet's handle down and the sheet closes, and swipes an item row
// open.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include <QApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QTest>
#include <QVBoxLayout>

#include "app_core/services/vault_providers.hpp"
#include "app_core/state/scope.hpp"
#include "app_core/tests/gui_test_support.hpp"
#include "app_core/tests/memory_vault_service.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "vault_ui/mobile/mobile_sheet.hpp"
#include "vault_ui/vault/item_swipe_actions.hpp"

extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libdbus-1.so\nleak:libxcb\nleak:libX11\n";
}

namespace sheet_input_test {

namespace ds = design_system;
namespace mobile = vault_ui::mobile;

// A round trip to the X server, so that every event it made for us (the
// input xdotool sent, exposes, configures) has arrived, then all of it handled.
void take_pending_input() {
  QGuiApplication::sync();
  ASSERT_TRUE(app_core::testing::process_pending_events());
}

// Runs xdotool while the event loop keeps going, so Qt reads the input as it comes.
bool xdotool(const QStringList& arguments) {
  QProcess tool;
  tool.start("xdotool", arguments);
  if (!tool.waitForStarted(5000)) return false;
  QDeadlineTimer deadline(15000);
  while (tool.state() != QProcess::NotRunning && !deadline.hasExpired()) {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    tool.waitForFinished(10);
  }
  take_pending_input();
  return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

// A pressed drag from `from` to `to` in steps, in screen coordinates.
QStringList drag_arguments(QPoint from, QPoint to, int steps) {
  QStringList args{"mousemove", QString::number(from.x()), QString::number(from.y()), "mousedown", "1"};
  for (int i = 1; i <= steps; ++i) {
    const QPoint at = from + (to - from) * i / steps;
    args << "sleep"
         << "0.03"
         << "mousemove" << QString::number(at.x()) << QString::number(at.y());
  }
  args << "mouseup"
       << "1";
  return args;
}

void show_window(QWidget& window) {
  ds::install_theme(window, ds::ZelviTheme::light());
  window.resize(420, 700);
  window.move(0, 0);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  take_pending_input();
}

TEST(SheetX11, DraggingTheHandleDownClosesTheSheet) {
  QWidget window;
  show_window(window);
  std::optional<std::optional<int>> result;
  mobile::show_mobile_sheet<int>(window, [](mobile::SheetRoute&) {
    auto* body = new QLabel("Pick one");
    body->setFixedHeight(240);
    return body;
  }).then(nullptr, [&](auto answer) { result = *answer; });
  auto routes = mobile::open_sheet_routes(window);
  ASSERT_EQ(routes.size(), 1u);
  auto& sheet = routes[0]->sheet();
  const QPoint handle = sheet.mapToGlobal(QPoint(sheet.width() / 2, 12));
  ASSERT_TRUE(xdotool(drag_arguments(handle, handle + QPoint(0, sheet.height() * 3 / 4), 12)));
  ASSERT_TRUE(result.has_value());
  EXPECT_FALSE(result->has_value());
  EXPECT_TRUE(mobile::open_sheet_routes(window).empty());
}

TEST(SwipeX11, AHorizontalDragOpensTheRow) {
  base::testing::TestClock clock;
  auto vault = std::make_shared<app_core::testing::MemoryVaultService>(clock);
  app_core::models::VaultItem item;
  item.id = "i1";
  item.title = "Bank";
  auto stored = vault->create(std::make_shared<const app_core::models::VaultItem>(item));
  app_core::state::Scope scope{{app_core::state::override_value(app_core::services::vault_service_provider, vault)}};
  QWidget window;
  auto* row = new QLabel("  Bank");
  row->setAutoFillBackground(true);
  vault_ui::utils::ActionView view{&window, &app_core::l10n::AppLocalizations::en(), nullptr, &scope};
  auto* swipe = new vault_ui::vault::ItemSwipeActions(stored, row, view, {}, &window);
  swipe->setGeometry(0, 100, 420, 60);
  show_window(window);
  const QPoint from = swipe->mapToGlobal(QPoint(380, 30));
  ASSERT_TRUE(xdotool(drag_arguments(from, from - QPoint(300, 0), 15)));
  EXPECT_TRUE(swipe->is_open());
  EXPECT_EQ(swipe->offset(), -swipe->pane_width());
}

}  // namespace sheet_input_test

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "xcb");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
