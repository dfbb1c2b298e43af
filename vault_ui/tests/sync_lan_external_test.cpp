// Device sync end to end on the real core: two test-driver processes, each
// with its own data folder holding the same vault. One serves from the
// device-sync dialog (a LAN server on loopback); the other joins it through
// the nearby-devices dialog with the code that dialog shows, uploads an
// item, and the serving one downloads it. The serving dialog then shows the
// new device and a fresh code, and the used code no longer pairs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "app_core/tests/gui_test_support.hpp"
#include "base/tests/temp_dir.hpp"
#include "design_system/testing/screenshot.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "design_system/widgets/zelvi_input.hpp"
#include "vault_ui/settings/device_sync_dialog.hpp"
#include "vault_ui/settings/lan_pairing.hpp"
#include "vault_ui/tests/support/sync_driver_harness.hpp"

namespace sync_lan_external_test {

namespace core = app_core::services;
namespace ds = design_system;
namespace st = vault_ui::settings;
using core::Task;

using sync_driver_harness::Computer;
using sync_driver_harness::DriverSync;
using sync_driver_harness::fields;
using sync_driver_harness::finish;
using sync_driver_harness::settle;
using sync_driver_harness::words;

TEST(SyncLanEndToEnd, TwoDriversPairThroughTheDialogsCodeAndSync) {
  base::testing::TempDir root("orbalen-lan-e2e");
  {
    Computer first(root.path(), "a");  // creates the vault, then stops
    ASSERT_TRUE(first.ready.starts_with("ready")) << first.ready;
  }
  sync_driver_harness::copy_vault(root.path() / "a", root.path() / "b");
  Computer a(root.path(), "a");
  Computer b(root.path(), "b");
  ASSERT_TRUE(a.ready.starts_with("ready")) << a.ready;
  ASSERT_TRUE(b.ready.starts_with("ready")) << b.ready;
  const auto created = words(b.ask("sync-item Mail anna pw"));
  ASSERT_EQ(created.size(), 2u);
  ASSERT_EQ(created[0], "item");
  const std::string mail = created[1];

  ds::testing::ensure_widget_application();
  auto window = std::make_unique<QWidget>();
  window->resize(QSize(720, 760));
  ds::install_theme(*window, ds::ZelviTheme::of(ds::Brightness::light));
  window->show();
  st::DialogContext context;
  context.host = window.get();
  context.texts = &app_core::l10n::AppLocalizations::en();

  // A lets other devices connect: the switch on the device-sync dialog.
  auto serving = std::make_shared<DriverSync>(a);
  st::DeviceSyncDialogParts shown;
  shown.sync = serving;
  shown.hooks.sync_now = [serving] {
    return serving->sync_now().then(nullptr, [](Task<core::SyncRunResult>::Result) {});
  };
  auto closed = st::show_device_sync_dialog(context, std::move(shown));
  settle();
  auto* dialog = window->findChild<st::DeviceSyncDialog*>(QStringLiteral("device_sync_dialog"));
  ASSERT_NE(dialog, nullptr);
  finish(dialog->session().start_server());
  dialog->rebuild();
  settle();
  auto* code_label = window->findChild<QLabel*>(QStringLiteral("pairing_code"));
  ASSERT_NE(code_label, nullptr);
  const std::string code = code_label->text().remove(QLatin1Char(' ')).toStdString();
  ASSERT_EQ(code.size(), 6u);
  // The QR code beside it carries the same code and the server's address.
  auto* qr = window->findChild<st::LanPairingQr*>(QStringLiteral("pairing_qr"));
  ASSERT_NE(qr, nullptr);
  const auto scanned = st::read_qr_text(qr->grab().toImage());
  ASSERT_TRUE(scanned && *scanned);
  const auto payload = st::LanPairingPayload::try_decode(**scanned);
  ASSERT_TRUE(payload);
  EXPECT_EQ(payload->code.view(), code);
  EXPECT_EQ(payload->port, dialog->session().info().port);

  // B joins it: "Connect this computer to another computer", the nearby
  // dialog, the computer picked, the code typed.
  auto joining = std::make_shared<DriverSync>(b);
  joining->nearby = {{"Desk", "127.0.0.1", dialog->session().info().port, serving->fingerprint}};
  QObject joiner_view;
  st::DeviceSyncHooks hooks;
  std::vector<std::string> toasts;
  hooks.toast_success = [&](const std::string& text) { toasts.push_back(text); };
  hooks.toast_error = [&](const std::string& text) { toasts.push_back("error:" + text); };
  hooks.sync_now = [joining] { return joining->sync_now().then(nullptr, [](Task<core::SyncRunResult>::Result) {}); };
  QPointer<QObject> mounted(&joiner_view);
  hooks.pick_join = [&, mounted](st::ConfirmTarget confirm, std::optional<std::string> current) {
    return st::pick_lan_join(mounted, context, joining, std::move(confirm), std::move(current));
  };
  st::DeviceSyncSession joiner(&joiner_view, joining, nullptr, app_core::l10n::AppLocalizations::en(), hooks);
  auto joined = joiner.join_other();
  settle();
  auto* panel = window->findChild<st::NearbyDevicesPanel*>(QStringLiteral("nearby_devices_panel"));
  ASSERT_NE(panel, nullptr);
  ASSERT_EQ(panel->state().peers().size(), 1u);
  finish(panel->choose(panel->state().peers().front()));
  settle();
  panel->code_field()->editor()->setFocus();
  QTest::keyClicks(panel->code_field()->editor(), QString::fromStdString(code.substr(0, 3) + " " + code.substr(3)));
  settle();
  ASSERT_FALSE(panel->connect_button()->options().disabled);
  panel->connect_button()->click();
  finish(std::move(joined));
  EXPECT_TRUE(joiner.joined());
  EXPECT_EQ(toasts, (std::vector<std::string>{"Connected — syncing is on"}));
  ASSERT_EQ(joining->runs.size(), 1u);
  EXPECT_EQ(joining->runs[0].uploaded, 1);
  EXPECT_TRUE(fields(b.ask("sync-status"))["provider"] == "lan");

  // Within three ticks the serving dialog lists the device and shows a new code.
  for (int tick = 0; tick < 3; ++tick) finish(dialog->session().tick());
  ASSERT_EQ(dialog->session().devices().size(), 1u);
  EXPECT_NE(std::string(dialog->session().info().code.view()), code);
  dialog->rebuild();
  settle();
  EXPECT_NE(window->findChild<QLabel*>(QStringLiteral("device_name")), nullptr);
  (void)ds::testing::grab_to_png(*window, "device_sync_e2e_paired");

  // A syncs and has the item; the used code pairs no more.
  EXPECT_EQ(fields(a.ask("sync-now"))["down"], "1");
  EXPECT_EQ(a.ask("sync-show " + mail), "shows Mail anna pw");
  EXPECT_TRUE(b.ask("sync-lan-pair 127.0.0.1 " + std::to_string(dialog->session().info().port) + " " +
                    serving->fingerprint + " " + code)
                  .starts_with("error"));

  // Closing the dialog ends pairing; the server keeps running for the device.
  dialog->close_dialog();
  finish(std::move(closed));
  EXPECT_EQ(a.ask("sync-lan-open"), "open 0");
  EXPECT_EQ(fields(a.ask("sync-lan-status"))["running"], "1");
  EXPECT_EQ(fields(b.ask("sync-now"))["up"], "0");
}

}  // namespace sync_lan_external_test
