// The program under Xvfb with openbox, checked by outside X tools: the
// mapped window's size (xwininfo), a screenshot (import), the idle time
// (xprintidle around xdotool input), the concealed clipboard (xclip) and a
// link opened by xdg-open through the desktop entry; the image it shares
// with the X server, as the kernel maps it.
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
#include <sstream>
#include <string>
#include <vector>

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

// The images the X server shares with process `pid`: its memory files, as
// the kernel maps them, with the pages of each that are in memory.
struct SharedImage {
  std::string inode;
  long long size_kib = 0;
  long long resident_kib = 0;
  bool operator==(const SharedImage&) const = default;
};

std::vector<SharedImage> shared_images(qint64 pid) {
  std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
  std::vector<SharedImage> images;
  bool in_image = false;
  for (std::string line; std::getline(smaps, line);) {
    std::istringstream fields(line);
    std::string first, second, third, fourth, inode, name;
    fields >> first >> second;
    if (first.find('-') != std::string::npos && first.back() != ':') {
      fields >> third >> fourth >> inode >> name;
      in_image = name == "/memfd:xorg";
      if (in_image) images.push_back({inode});
    } else if (in_image && first == "Size:") {
      images.back().size_kib = std::stoll(second);
    } else if (in_image && first == "Rss:") {
      images.back().resident_kib = std::stoll(second);
    }
  }
  return images;
}

// Those the size of a window: a megabyte or more.
std::vector<SharedImage> window_images(qint64 pid) {
  std::vector<SharedImage> images = shared_images(pid);
  std::erase_if(images, [](const SharedImage& image) { return image.size_kib < 1024; });
  return images;
}

QString window_id(const QProcessEnvironment& env) {
  const ToolRun search = run_tool("xdotool", {"search", "--sync", "--onlyvisible", "--name", "^Orbalen$"}, env);
  return search.status == 0 ? search.output.split('\n').first() : QString();
}

// The window grows from the sign-in size to the vault's at the unlock. The
// image it paints into at the vault's size is made, its pages in memory,
// while the sign-in page shows: the unlock's first frame then makes none
// (it unmapped the old one, waited twice for the X server and faulted in
// each page of the new one while it painted).
TEST(X11, TheUnlocksFirstFramePaintsIntoAnImageMadeBeforeIt) {
  desktop_host_testing::ensure_core_application();
  const QString display = qEnvironmentVariable("DISPLAY");
  ASSERT_FALSE(display.isEmpty()) << "run under an X server (scripts/testing/with-xvfb)";
  HostFolders folders;
  const QProcessEnvironment env = folders.environment(display);
  HostProcess host(env, {});
  ASSERT_TRUE(host.wait_for_line("reply orbalen/deeplink flutterReady")) << host.error_output().toStdString();
  const QString window = window_id(env);
  ASSERT_FALSE(window.isEmpty());
  // The sign-in page asks for its size as it shows.
  host.send(R"(call cn.tamsell.orbalen.window setMode {"mode":"auth"})");
  ASSERT_TRUE(host.wait_for_line("reply cn.tamsell.orbalen.window setMode"));
  EXPECT_EQ(geometry_value(run_tool("xwininfo", {"-id", window}, env).output, "Width"), 820);

  constexpr long long vault_image_kib = 940LL * 600 * 4 / 1024;
  const std::vector<SharedImage> at_sign_in = window_images(host.pid());
  ASSERT_EQ(at_sign_in.size(), 1U);
  EXPECT_GE(at_sign_in[0].size_kib, vault_image_kib);
  EXPECT_EQ(at_sign_in[0].resident_kib, at_sign_in[0].size_kib) << "pages of the image left to fault in";

  host.send(R"(call cn.tamsell.orbalen.window setMode {"mode":"vault"})");
  ASSERT_TRUE(host.wait_for_line("reply cn.tamsell.orbalen.window setMode"));
  // Until the window is painted at the vault's size, its new strip on the
  // right is the X server's black.
  const QString shot = QStringLiteral(ORBALEN_X11_OUTPUT_DIR) + "/vault_size.png";
  QDir().mkpath(QStringLiteral(ORBALEN_X11_OUTPUT_DIR));
  const auto painted_at_vault_size = [&] {
    if (run_tool("import", {"-window", window, shot}, env).status != 0) return false;
    const QImage image(shot);
    return image.width() == 940 && image.pixel(930, image.height() / 2) != qRgb(0, 0, 0);
  };
  bool painted = false;
  for (int tries = 0; tries < 100 && !(painted = painted_at_vault_size()); ++tries) QThread::msleep(50);
  ASSERT_TRUE(painted) << "the window never showed a frame at the vault's size";
  EXPECT_EQ(window_images(host.pid()), at_sign_in);
}

}  // namespace desktop_x11_test
