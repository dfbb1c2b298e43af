// The tray-and-hotkey program under Xvfb (1280 x 800) with openbox, driven
// by outside X clients: xdotool key presses and window activation, and
// python3-xlib programs that hold a combination or show windows with
// _NET_WM_PID, WM_CLASS and icons.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <fstream>
#include <memory>

#include "desktop_host/tests/host_process.hpp"

namespace quick_access_x11_test {

using desktop_host_testing::HostFolders;
using desktop_host_testing::HostProcess;

const QString client_script = QStringLiteral(ORBALEN_SOURCE_DIR "/desktop_host/tests/x11/x11_client.py");
const QString system_python = QStringLiteral("/usr/bin/python3");

struct ToolRun {
  int status = -1;
  QString output;
};

ToolRun run_tool(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment) {
  QProcess process;
  process.setProcessEnvironment(environment);
  process.start(program, arguments);
  if (!process.waitForFinished(20000)) {
    process.kill();
    process.waitForFinished();
  }
  return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()).trimmed()};
}

// A python3-xlib client that runs until the object goes.
class XClient {
 public:
  XClient(const QProcessEnvironment& environment, const QStringList& arguments) {
    process_.setProcessEnvironment(environment);
    process_.start(system_python, QStringList{client_script} + arguments);
    process_.waitForStarted(10000);
  }
  ~XClient() { stop(); }
  QString first_line() {
    for (int i = 0; i < 200 && !process_.canReadLine(); ++i) process_.waitForReadyRead(50);
    return QString::fromUtf8(process_.readLine()).trimmed();
  }
  void stop() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.kill();
    process_.waitForFinished(5000);
  }
  qint64 pid() const { return process_.processId(); }

 private:
  QProcess process_;
};

int geometry_value(const QString& info, const QString& name) {
  const auto match = QRegularExpression(name + QStringLiteral(":\\s+(-?\\d+)")).match(info);
  return match.hasMatch() ? match.captured(1).toInt() : -1;
}

QJsonObject json_after(const QString& line, int skip_words) {
  return QJsonDocument::fromJson(line.section(' ', skip_words).toUtf8()).object();
}

class QuickAccessX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    desktop_host_testing::ensure_core_application();
    ASSERT_FALSE(qEnvironmentVariable("DISPLAY").isEmpty()) << "run under an X server (scripts/testing/with-xvfb)";
    env_ = folders_.environment(qEnvironmentVariable("DISPLAY"));
    env_.insert("LANG", "C.UTF-8");
    env_.remove("LANGUAGE");
    env_.remove("LC_ALL");
    env_.insert("ORBALEN_TEST_HOTKEY_RETRY_MS", "1000");
  }

  void start_host() {
    host_ = std::make_unique<HostProcess>(env_, QStringList{});
    ASSERT_TRUE(host_->wait_for_line("reply orbalen/deeplink flutterReady")) << host_->error_output().toStdString();
    // Under load the window manager can take the new main window late;
    // activating a window it has not taken yet fails.
    const ToolRun ours = tool("xdotool", {"search", "--sync", "--onlyvisible", "--pid", QString::number(host_->pid())});
    const QString main_window = ours.output.split('\n').first();
    ASSERT_TRUE(becomes_managed(main_window)) << what_the_server_says(main_window);
    // A focus the window manager has still to give the main window would
    // land after the panel took it, so the focus is settled first.
    ASSERT_EQ(tool("xdotool", {"windowactivate", "--sync", main_window}).status, 0);
    // The grabs are made before the engine starts; give the server a moment.
    QThread::msleep(300);
  }

  bool becomes_managed(const QString& window) {
    for (int i = 0; i < 100 && !window.isEmpty(); ++i) {
      if (tool("xdotool", {"get_desktop_for_window", window}).status == 0) return true;
      QThread::msleep(100);
    }
    return false;
  }

  ToolRun tool(const QString& program, const QStringList& arguments) { return run_tool(program, arguments, env_); }

  // Whether a window manager runs, and what the window is, for a failure's message.
  std::string what_the_server_says(const QString& window) {
    const ToolRun manager = tool("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"});
    const ToolRun info = window.isEmpty() ? ToolRun{} : tool("xwininfo", {"-id", window});
    return (QStringLiteral("window '") + window + "'\n" + manager.output + "\n" + info.output).toStdString();
  }

  QString window_named(const QString& name) {
    const ToolRun search = tool("xdotool", {"search", "--sync", "--onlyvisible", "--name", name});
    return search.status == 0 ? search.output.split('\n').first() : QString();
  }

  bool visible(const QString& name) { return tool("xdotool", {"search", "--onlyvisible", "--name", name}).status == 0; }

  // A loaded machine can take seconds to pass a close or hide through the
  // window manager and the program, so a fixed pause would be a guess.
  bool becomes_hidden(const QString& name) {
    for (int i = 0; i < 100; ++i) {
      if (!visible(name)) return true;
      QThread::msleep(100);
    }
    return false;
  }

  HostFolders folders_;
  QProcessEnvironment env_;
  std::unique_ptr<HostProcess> host_;
};

TEST_F(QuickAccessX11, HotkeysOpenCloseAndLock) {
  start_host();
  ASSERT_EQ(tool("xdotool", {"key", "ctrl+shift+space"}).status, 0);
  ASSERT_TRUE(host_->wait_for_line("panel_ready"));
  ASSERT_TRUE(host_->wait_for_line("ui cn.tamsell.orbalen.qa_panel shown"));
  EXPECT_FALSE(window_named("^Quick Access$").isEmpty());

  ASSERT_EQ(tool("xdotool", {"key", "ctrl+shift+space"}).status, 0);
  EXPECT_TRUE(host_->wait_for_line("ui cn.tamsell.orbalen.qa_panel hidden"));
  EXPECT_TRUE(host_->wait_for_line("ui orbalen/hotkey syncLockState"));
  EXPECT_TRUE(becomes_hidden("^Quick Access$"));

  ASSERT_EQ(tool("xdotool", {"key", "ctrl+shift+space"}).status, 0);
  ASSERT_TRUE(host_->wait_for_line("ui cn.tamsell.orbalen.qa_panel shown"));
  ASSERT_EQ(tool("xdotool", {"key", "ctrl+shift+l"}).status, 0);
  EXPECT_TRUE(host_->wait_for_line("ui cn.tamsell.orbalen.qa_panel hidden"));
  EXPECT_TRUE(host_->wait_for_line("ui orbalen/hotkey lockNow"));

  // Held past the auto-repeat delay: one press.
  ASSERT_EQ(tool("xdotool", {"keydown", "ctrl+shift+space"}).status, 0);
  QThread::msleep(1500);
  ASSERT_EQ(tool("xdotool", {"keyup", "ctrl+shift+space"}).status, 0);
  const QStringList after = host_->lines(800);
  EXPECT_EQ(after.filter("ui cn.tamsell.orbalen.qa_panel shown").size(), 3) << after.join('\n').toStdString();
  EXPECT_EQ(after.filter("ui cn.tamsell.orbalen.qa_panel hidden").size(), 2) << after.join('\n').toStdString();
}

TEST_F(QuickAccessX11, ACombinationHeldElsewhereRegistersWithinARetryAfterItIsFreed) {
  XClient holder(env_, {"grab"});
  ASSERT_EQ(holder.first_line(), "grabbed");
  start_host();
  host_->send("call cn.tamsell.orbalen.hotkey.config currentLabel");
  const auto held = host_->wait_for_line("reply cn.tamsell.orbalen.hotkey.config currentLabel");
  ASSERT_TRUE(held);
  EXPECT_EQ(json_after(*held, 3),
            (QJsonObject{{"registered", ""}, {"wanted", "Ctrl+Shift+Space"}, {"sharedWith", ""}}));
  holder.stop();
  const auto changed = host_->wait_for_line("ui cn.tamsell.orbalen.hotkey.config hotkeyStateChanged", 3000);
  ASSERT_TRUE(changed);
  EXPECT_EQ(json_after(*changed, 3).value("registered"), "Ctrl+Shift+Space");
  ASSERT_EQ(tool("xdotool", {"key", "ctrl+shift+space"}).status, 0);
  EXPECT_TRUE(host_->wait_for_line("ui cn.tamsell.orbalen.qa_panel shown"));
}

TEST_F(QuickAccessX11, TheCloseBoxHidesAndTheProcessLives) {
  start_host();
  const QString main_window = window_named("^Orbalen$");
  ASSERT_FALSE(main_window.isEmpty());
  // openbox passes the request on as WM_DELETE_WINDOW, as from its close
  // box; naming the window keeps a focus still moving under load out of it.
  ASSERT_EQ(tool(system_python, {client_script, "close", main_window}).output, "asked");
  EXPECT_TRUE(becomes_hidden("^Orbalen$")) << host_->lines().join('\n').toStdString();
  EXPECT_EQ(host_->wait_for_exit(500), std::nullopt) << "the program ended";
  host_->send("call cn.tamsell.orbalen.hotkey.config currentLabel");
  EXPECT_TRUE(host_->wait_for_line("reply cn.tamsell.orbalen.hotkey.config currentLabel"));
}

TEST_F(QuickAccessX11, TheFrontmostApplicationItsEntryNameAndIcon) {
  const auto applications = folders_.root() / "data" / "applications";
  std::filesystem::create_directories(applications);
  std::ofstream(applications / "orbalen-test-editor.desktop")
      << "[Desktop Entry]\nType=Application\nName=Test Editor\nName[zh_CN]=测试编辑器\n"
         "StartupWMClass=OrbalenTestEditor\nExec=true\n";
  env_.insert("LANG", "zh_CN.UTF-8");
  // Only our entries: the system's own would name python by its id.
  env_.insert("XDG_DATA_DIRS", QString::fromStdString((folders_.root() / "no-system-data").string()));
  XClient editor(env_, {"window", "editor-window", "OrbalenTestEditor", "self", "00ff00"});
  const QString editor_id = editor.first_line();
  XClient other(env_, {"window", "other-window", "SomethingElse", "self", "ff0000"});
  const QString other_id = other.first_line();
  XClient ghost(env_, {"window", "ghost-window", "Ghost", "999999", "0000ff"});
  const QString ghost_id = ghost.first_line();
  ASSERT_FALSE(editor_id.isEmpty());
  ASSERT_FALSE(ghost_id.isEmpty());
  for (const QString& id : {editor_id, other_id, ghost_id})
    ASSERT_TRUE(becomes_managed(QString::number(id.toUInt(nullptr, 16))));
  start_host();

  auto capture = [this] {
    host_->send("call orbalen/foreground_app capture");
    const auto line = host_->wait_for_line("reply orbalen/foreground_app capture");
    return line ? json_after(*line, 3) : QJsonObject();
  };
  // Under load the program's own start can still take the focus back after
  // a window was activated, or the window manager can pass it on: a capture
  // counts once that window was in front both before and after it.
  auto capture_in_front = [&](const QString& window_hex) {
    const QString window = QString::number(window_hex.toUInt(nullptr, 16));
    auto in_front = [&] { return tool("xdotool", {"getactivewindow"}).output.trimmed() == window; };
    QJsonObject reply;
    for (int attempt = 0; attempt < 20; ++attempt) {
      if (tool("xdotool", {"windowactivate", "--sync", window}).status != 0 || !in_front()) continue;
      reply = capture();
      if (in_front()) break;
    }
    return reply;
  };
  const QJsonObject editor_reply = capture_in_front(editor_id);
  EXPECT_EQ(editor_reply.value("identity"), "python3.11");
  EXPECT_EQ(editor_reply.value("name"), QStringLiteral("测试编辑器"));
  EXPECT_EQ(editor_reply.value("frontmostApp"), QStringLiteral("测试编辑器"));
  const QString icon = editor_reply.value("iconPng").toString();
  ASSERT_TRUE(icon.startsWith("base64:")) << icon.left(40).toStdString();
  const QImage image = QImage::fromData(QByteArray::fromBase64(icon.mid(7).toLatin1()), "PNG");
  ASSERT_EQ(image.size(), QSize(32, 32));
  EXPECT_EQ(image.pixel(10, 10), 0xff00ff00U);

  // Without an entry the file name names it; our own window in front
  // leaves the last other one; a window of no live process is skipped.
  const QJsonObject other_reply = capture_in_front(other_id);
  EXPECT_EQ(other_reply.value("name").toString(), "python3.11")
      << QJsonDocument(other_reply).toJson(QJsonDocument::Compact).left(200).toStdString();
  const ToolRun ours = tool("xdotool", {"search", "--onlyvisible", "--pid", QString::number(host_->pid())});
  const QString main_window = ours.output.split('\n').first();
  ASSERT_FALSE(main_window.isEmpty());
  ASSERT_EQ(tool("xdotool", {"windowactivate", "--sync", main_window}).status, 0);
  const QJsonObject behind_ours = capture();
  const QImage other_icon =
      QImage::fromData(QByteArray::fromBase64(behind_ours.value("iconPng").toString().mid(7).toLatin1()), "PNG");
  ASSERT_FALSE(other_icon.isNull());
  EXPECT_EQ(other_icon.pixel(10, 10), 0xffff0000U);
  ASSERT_EQ(tool("xdotool", {"windowactivate", "--sync", QString::number(ghost_id.toUInt(nullptr, 16))}).status, 0);
  const QImage after_ghost =
      QImage::fromData(QByteArray::fromBase64(capture().value("iconPng").toString().mid(7).toLatin1()), "PNG");
  EXPECT_EQ(after_ghost.pixel(10, 10), 0xffff0000U) << "the ghost window was taken";
}

TEST_F(QuickAccessX11, ThePanelAtItsPlacedRectangle) {
  start_host();
  ASSERT_EQ(tool("xdotool", {"mousemove", "640", "400"}).status, 0);
  ASSERT_EQ(tool("xdotool", {"key", "ctrl+shift+space"}).status, 0);
  ASSERT_TRUE(host_->wait_for_line("ui cn.tamsell.orbalen.qa_panel shown"));
  const QString panel = window_named("^Quick Access$");
  ASSERT_FALSE(panel.isEmpty());
  // The window manager places the panel on its own time: its rectangle is
  // read until it is the placed one, or for 5 s.
  const auto placed = [](const ToolRun& run) {
    return geometry_value(run.output, "Absolute upper-left X") == 230 &&
           geometry_value(run.output, "Absolute upper-left Y") == 20 && geometry_value(run.output, "Width") == 820 &&
           geometry_value(run.output, "Height") == 600;
  };
  ToolRun info = tool("xwininfo", {"-id", panel});
  for (int i = 0; i < 100 && !placed(info); ++i) {
    QThread::msleep(50);
    info = tool("xwininfo", {"-id", panel});
  }
  EXPECT_EQ(geometry_value(info.output, "Absolute upper-left X"), 230) << info.output.toStdString();
  EXPECT_EQ(geometry_value(info.output, "Absolute upper-left Y"), 20);
  EXPECT_EQ(geometry_value(info.output, "Width"), 820);
  EXPECT_EQ(geometry_value(info.output, "Height"), 600);
  QDir().mkpath(QStringLiteral(ORBALEN_X11_OUTPUT_DIR));
  const QString shot = QStringLiteral(ORBALEN_X11_OUTPUT_DIR) + "/quick_access_panel.png";
  // The recording panel's colour fills the placed rectangle once it is drawn.
  const QColor panel_colour(0x80, 0x30, 0x20);
  QImage image;
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(tool("import", {"-window", "root", "-crop", "820x600+230+20", shot}).status, 0);
    image = QImage(shot);
    ASSERT_EQ(image.size(), QSize(820, 600));
    if (QColor(image.pixel(10, 10)) == panel_colour && QColor(image.pixel(810, 590)) == panel_colour) break;
    QThread::msleep(50);
  }
  EXPECT_EQ(QColor(image.pixel(10, 10)), panel_colour);
  EXPECT_EQ(QColor(image.pixel(810, 590)), panel_colour);
}

}  // namespace quick_access_x11_test
