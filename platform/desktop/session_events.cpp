#include "platform/desktop/session_events.hpp"

#include <unistd.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>

namespace platform::desktop {

namespace {

const QString login1_service = QStringLiteral("org.freedesktop.login1");
const QString login1_path = QStringLiteral("/org/freedesktop/login1");
const QString manager_interface = QStringLiteral("org.freedesktop.login1.Manager");
const QString session_interface = QStringLiteral("org.freedesktop.login1.Session");
constexpr int inhibitor_release_ms = 1000;

// A call to logind's manager; plain messages rather than QDBusInterface,
// which would introspect the service (a blocking round trip) first.
QDBusMessage manager_call(const QString& method, const QVariantList& arguments) {
  QDBusMessage message = QDBusMessage::createMethodCall(login1_service, login1_path, manager_interface, method);
  message.setArguments(arguments);
  return QDBusConnection::systemBus().call(message, QDBus::Block, 2000);
}

// Our own session: the one logind names by $XDG_SESSION_ID, else by our pid.
QString session_path() {
  const QByteArray id = qgetenv("XDG_SESSION_ID");
  QDBusReply<QDBusObjectPath> reply = id.isEmpty()
                                          ? manager_call(QStringLiteral("GetSessionByPID"), {quint32(::getpid())})
                                          : manager_call(QStringLiteral("GetSession"), {QString::fromUtf8(id)});
  return reply.isValid() ? reply.value().path() : QString();
}

}  // namespace

SessionEvents::SessionEvents(Listener listener, QObject* parent) : QObject(parent), listener_(std::move(listener)) {
  release_timer_.setSingleShot(true);
  release_timer_.setInterval(inhibitor_release_ms);
  connect(&release_timer_, &QTimer::timeout, this, [this] { inhibitor_ = QDBusUnixFileDescriptor(); });
  QDBusConnection system = QDBusConnection::systemBus();
  system.connect(login1_service, login1_path, manager_interface, QStringLiteral("PrepareForSleep"), this,
                 SLOT(on_prepare_for_sleep(bool)));
  system.connect(login1_service, login1_path, manager_interface, QStringLiteral("PrepareForShutdown"), this,
                 SLOT(on_prepare_for_shutdown(bool)));
  connect_session();
  take_inhibitor();
  QDBusConnection::sessionBus().connect(QString(), QStringLiteral("/org/freedesktop/ScreenSaver"),
                                        QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("ActiveChanged"),
                                        this, SLOT(on_screensaver_active(bool)));
}

void SessionEvents::connect_session() {
  QDBusConnection system = QDBusConnection::systemBus();
  if (!system.isConnected()) return;
  const QString path = session_path();
  if (path.isEmpty()) return;
  system.connect(login1_service, path, session_interface, QStringLiteral("Lock"), this, SLOT(on_lock()));
  system.connect(login1_service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                 QStringLiteral("PropertiesChanged"), this,
                 SLOT(on_session_properties(QString, QVariantMap, QStringList)));
}

void SessionEvents::take_inhibitor() {
  if (!QDBusConnection::systemBus().isConnected()) return;
  QDBusReply<QDBusUnixFileDescriptor> reply =
      manager_call(QStringLiteral("Inhibit"), {QStringLiteral("sleep"), QStringLiteral("Orbalen"),
                                               QStringLiteral("Lock the vault before sleep"), QStringLiteral("delay")});
  if (reply.isValid()) inhibitor_ = reply.value();
}

void SessionEvents::on_lock() { listener_(QStringLiteral("screen_locked")); }

void SessionEvents::on_session_properties(const QString& interface, const QVariantMap& changed, const QStringList&) {
  if (interface != session_interface) return;
  if (changed.value(QStringLiteral("LockedHint")).toBool()) listener_(QStringLiteral("screen_locked"));
  const auto active = changed.constFind(QStringLiteral("Active"));
  if (active != changed.constEnd() && !active->toBool()) listener_(QStringLiteral("switch_user"));
}

void SessionEvents::on_prepare_for_sleep(bool starting) {
  if (!starting) {
    release_timer_.stop();
    if (!inhibitor_.isValid()) take_inhibitor();
    return;
  }
  listener_(QStringLiteral("sleep"));
  release_timer_.start();
}

void SessionEvents::on_prepare_for_shutdown(bool starting) {
  if (starting && on_shutdown) on_shutdown();
}

void SessionEvents::on_screensaver_active(bool active) {
  if (active) listener_(QStringLiteral("screen_locked"));
}

}  // namespace platform::desktop
