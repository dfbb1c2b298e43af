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

#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app_core/tests/gui_test_support.hpp"
#include "base/tests/temp_dir.hpp"
#include "design_system/testing/screenshot.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "design_system/widgets/zelvi_input.hpp"
#include "safecore/tests/driver/driver_process.hpp"
#include "vault_ui/settings/device_sync_dialog.hpp"
#include "vault_ui/settings/lan_pairing.hpp"

namespace sync_lan_external_test {

namespace core = app_core::services;
namespace ds = design_system;
namespace fs = std::filesystem;
namespace st = vault_ui::settings;
using core::Task;

constexpr const char* password = "correct horse battery staple";

std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  for (std::string word; in >> word;) out.push_back(word);
  return out;
}

// "key=value" words after the first.
std::map<std::string, std::string> fields(const std::string& line) {
  std::map<std::string, std::string> out;
  for (const auto& word : words(line)) {
    const auto equals = word.find('=');
    if (equals != std::string::npos) out[word.substr(0, equals)] = word.substr(equals + 1);
  }
  return out;
}

// One computer: the driver on its own data folder and runtime folder.
class Computer {
 public:
  Computer(const fs::path& root, const std::string& name) {
    fs::create_directories(root / (name + "-run"));
    fs::permissions(root / (name + "-run"), fs::perms::owner_all, fs::perm_options::replace);
    ::setenv("ORBALEN_DATA_DIR", (root / name).c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (root / (name + "-run")).c_str(), 1);
    driver_ = std::make_unique<safecore::test::DriverProcess>();
    driver_->send_line(password);
    ready = driver_->read_line();
  }
  std::string ask(const std::string& line) {
    driver_->send_line(line);
    return driver_->read_line();
  }
  std::string ready;

 private:
  std::unique_ptr<safecore::test::DriverProcess> driver_;
};

// The same vault on a second computer: the data folder without its device
// and sync state.
void copy_vault(const fs::path& from, const fs::path& to) {
  for (auto it = fs::recursive_directory_iterator(from); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = it->path().filename().string();
    if (name == "device_id" || name.starts_with("sync.") || name == "sync-base" || name == "conflicts" ||
        name.starts_with("lan-")) {
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    const fs::path target = to / fs::relative(it->path(), from);
    if (it->is_directory())
      fs::create_directories(target);
    else if (it->is_regular_file())
      fs::copy_file(it->path(), target);
  }
}

Task<void> failed(const std::string& line) { return Task<void>::failed(core::ServiceError{line}); }

// The sync service of the UI, answered by a driver process. Discovery is the
// one stand-in: multicast does not reach across loopback, so the test names
// the computers found.
class DriverSync final : public core::UnconfiguredSyncService {
 public:
  explicit DriverSync(Computer& computer) : computer_(computer) {}

  std::vector<core::LanPeer> nearby;
  std::string fingerprint;  // of this computer's server, as last read
  std::vector<core::SyncRunResult> runs;

  Task<core::LanServerInfo> start_lan_server(const std::optional<std::string>&) override {
    return server(computer_.ask("sync-lan-serve"));
  }
  Task<core::LanServerInfo> lan_server_status() override { return server(computer_.ask("sync-lan-status")); }
  Task<void> stop_lan_server() override { return ok(computer_.ask("sync-lan-stop")); }
  Task<void> close_lan_pairing() override { return ok(computer_.ask("sync-lan-close")); }
  Task<bool> lan_pairing_open() override {
    const auto line = computer_.ask("sync-lan-open");
    if (!line.starts_with("open ")) return Task<bool>::failed(core::ServiceError{line});
    return Task<bool>::ready(line == "open 1");
  }
  Task<std::vector<core::LanPairedDevice>> lan_paired_devices() override {
    const auto line = computer_.ask("sync-lan-devices");
    const auto w = words(line);
    if (w.size() != 2 || w[0] != "devices")
      return Task<std::vector<core::LanPairedDevice>>::failed(core::ServiceError{line});
    std::vector<core::LanPairedDevice> devices;
    if (w[1] != "-") {
      std::istringstream ids(w[1]);
      for (std::string id; std::getline(ids, id, ',');) devices.push_back({id, "", std::nullopt, std::nullopt});
    }
    return Task<std::vector<core::LanPairedDevice>>::ready(std::move(devices));
  }
  Task<std::vector<core::LanPeer>> lan_discover() override { return Task<std::vector<core::LanPeer>>::ready(nearby); }
  Task<core::LanPaired> lan_pair_by_code(const core::LanPeer& peer, const base::SecretString& code) override {
    const auto line = computer_.ask("sync-lan-pair " + peer.host + " " + std::to_string(peer.port) + " " +
                                    peer.fingerprint + " " + std::string(code.view()));
    const auto w = words(line);
    if (w.size() != 3 || w[0] != "paired") return Task<core::LanPaired>::failed(core::ServiceError{line});
    return Task<core::LanPaired>::ready(
        core::LanPaired{peer.host, peer.port, w[2], base::SecretString(w[1]), peer.name});
  }
  Task<void> configure_lan_sync_paired(const core::LanPaired& paired, const std::optional<std::string>&) override {
    const auto line = computer_.ask("sync-lan-join " + paired.host + " " + std::to_string(paired.port) + " " +
                                    paired.cert_der_b64 + " " + std::string(paired.token.view()));
    return line == "configured" ? core::done_task() : failed(line);
  }
  Task<core::SyncRunResult> sync_now() override {
    const auto line = computer_.ask("sync-now");
    if (!line.starts_with("synced ")) return Task<core::SyncRunResult>::failed(core::ServiceError{line});
    auto f = fields(line);
    core::SyncRunResult run;
    run.uploaded = std::stoll(f["up"]);
    run.downloaded = std::stoll(f["down"]);
    run.no_changes = f["changes"] == "0";
    runs.push_back(run);
    return Task<core::SyncRunResult>::ready(run);
  }

 private:
  Task<core::LanServerInfo> server(const std::string& line) {
    if (!line.starts_with("lan ")) return Task<core::LanServerInfo>::failed(core::ServiceError{line});
    auto f = fields(line);
    core::LanServerInfo info;
    info.running = f["running"] == "1";
    info.port = std::stoi(f["port"]);
    if (f["code"] != "-") info.code = base::SecretString(f["code"]);
    if (f["cert"] != "-") info.cert_der_b64 = f["cert"];
    // The loopback address stands in for the LAN address a machine without
    // a network has none of.
    info.host = info.running ? (f["host"] == "-" ? "127.0.0.1" : f["host"]) : "";
    if (f["fingerprint"] != "-") fingerprint = f["fingerprint"];
    return Task<core::LanServerInfo>::ready(std::move(info));
  }
  static Task<void> ok(const std::string& line) { return line == "ok" ? core::done_task() : failed(line); }

  Computer& computer_;
};

void settle() {
  for (int i = 0; i < 6; ++i) {
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

template <class T>
void finish(Task<T> task) {
  auto done = app_core::testing::wait_for(std::move(task), std::chrono::seconds(60));
  ASSERT_TRUE(done) << "no result in time";
  ASSERT_TRUE(*done) << done->error().message;
}

TEST(SyncLanEndToEnd, TwoDriversPairThroughTheDialogsCodeAndSync) {
  base::testing::TempDir root("orbalen-lan-e2e");
  {
    Computer first(root.path(), "a");  // creates the vault, then stops
    ASSERT_TRUE(first.ready.starts_with("ready")) << first.ready;
  }
  copy_vault(root.path() / "a", root.path() / "b");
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
  context.texts = &vault_ui::l10n::AppLocalizations::en();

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
  st::DeviceSyncSession joiner(&joiner_view, joining, nullptr, vault_ui::l10n::AppLocalizations::en(), hooks);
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
