// Under a real X server (Xvfb, Qt's xcb platform): a copied secret carries
// the password-manager hint as xclip sees it, through the host and without
// it, never reaches PRIMARY, is gone after its seconds, and a secret copied
// from the panel's container is gone after the main window's lock.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include <QClipboard>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QStringList>
#include <QTimer>

#include "app_core/services/process_services.hpp"
#include "apps/orbalen/services/system_clipboard_adapter.hpp"
#include "apps/orbalen/shell/service_container.hpp"
#include "base/tests/temp_dir.hpp"
#include "generated/apps/orbalen/bridge/fake_zelvi_bridge_api.hpp"
#include "platform/desktop/channel_hub.hpp"
#include "platform/desktop/concealed_clipboard.hpp"

// fontconfig and the D-Bus connection of the xcb platform keep their
// buffers for the life of the process; the leak checker does not count them.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libdbus-1.so\n"; }

namespace apps::orbalen::services {
namespace clipboard_x11_test {

namespace core = app_core::services;
using namespace std::chrono_literals;

// xclip asks the selection's owner, this process: the event loop keeps
// running while it waits, so that the owner can answer.
std::string xclip(const QStringList& arguments) {
  QProcess process;
  process.start("xclip", arguments);
  if (!process.waitForStarted(5000)) return "<no xclip>";
  QDeadlineTimer deadline(10000);
  while (process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    process.waitForFinished(10);
  }
  return process.readAllStandardOutput().toStdString();
}
std::string clipboard_text() { return xclip({"-o", "-selection", "clipboard"}); }
std::string clipboard_targets() { return xclip({"-o", "-selection", "clipboard", "-t", "TARGETS"}); }
std::string primary_text() { return xclip({"-o", "-selection", "primary"}); }

// Runs the event loop, asleep between events, until `done` holds or the
// deadline passes. The tick wakes it to look at the deadline; without the
// wait the loop spun a core for as long as it ran.
template <class Done>
bool events_until(QDeadlineTimer deadline, Done done) {
  QTimer tick;
  tick.start(std::chrono::milliseconds(2));
  while (!done() && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  return done();
}

void run_events_for(std::chrono::milliseconds duration) {
  events_until(QDeadlineTimer(duration.count()), [] { return false; });
}

template <class T>
bool succeeded(core::Task<T> task) {
  std::optional<bool> ok;
  task.then(nullptr, [&ok](typename core::Task<T>::Result result) { ok = result.has_value(); });
  events_until(QDeadlineTimer(5000), [&ok] { return ok.has_value(); });
  return ok.value_or(false);
}

class ClipboardX11 : public ::testing::Test {
 protected:
  void serve_like_the_host() {
    hub_.set_handler(platform::desktop::ChannelEnd::host, "cn.tamsell.orbalen.secure_clipboard",
                     [](const QString&, const QVariant& arguments) -> platform::desktop::ChannelReply {
                       const auto text = platform::desktop::ChannelArguments(arguments).text("text");
                       if (!text) return platform::desktop::ChannelError{"bad_args", "expect {text}"};
                       platform::desktop::set_concealed_text(*text);
                       return QVariant();
                     });
  }

  platform::desktop::ChannelHub hub_;
  std::unique_ptr<app_core::time::TimerScheduler> timers_ = app_core::time::make_system_timers();
  std::shared_ptr<core::ClipboardSecurityService> service_ =
      std::make_shared<core::ClipboardSecurityService>(std::make_unique<SystemClipboardAdapter>(hub_), *timers_);
};

TEST_F(ClipboardX11, ASecretCarriesTheHintStaysOutOfPrimaryAndIsGoneAfterItsSeconds) {
  for (bool host_serves : {true, false}) {
    SCOPED_TRACE(host_serves ? "through the host" : "host channel failing");
    if (host_serves)
      serve_like_the_host();
    else
      hub_.remove_handler(platform::desktop::ChannelEnd::host, "cn.tamsell.orbalen.secure_clipboard");
    ASSERT_TRUE(succeeded(service_->copy_sensitive(base::SecretString("x11-secret-42"), 1)));
    EXPECT_EQ(clipboard_text(), "x11-secret-42");
    EXPECT_NE(clipboard_targets().find(platform::desktop::password_manager_hint), std::string::npos);
    EXPECT_EQ(primary_text().find("x11-secret-42"), std::string::npos);
    run_events_for(1500ms);
    EXPECT_FALSE(service_->owns_text());
    EXPECT_EQ(clipboard_text(), "");
  }
}

TEST_F(ClipboardX11, ASecretCopiedInThePanelIsGoneAfterTheMainWindowsLock) {
  serve_like_the_host();
  base::testing::TempDir folder("orbalen-x11-clipboard");
  base::testing::TestClock clock;
  auto store = core::PreferencesStore::open(folder / "preferences.json");
  core::ProcessServices process{std::make_shared<core::PreferencesService>(store),
                                std::make_shared<core::UsageStatsService>(store, clock), service_,
                                std::make_shared<core::NoopRemoteApprovalService>()};
  auto main_window =
      shell::make_main_window_container(process, std::make_shared<bridge::FakeZelviBridgeApi>(), true, true);
  auto panel = shell::make_quick_access_container(process, std::make_shared<bridge::FakeZelviBridgeApi>());

  auto panel_clipboard = panel->scope().read(core::clipboard_security_service_provider).value();
  ASSERT_TRUE(succeeded(panel_clipboard->copy_sensitive(base::SecretString("panel-secret-7"), 90)));
  ASSERT_EQ(clipboard_text(), "panel-secret-7");

  // The main window's lock branch clears through its own container.
  auto main_clipboard = main_window->scope().read(core::clipboard_security_service_provider).value();
  ASSERT_TRUE(succeeded(main_clipboard->clear_if_still_owned()));
  EXPECT_EQ(clipboard_text(), "");
  EXPECT_FALSE(panel_clipboard->owns_text());
}

}  // namespace clipboard_x11_test
}  // namespace apps::orbalen::services

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "xcb");
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
