// A GUI application object for the desktop platform tests (offscreen
// unless the environment picks a platform), made once per process.
#pragma once

#include <cstdlib>

#include <QGuiApplication>
#include <QProcess>
#include <QString>

namespace desktop_test_support {

inline void ensure_gui_application() {
  if (QCoreApplication::instance() != nullptr) return;
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static int argc = 1;
  static char name[] = "platform_desktop_tests";
  static char* argv[] = {name, nullptr};
  new QGuiApplication(argc, argv);
}

// Starts a private message bus in `daemon`; its address, or "" when none
// started.
inline QString start_private_bus(QProcess& daemon) {
  daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
  if (!daemon.waitForStarted(5000) || !daemon.waitForReadyRead(5000)) return {};
  return QString::fromUtf8(daemon.readLine()).trimmed();
}

}  // namespace desktop_test_support
