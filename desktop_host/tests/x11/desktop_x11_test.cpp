// The program under Xvfb with openbox, checked by outside X tools: the
// mapped window's size (xwininfo), a screenshot (import), the idle time
// (xprintidle around xdotool input), the concealed clipboard (xclip) and a
// link opened by xdg-open through the desktop entry.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <cmath>
#include <fstream>
#include <set>

#include "desktop_host/tests/host_process.hpp"

namespace desktop_x11_test {

using desktop_host_testing::HostFolders;
using desktop_host_testing::HostProcess;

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

std::size_t colours_in(const QImage& image) {
  std::set<QRgb> colours;
  for (int y = 0; y < image.height(); y += 4) {
    for (int x = 0; x < image.width(); x += 4) colours.insert(image.pixel(x, y));
  }
  return colours.size();
}

int geometry_value(const QString& info, const QString& name) {
  const auto match = QRegularExpression(name + QStringLiteral(":\\s+(\\d+)")).match(info);
  return match.hasMatch() ? match.captured(1).toInt() : -1;
}

TEST(X11, TheWindowItsPixelsIdleTimeClipboardAndLinks) {
  desktop_host_testing::ensure_core_application();
  const QString display = qEnvironmentVariable("DISPLAY");
  ASSERT_FALSE(display.isEmpty()) << "run under an X server (scripts/testing/with-xvfb)";
  HostFolders folders;
  QProcessEnvironment env = folders.environment(display);
  env.insert("LANG", "C.UTF-8");
  env.remove("LANGUAGE");
  env.remove("LC_ALL");
  HostProcess host(env, {});
  ASSERT_TRUE(host.wait_for_line("reply orbalen/deeplink flutterReady")) << host.error_output().toStdString();

  // The window as the X server sees it.
  const ToolRun search = run_tool("xdotool", {"search", "--sync", "--onlyvisible", "--name", "^Orbalen$"}, env);
  ASSERT_EQ(search.status, 0);
  const QString window = search.output.split('\n').first();
  const ToolRun info = run_tool("xwininfo", {"-id", window}, env);
  EXPECT_EQ(geometry_value(info.output, "Width"), 820) << info.output.toStdString();
  EXPECT_EQ(geometry_value(info.output, "Height"), 540);
  EXPECT_TRUE(info.output.contains("IsViewable"));

  const QString shot = QStringLiteral(ORBALEN_X11_OUTPUT_DIR) + "/main_window.png";
  QDir().mkpath(QStringLiteral(ORBALEN_X11_OUTPUT_DIR));
  ASSERT_EQ(run_tool("import", {"-window", window, shot}, env).status, 0);
  const QImage image(shot);
  ASSERT_FALSE(image.isNull());
  EXPECT_GT(colours_in(image), 2U) << "a screenshot of one colour";

  // Idle time against xprintidle, around input that xdotool makes.
  ASSERT_EQ(run_tool("xdotool", {"mousemove", "200", "200"}, env).status, 0);
  QThread::msleep(1200);
  host.send("call cn.tamsell.orbalen.system_idle idleSeconds");
  const auto idle = host.wait_for_line("reply cn.tamsell.orbalen.system_idle idleSeconds");
  const ToolRun reference = run_tool("xprintidle", {}, env);
  ASSERT_TRUE(idle);
  const double ours = idle->section(' ', 3).toDouble();
  const double theirs = reference.output.toDouble() / 1000.0;
  EXPECT_GT(ours, 1.0) << idle->toStdString();
  EXPECT_NEAR(ours, theirs, 0.5) << idle->toStdString() << " / xprintidle " << reference.output.toStdString();
  ASSERT_EQ(run_tool("xdotool", {"mousemove", "300", "300"}, env).status, 0);
  host.send("call cn.tamsell.orbalen.system_idle idleSeconds");
  const auto fresh = host.wait_for_line("reply cn.tamsell.orbalen.system_idle idleSeconds");
  ASSERT_TRUE(fresh);
  EXPECT_LT(fresh->section(' ', 3).toDouble(), 0.5) << fresh->toStdString();

  // The concealed text: on CLIPBOARD with the hint, never on PRIMARY.
  host.send(R"(call cn.tamsell.orbalen.secure_clipboard setConcealed {"text":"x11-secret-1"})");
  ASSERT_EQ(host.wait_for_line("reply cn.tamsell.orbalen.secure_clipboard setConcealed"),
            QString("reply cn.tamsell.orbalen.secure_clipboard setConcealed null"));
  const ToolRun targets = run_tool("xclip", {"-o", "-selection", "clipboard", "-t", "TARGETS"}, env);
  EXPECT_TRUE(targets.output.split('\n').contains("x-kde-passwordManagerHint")) << targets.output.toStdString();
  EXPECT_EQ(run_tool("xclip", {"-o", "-selection", "clipboard"}, env).output, "x11-secret-1");
  EXPECT_NE(run_tool("xclip", {"-o", "-selection", "primary"}, env).output, "x11-secret-1");

  // xdg-open finds the entry in XDG_DATA_HOME and starts a second program,
  // which hands the link over.
  const auto applications = folders.root() / "data" / "applications";
  std::filesystem::create_directories(applications);
  std::ofstream(applications / "orbalen.desktop")
      << "[Desktop Entry]\nType=Application\nName=Orbalen\nExec=" << ORBALEN_RECORDING_HOST
      << " %u\nMimeType=x-scheme-handler/orbalen;\n";
  std::ofstream(folders.config() / "mimeapps.list")
      << "[Default Applications]\nx-scheme-handler/orbalen=orbalen.desktop\n";
  const ToolRun opened = run_tool("xdg-open", {"orbalen://item/from-xdg-open"}, env);
  EXPECT_EQ(opened.status, 0) << opened.output.toStdString();
  EXPECT_TRUE(host.wait_for_line(R"(ui orbalen/deeplink urlOpened {"url":"orbalen://item/from-xdg-open"})"));
}

}  // namespace desktop_x11_test
