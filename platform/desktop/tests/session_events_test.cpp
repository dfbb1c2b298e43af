// The session events against python3-dbusmock's logind template on a
// private bus (standing for both the system and the session bus): lock,
// locked hint, user switch, screensaver and sleep, and the sleep delay
// inhibitor released a second after the sleep event.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <memory>

#include "app_core/tests/gui_test_support.hpp"
#include "base/tests/scoped_env.hpp"
#include "platform/desktop/session_events.hpp"
#include "platform/desktop/tests/desktop_test_support.hpp"

namespace session_events_test {

const char* const mock_python = "/usr/bin/python3";  // Debian's, where python3-dbusmock lives
const QString session_path = QStringLiteral("/org/freedesktop/login1/session/c1");

class PrivateBus {
 public:
  PrivateBus() : address_(desktop_test_support::start_private_bus(daemon_)) {}
  ~PrivateBus() {
    for (QProcess* process : {&mock_, &daemon_}) {
      process->terminate();
      process->waitForFinished(5000);
    }
  }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  const QString& address() const { return address_; }

  bool start_logind() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DBUS_SYSTEM_BUS_ADDRESS", address_);
    mock_.setProcessEnvironment(env);
    mock_.start(mock_python, {"-m", "dbusmock", "--template", "logind", "--system"});
    if (!mock_.waitForStarted(5000)) return false;
    QDeadlineTimer deadline(15000);
    while (!QDBusConnection::systemBus().interface()->isServiceRegistered("org.freedesktop.login1")) {
      if (deadline.hasExpired() || mock_.state() == QProcess::NotRunning) return false;
      app_core::testing::process_events_until([] { return false; }, std::chrono::milliseconds(50));
    }
    return true;
  }

  // A method of the mock through gdbus, with GVariant text arguments.
  QString mock_call(const QString& path, const QString& method, const QStringList& arguments) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DBUS_SYSTEM_BUS_ADDRESS", address_);
    QProcess gdbus;
    gdbus.setProcessEnvironment(env);
    gdbus.start("gdbus", QStringList{"call", "--system", "--dest", "org.freedesktop.login1", "--object-path", path,
                                     "--method", method} +
                             arguments);
    gdbus.waitForFinished(10000);
    return QString::fromUtf8(gdbus.readAllStandardOutput() + gdbus.readAllStandardError()).trimmed();
  }

  QString emit_signal(const QString& path, const QString& interface, const QString& name, const QString& signature,
                      const QString& arguments) {
    return mock_call(path, "org.freedesktop.DBus.Mock.EmitSignal", {interface, name, signature, arguments});
  }

  int inhibitor_count() {
    const QString list = mock_call("/org/freedesktop/login1", "org.freedesktop.login1.Manager.ListInhibitors", {});
    return int(list.count("'delay'"));
  }

 private:
  QProcess daemon_;
  QProcess mock_;
  QString address_;
};

TEST(SessionEvents, LogindAndScreensaverEventsAndTheSleepInhibitor) {
  if (QStandardPaths::findExecutable("dbus-daemon").isEmpty() || QStandardPaths::findExecutable("gdbus").isEmpty() ||
      !QFile::exists(mock_python)) {
    GTEST_FAIL() << "needs dbus-daemon, gdbus and python3-dbusmock (scripts/setup installs them)";
  }
  desktop_test_support::ensure_gui_application();
  PrivateBus bus;
  ASSERT_FALSE(bus.address().isEmpty());
  base::testing::ScopedEnv system_bus("DBUS_SYSTEM_BUS_ADDRESS", bus.address().toUtf8().constData());
  base::testing::ScopedEnv session_bus("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8().constData());
  base::testing::ScopedEnv session_id("XDG_SESSION_ID", "c1");
  ASSERT_TRUE(bus.start_logind());
  const QString uid = QString::number(::getuid());
  ASSERT_TRUE(bus.mock_call("/org/freedesktop/login1", "org.freedesktop.DBus.Mock.AddSession",
                            {"c1", "seat0", uid, "tester", "true"})
                  .contains(session_path));

  QStringList reasons;
  platform::desktop::SessionEvents events([&](const QString& reason) { reasons << reason; });
  EXPECT_TRUE(events.holds_sleep_inhibitor());
  EXPECT_EQ(bus.inhibitor_count(), 1);

  auto wait_for = [&](qsizetype count) {
    return app_core::testing::process_events_until([&] { return reasons.size() >= count; }, std::chrono::seconds(10));
  };
  bus.emit_signal(session_path, "org.freedesktop.login1.Session", "Lock", "", "@av []");
  ASSERT_TRUE(wait_for(1));
  bus.emit_signal(session_path, "org.freedesktop.DBus.Properties", "PropertiesChanged", "sa{sv}as",
                  "[<'org.freedesktop.login1.Session'>, <{'LockedHint': <true>}>, <@as []>]");
  ASSERT_TRUE(wait_for(2));
  bus.emit_signal(session_path, "org.freedesktop.DBus.Properties", "PropertiesChanged", "sa{sv}as",
                  "[<'org.freedesktop.login1.Session'>, <{'Active': <false>}>, <@as []>]");
  ASSERT_TRUE(wait_for(3));
  // Another interface's properties and a session becoming active say nothing.
  bus.emit_signal(session_path, "org.freedesktop.DBus.Properties", "PropertiesChanged", "sa{sv}as",
                  "[<'org.freedesktop.login1.Session'>, <{'Active': <true>, 'LockedHint': <false>}>, <@as []>]");
  QProcess screensaver;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  screensaver.setProcessEnvironment(env);
  screensaver.start("gdbus", {"emit", "--session", "--object-path", "/org/freedesktop/ScreenSaver", "--signal",
                              "org.freedesktop.ScreenSaver.ActiveChanged", "true"});
  ASSERT_TRUE(screensaver.waitForFinished(10000));
  ASSERT_TRUE(wait_for(4));
  bus.emit_signal("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", "b", "[<true>]");
  ASSERT_TRUE(wait_for(5));
  EXPECT_EQ(reasons, (QStringList{"screen_locked", "screen_locked", "switch_user", "screen_locked", "sleep"}));

  // The delay inhibitor stays for a second, then goes; waking takes it again.
  EXPECT_TRUE(events.holds_sleep_inhibitor());
  ASSERT_TRUE(app_core::testing::process_events_until([&] { return !events.holds_sleep_inhibitor(); },
                                                      std::chrono::seconds(3)));
  EXPECT_TRUE(
      app_core::testing::process_events_until([&] { return bus.inhibitor_count() == 0; }, std::chrono::seconds(3)));
  bus.emit_signal("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", "b", "[<false>]");
  EXPECT_TRUE(
      app_core::testing::process_events_until([&] { return events.holds_sleep_inhibitor(); }, std::chrono::seconds(5)));
  EXPECT_EQ(bus.inhibitor_count(), 1);
  EXPECT_EQ(reasons.size(), 5);
}

}  // namespace session_events_test
