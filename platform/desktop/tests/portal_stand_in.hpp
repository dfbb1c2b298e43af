// A private session bus with the stand-in global-shortcuts portal on it
// (global_shortcuts_portal.py): its address, the bindings it prints and
// presses of a shortcut.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include "platform/desktop/tests/desktop_test_support.hpp"

namespace desktop_test_support {

class PortalStandIn {
 public:
  PortalStandIn() : address_(start_private_bus(daemon_)) {}
  ~PortalStandIn() {
    for (QProcess* process : {&portal_, &daemon_}) {
      process->terminate();
      process->waitForFinished(5000);
    }
  }
  PortalStandIn(const PortalStandIn&) = delete;
  PortalStandIn& operator=(const PortalStandIn&) = delete;

  static bool tools_present() {
    return !QStandardPaths::findExecutable("dbus-daemon").isEmpty() &&
           !QStandardPaths::findExecutable("gdbus").isEmpty();
  }

  // "" when the bus did not start.
  const QString& address() const { return address_; }

  bool start_portal() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DBUS_SESSION_BUS_ADDRESS", address_);
    portal_.setProcessEnvironment(env);
    portal_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Debian's python3, where python3-dbus and python3-gi live.
    portal_.start("/usr/bin/python3",
                  {QStringLiteral(ORBALEN_SOURCE_DIR "/platform/desktop/tests/global_shortcuts_portal.py")});
    return portal_.waitForStarted(5000) && next_line() == "ready";
  }

  // The stand-in's next line; this process's own D-Bus traffic runs meanwhile.
  QString next_line(int timeout_ms = 10000) {
    QDeadlineTimer deadline(timeout_ms);
    while (!portal_.canReadLine() && !deadline.hasExpired()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      portal_.waitForReadyRead(20);
    }
    return QString::fromUtf8(portal_.readLine()).trimmed();
  }

  void press(const QString& shortcut) {
    QProcess gdbus;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DBUS_SESSION_BUS_ADDRESS", address_);
    gdbus.setProcessEnvironment(env);
    gdbus.start("gdbus",
                {"call", "--session", "--dest", "org.freedesktop.portal.Desktop", "--object-path",
                 "/org/freedesktop/portal/desktop", "--method", "org.orbalen.Test.Press", "'" + shortcut + "'"});
    gdbus.waitForFinished(10000);
  }

 private:
  QProcess daemon_;
  QProcess portal_;
  QString address_;
};

}  // namespace desktop_test_support
