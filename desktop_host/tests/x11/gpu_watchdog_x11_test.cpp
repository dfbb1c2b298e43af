// The GPU watchdog under Xvfb with openbox and Mesa's GLX: a program whose
// window the display server holds as all black relaunches after two frame
// probes (the recording build prints the relaunch instead of starting it),
// a grey one never does and, painted in software, maps no GL driver; the
// sentinel context, made when a window is drawn through the GPU, starts on
// Mesa.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QWidget>

#include "desktop_host/gpu_probes.hpp"
#include "desktop_host/tests/host_process.hpp"

namespace gpu_watchdog_x11_test {

using desktop_host_testing::HostFolders;
using desktop_host_testing::HostProcess;

const QString ready_reply = QStringLiteral("reply orbalen/deeplink flutterReady null");

QString watchdog_log(const HostFolders& folders) {
  QFile log(QString::fromStdString((folders.root() / "state" / "orbalen" / "gpu-watchdog.log").string()));
  return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

QProcessEnvironment watchdog_environment(const HostFolders& folders, const QString& fill) {
  QProcessEnvironment env = folders.environment(qEnvironmentVariable("DISPLAY"));
  env.insert("ORBALEN_TEST_GPU_PROBE_MS", "1500");
  env.insert("ORBALEN_TEST_ENGINE_FILL", fill);
  // Mesa's GL driver, loaded for the sentinel context and unloaded again,
  // leaves one block behind that no suppression can name (its module is
  // gone by the leak check): the host's leaks are checked by the other
  // desktop tests, which open no GL context.
  const QString sanitizer = env.value("ASAN_OPTIONS");
  env.insert("ASAN_OPTIONS", sanitizer.isEmpty() ? QStringLiteral("detect_leaks=0") : sanitizer + ":detect_leaks=0");
  return env;
}

// The GL driver's libraries mapped into a process.
QStringList gl_driver_mappings(qint64 pid) {
  QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
  if (!maps.open(QIODevice::ReadOnly)) return {QStringLiteral("unreadable")};
  QStringList found;
  for (const QString& line : QString::fromUtf8(maps.readAll()).split('\n')) {
    const QString file = line.section('/', -1);
    const bool driver = file.startsWith("libGLX_mesa") || file.startsWith("libEGL_mesa") ||
                        file.startsWith("libgallium") || file.endsWith("_dri.so") || file.startsWith("libLLVM");
    if (driver && !found.contains(file)) found << file;
  }
  return found;
}

TEST(GpuWatchdogX11, ABlackWindowRelaunchesAfterTwoProbes) {
  desktop_host_testing::ensure_core_application();
  ASSERT_FALSE(qEnvironmentVariable("DISPLAY").isEmpty()) << "run under an X server (scripts/testing/with-xvfb)";
  HostFolders folders;
  HostProcess host(watchdog_environment(folders, "black"), {});
  ASSERT_TRUE(host.wait_for_line(ready_reply)) << host.error_output().toStdString();
  const auto relaunch = host.wait_for_line("gpu_relaunch ", 30000);
  ASSERT_TRUE(relaunch) << watchdog_log(folders).toStdString();
  EXPECT_EQ(*relaunch, QStringLiteral("gpu_relaunch /proc/self/exe --gpu-relaunch-from=%1").arg(host.pid()));
  EXPECT_EQ(host.wait_for_exit(), 0);
  const QString log = watchdog_log(folders);
  EXPECT_TRUE(log.contains("frame probe 2: black 225/225")) << log.toStdString();
  EXPECT_TRUE(log.contains("device lost -> relaunch (count=0)")) << log.toStdString();
}

// A window of widgets is painted in software: it has no device to lose, so
// the watchdog makes no sentinel context and the GL driver (tens of MiB
// resident) is never mapped, through its start and its frame probes.
TEST(GpuWatchdogX11, AGreyWindowNeverRelaunchesAndMapsNoGlDriver) {
  desktop_host_testing::ensure_core_application();
  ASSERT_FALSE(qEnvironmentVariable("DISPLAY").isEmpty()) << "run under an X server (scripts/testing/with-xvfb)";
  HostFolders folders;
  HostProcess host(watchdog_environment(folders, "grey"), {});
  ASSERT_TRUE(host.wait_for_line(ready_reply)) << host.error_output().toStdString();
  QDeadlineTimer started(30000);
  while (!watchdog_log(folders).contains("start: ") && !started.hasExpired()) QThread::msleep(20);
  // Several frame probes at the test's 1.5 s period, each of which looks
  // whether the window went to the GPU.
  EXPECT_FALSE(host.wait_for_line("gpu_relaunch ", 7000)) << "a grey window was taken for a lost device";
  EXPECT_EQ(gl_driver_mappings(host.pid()), QStringList());
  host.send("quit");
  EXPECT_EQ(host.wait_for_exit(), 0) << host.error_output().toStdString();
  const QString log = watchdog_log(folders);
  EXPECT_TRUE(log.contains("start: no sentinel device")) << log.toStdString();
  EXPECT_FALSE(log.contains("sentinel ok")) << log.toStdString();
}

// The program's own probes in this process: a widget window reads as drawn
// in software, and the sentinel context they make when one is drawn
// through the GPU starts on Mesa and checks as healthy.
TEST(GpuWatchdogX11, TheSentinelContextStartsOnMesa) {
  ASSERT_FALSE(qEnvironmentVariable("DISPLAY").isEmpty()) << "run under an X server (scripts/testing/with-xvfb)";
  static int argc = 1;
  static char name[] = "desktop_host_gpu_watchdog_x11_tests";
  static char* argv[] = {name, nullptr};
  if (QCoreApplication::instance() == nullptr) new QApplication(argc, argv);
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) GTEST_SKIP() << "needs its own process";
  QWidget window;
  window.resize(200, 120);
  window.show();
  auto probes = desktop_host::make_qt_gpu_probes(window);
  EXPECT_FALSE(probes->window_on_gpu());
  const auto vendor = probes->start_sentinel();
  ASSERT_TRUE(vendor);
  EXPECT_NE(vendor->find("Mesa"), std::string::npos) << *vendor;
  // What the grey window's test looks for is what a context maps.
  EXPECT_NE(gl_driver_mappings(QCoreApplication::applicationPid()), QStringList());
  const auto check = probes->check_sentinel();
  EXPECT_FALSE(check.current_failed);
  EXPECT_FALSE(check.context_invalid);
}

}  // namespace gpu_watchdog_x11_test
