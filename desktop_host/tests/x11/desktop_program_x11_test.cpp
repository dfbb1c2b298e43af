// The desktop program a person starts, with its real core and engine, under
// Xvfb (1280 x 800) with openbox, over a vault seeded by the core driver.
// Only outside clients drive and read it: xdotool types and presses keys,
// `orbalen status` reads the lock state, xclip reads the clipboard, and a
// second start of the program hands it a link.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>

#include <filesystem>
#include <functional>
#include <memory>

#include "desktop_host/tests/host_process.hpp"
#include "safecore/tests/driver/fixture_items.hpp"

namespace desktop_program_x11_test {

using desktop_host_testing::HostFolders;
using desktop_host_testing::HostProcess;
namespace fixture = safecore::test::driver;

const QString program = QStringLiteral(ORBALEN_DESKTOP_PROGRAM);
const QString cli = QStringLiteral(ORBALEN_CLI_PROGRAM);
const QString core_driver = QStringLiteral(ORBALEN_CORE_DRIVER_PATH);
// Made up for this scratch vault; the driver creates it at the fast key
// derivation.
const QString master_password = QStringLiteral("Xvfb-only-test-pass-7");

struct ToolRun {
  int status = -1;
  QString output;
};

ToolRun run_tool(const QString& name, const QStringList& arguments, const QProcessEnvironment& environment,
                 const QByteArray& input = {}) {
  QProcess process;
  process.setProcessEnvironment(environment);
  process.start(name, arguments);
  if (!input.isEmpty()) process.write(input);
  process.closeWriteChannel();
  if (!process.waitForFinished(30000)) {
    process.kill();
    process.waitForFinished();
  }
  return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()).trimmed()};
}

bool eventually(const std::function<bool()>& done, int timeout_ms = 15000) {
  for (int waited = 0; waited < timeout_ms; waited += 100) {
    if (done()) return true;
    QThread::msleep(100);
  }
  return done();
}

class DesktopProgramX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    desktop_host_testing::ensure_core_application();
    ASSERT_FALSE(qEnvironmentVariable("DISPLAY").isEmpty()) << "run under an X server (scripts/testing/with-xvfb)";
    env_ = folders_.environment(qEnvironmentVariable("DISPLAY"));
    env_.insert("LANG", "C.UTF-8");
    env_.remove("LANGUAGE");
    env_.remove("LC_ALL");
    env_.insert("ORBALEN_DATA_DIR", QString::fromStdString((folders_.root() / "vault").string()));
    std::filesystem::create_directories(folders_.root() / "vault");
    const ToolRun seeded = tool(core_driver, {}, (master_password + "\nseed\nstop\n").toUtf8());
    ASSERT_EQ(seeded.status, 0) << seeded.output.toStdString();
    ASSERT_TRUE(seeded.output.contains("seeded")) << seeded.output.toStdString();
  }

  void start_and_unlock() {
    host_ = std::make_unique<HostProcess>(env_, QStringList{}, program);
    main_window_ =
        tool("xdotool", {"search", "--sync", "--onlyvisible", "--name", "^Orbalen$"}).output.split('\n').first();
    ASSERT_FALSE(main_window_.isEmpty()) << host_->error_output().toStdString();
    ASSERT_TRUE(eventually([&] { return status().value("running").toBool(); })) << host_->error_output().toStdString();
    // The password field has the focus on the unlock page, but on a busy
    // machine the page can still be on its way when the window maps: keys
    // typed before it are lost, so the password is typed again.
    bool unlocked = false;
    for (int attempt = 0; attempt < 3 && !unlocked; ++attempt) {
      activate_main_window();
      tool("xdotool", {"key", "ctrl+a", "BackSpace"});
      ASSERT_EQ(tool("xdotool", {"type", "--delay", "15", master_password}).status, 0);
      ASSERT_EQ(tool("xdotool", {"key", "Return"}).status, 0);
      unlocked = eventually([&] { return status().value("unlocked").toBool(); }, 8000);
    }
    if (!unlocked) save_screen("unlock_failed");
    ASSERT_TRUE(unlocked) << host_->error_output().toStdString();
  }

  void save_screen(const QString& name) {
    const QString folder = QStringLiteral(ORBALEN_X11_OUTPUT_DIR);
    std::filesystem::create_directories(folder.toStdString());
    tool("import", {"-window", "root", folder + "/program_" + name + ".png"});
  }

  void activate_main_window() {
    // The window manager can take a new window late; activating one it has
    // not taken yet fails, so this retries.
    ASSERT_TRUE(eventually([&] { return tool("xdotool", {"windowactivate", "--sync", main_window_}).status == 0; }));
  }

  QJsonObject status() { return QJsonDocument::fromJson(tool(cli, {"status", "--json"}).output.toUtf8()).object(); }

  void click_at(int x, int y) {
    ASSERT_EQ(
        tool("xdotool", {"mousemove", "--window", main_window_, QString::number(x), QString::number(y), "click", "1"})
            .status,
        0);
  }

  QString clipboard() { return tool("xclip", {"-o", "-selection", "clipboard"}).output; }

  // A digest of the main window's pixels as the X server has them now.
  QString window_pixels() {
    return tool("sh", {"-c", "import -window " + main_window_ + " -depth 8 rgb:- | sha256sum"}).output;
  }

  // Waits until the window shows other pixels than `before` and has stopped
  // changing (the same pixels twice in a row): the program has drawn what a
  // click or a scroll asked for. The pixels then, or none when it never did.
  QString drawn_after(const QString& before) {
    QString last = window_pixels();
    const bool drawn = eventually([&] {
      const QString now = window_pixels();
      const bool still = now == last && now != before;
      last = now;
      return still;
    });
    return drawn ? last : QString();
  }

  QString item_id(const QString& title) {
    const auto items = QJsonDocument::fromJson(tool(cli, {"list", "--json"}).output.toUtf8()).array();
    for (const auto& item : items)
      if (item.toObject().value("title").toString() == title) return item.toObject().value("id").toString();
    return {};
  }

  bool panel_visible() { return tool("xdotool", {"search", "--onlyvisible", "--name", "^Quick Access$"}).status == 0; }

  ToolRun tool(const QString& name, const QStringList& arguments, const QByteArray& input = {}) {
    return run_tool(name, arguments, env_, input);
  }

  HostFolders folders_;
  QProcessEnvironment env_;
  std::unique_ptr<HostProcess> host_;
  QString main_window_;
};

TEST_F(DesktopProgramX11, TheLockHotkeyLocksTheUnlockedProgram) {
  start_and_unlock();
  ASSERT_EQ(tool("xdotool", {"key", "ctrl+shift+l"}).status, 0);
  EXPECT_TRUE(eventually([&] { return !status().value("unlocked").toBool(true); }));
  EXPECT_TRUE(status().value("running").toBool());
}

TEST_F(DesktopProgramX11, AnItemLinkHandedToTheRunningProgramSelectsThatItem) {
  start_and_unlock();
  const QString id = item_id("GitHub");
  ASSERT_FALSE(id.isEmpty());
  // A second start hands the link to the running program and ends.
  const ToolRun handed = tool(program, {"orbalen://item/" + id});
  EXPECT_EQ(handed.status, 0);
  // Ctrl+Shift+C copies the selected item's password. The link is taken
  // on the program's own time: a key pressed before it has selected the
  // item copies another one (or nothing), so the key is pressed again
  // until the clipboard holds this item's password.
  QElapsedTimer waited;
  waited.start();
  bool copied = false;
  while (!copied && waited.elapsed() < 60000) {
    activate_main_window();
    ASSERT_EQ(tool("xdotool", {"key", "ctrl+shift+c"}).status, 0);
    copied = eventually([&] { return clipboard() == fixture::github_password; }, 3000);
  }
  if (!copied) save_screen("item_link_not_copied");
  EXPECT_TRUE(copied) << clipboard().size();
}

TEST_F(DesktopProgramX11, ThePanelHotkeyFindsAnItemAndEnterCopiesItsPassword) {
  start_and_unlock();
  // The panel takes the focus and filters its list on the program's own
  // time: keys that arrive before it has (or Return before "Bank" is the
  // first suggestion) copy another item or nothing. So the search is typed
  // again, in a panel opened again where Return closed it, until the
  // clipboard holds this item's password.
  QElapsedTimer waited;
  waited.start();
  bool copied = false;
  while (!copied && waited.elapsed() < 60000) {
    if (!panel_visible()) {
      ASSERT_EQ(tool("xdotool", {"key", "ctrl+shift+space"}).status, 0);
      ASSERT_TRUE(eventually([&] { return panel_visible(); }));
    }
    ASSERT_EQ(tool("xdotool", {"key", "ctrl+a", "BackSpace"}).status, 0);
    ASSERT_EQ(tool("xdotool", {"type", "--delay", "30", "Bank"}).status, 0);
    ASSERT_EQ(tool("xdotool", {"key", "Return"}).status, 0);
    copied = eventually([&] { return clipboard() == fixture::bank_password; }, 3000);
  }
  if (!copied) save_screen("panel_search_not_copied");
  EXPECT_TRUE(copied);
  EXPECT_TRUE(eventually([&] { return !panel_visible(); }, 5000));
}

TEST_F(DesktopProgramX11, APanelHotkeyHeldElsewhereIsNoticedAndRememberedForItsLabel) {
  QProcess holder;
  holder.setProcessEnvironment(env_);
  holder.start(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral(ORBALEN_SOURCE_DIR "/desktop_host/tests/x11/x11_client.py"), QStringLiteral("grab")});
  ASSERT_TRUE(holder.waitForReadyRead(10000));
  ASSERT_EQ(QString::fromUtf8(holder.readLine()).trimmed(), "grabbed");
  start_and_unlock();
  // Shown once for this label: the label is stored so the next start stays quiet.
  const auto preferences = folders_.config() / "orbalen" / "preferences.json";
  EXPECT_TRUE(eventually([&] {
    QFile file(QString::fromStdString(preferences.string()));
    if (!file.open(QIODevice::ReadOnly)) return false;
    return QJsonDocument::fromJson(file.readAll()).object().value("pref.hotkey_notice_shown_for").toString() ==
           "Ctrl+Shift+Space";
  }));
  holder.kill();
  holder.waitForFinished(5000);
}

// Another session's program held the data folder at the first try; once it
// is gone, the password typed again as a person types it (over the refused
// one, left in the field) unlocks at once.
TEST_F(DesktopProgramX11, AnUnlockRefusedWhileAnotherSessionHeldTheFolderGoesThroughOnceItIsGone) {
  QProcessEnvironment holder_env = env_;
  const auto holder_runtime = folders_.root() / "holder-runtime";
  std::filesystem::create_directories(holder_runtime);
  std::filesystem::permissions(holder_runtime, std::filesystem::perms::owner_all);
  holder_env.insert("XDG_RUNTIME_DIR", QString::fromStdString(holder_runtime.string()));
  QProcess holder;
  holder.setProcessEnvironment(holder_env);
  holder.start(core_driver, {});
  holder.write((master_password + "\n").toUtf8());
  ASSERT_TRUE(eventually([&] {
    holder.waitForReadyRead(100);
    return holder.canReadLine() && QString::fromUtf8(holder.readLine()).startsWith("ready ");
  })) << QString::fromUtf8(holder.readAllStandardError()).toStdString();

  host_ = std::make_unique<HostProcess>(env_, QStringList{}, program);
  main_window_ =
      tool("xdotool", {"search", "--sync", "--onlyvisible", "--name", "^Orbalen$"}).output.split('\n').first();
  ASSERT_FALSE(main_window_.isEmpty()) << host_->error_output().toStdString();
  ASSERT_TRUE(eventually([&] { return status().value("running").toBool(); }));
  // Typed until the page shows the refusal: keys typed before the page is
  // up are lost.
  const QString locked_page = drawn_after({});
  bool refused = false;
  for (int attempt = 0; attempt < 3 && !refused; ++attempt) {
    activate_main_window();
    tool("xdotool", {"key", "ctrl+a", "BackSpace"});
    ASSERT_EQ(tool("xdotool", {"type", "--delay", "15", master_password}).status, 0);
    const QString typed = drawn_after(locked_page);
    ASSERT_EQ(tool("xdotool", {"key", "Return"}).status, 0);
    refused = !drawn_after(typed).isEmpty();
  }
  ASSERT_TRUE(refused);
  EXPECT_FALSE(status().value("unlocked").toBool(true));

  holder.kill();
  ASSERT_TRUE(holder.waitForFinished(10000));
  activate_main_window();
  ASSERT_EQ(tool("xdotool", {"type", "--delay", "15", master_password}).status, 0);
  ASSERT_EQ(tool("xdotool", {"key", "Return"}).status, 0);
  const bool unlocked = eventually([&] { return status().value("unlocked").toBool(); }, 8000);
  if (!unlocked) save_screen("unlock_after_refusal_failed");
  EXPECT_TRUE(unlocked) << host_->error_output().toStdString();
}

TEST_F(DesktopProgramX11, TheLaunchAtLoginSwitchWritesAndRemovesTheAutostartEntry) {
  start_and_unlock();
  const auto entry = folders_.config() / "autostart" / "orbalen.desktop";
  ASSERT_FALSE(std::filesystem::exists(entry)) << "a custom data folder never enables it by itself";
  // Points in the window at 940 x 620 with the pinned fonts: the sidebar's
  // Settings row, then the switch once the page is scrolled to its end.
  // The unlocked window grows from the unlock page's size; points are
  // placed once it has.
  ASSERT_TRUE(eventually([&] {
    return tool("xdotool", {"getwindowgeometry", "--shell", main_window_}).output.contains("WIDTH=940");
  }));
  QString shown = drawn_after({});
  ASSERT_FALSE(shown.isEmpty()) << "the unlocked window never stopped changing";
  click_at(65, 578);
  shown = drawn_after(shown);
  ASSERT_FALSE(shown.isEmpty()) << "the Settings page never showed";
  ASSERT_EQ(tool("xdotool", {"mousemove", "--window", main_window_, "550", "400"}).status, 0);
  for (int i = 0; i < 30; ++i) tool("xdotool", {"click", "5"});
  shown = drawn_after(shown);
  ASSERT_FALSE(shown.isEmpty()) << "the page never scrolled";
  click_at(870, 56);
  const bool written = eventually([&] { return std::filesystem::exists(entry); }, 5000);
  if (!written) save_screen("autostart_not_written");
  ASSERT_TRUE(written);
  QFile file(QString::fromStdString(entry.string()));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(file.readAll());
  EXPECT_TRUE(text.contains("Exec=\"" + program + "\" --autostart")) << text.toStdString();
  // The page stays where it was after the switch rebuilt it, so the same
  // point turns it off again once the switch shows it on. A click that
  // lands while the page is still being rebuilt is lost, so it is made
  // again until the entry is gone (a click that was taken removes it at once).
  ASSERT_FALSE(drawn_after(shown).isEmpty()) << "the switch never showed it on";
  bool removed = false;
  for (int attempt = 0; attempt < 3 && !removed; ++attempt) {
    click_at(870, 56);
    removed = eventually([&] { return !std::filesystem::exists(entry); }, 3000);
  }
  EXPECT_TRUE(removed);
}

}  // namespace desktop_program_x11_test
