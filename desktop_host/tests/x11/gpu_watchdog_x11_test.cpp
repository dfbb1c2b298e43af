// The GPU watchdog under Xvfb with openbox and Mesa's GLX: a program whose
// window the display server holds as all black relaunches after two frame
// probes (the recording build prints the relaunch instead of starting it),
// a grey one never does, and the sentinel context starts on Mesa.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QFile>
#include <QString>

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

TEST(GpuWatchdogX11, AGreyWindowNeverRelaunchesAndTheSentinelStartsOnMesa) {
  desktop_host_testing::ensure_core_application();
  ASSERT_FALSE(qEnvironmentVariable("DISPLAY").isEmpty()) << "run under an X server (scripts/testing/with-xvfb)";
  HostFolders folders;
  HostProcess host(watchdog_environment(folders, "grey"), {});
  ASSERT_TRUE(host.wait_for_line(ready_reply)) << host.error_output().toStdString();
  EXPECT_FALSE(host.wait_for_line("gpu_relaunch ", 7000)) << "a grey window was taken for a lost device";
  host.send("quit");
  EXPECT_EQ(host.wait_for_exit(), 0) << host.error_output().toStdString();
  const QString log = watchdog_log(folders);
  EXPECT_TRUE(log.contains("start: sentinel ok, probe=1, vendor=Mesa")) << log.toStdString();
}

}  // namespace gpu_watchdog_x11_test
