/*
 * Speaks to the desktop's notification server over the session bus without waiting for replies.
 * The constructor subscribes to the server's action signal, which reaches the stored handler
 * through action_invoked; server_available and notify each send an asynchronous call, and only the
 * former looks at the reply.
 */
#include "app_core/services/session_notification_bus.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QStringList>
#include <QVariantMap>

namespace app_core::services {
namespace session_notification_bus_detail {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");

}  // namespace session_notification_bus_detail

SessionNotificationBus::SessionNotificationBus() {
  namespace d = session_notification_bus_detail;
  // SLOT works by text, so this signature must match the slot's declaration; a mismatch shows up
  // only at run time.
  QDBusConnection::sessionBus().connect(d::service, d::path, d::service, QStringLiteral("ActionInvoked"), this,
                                        SLOT(action_invoked(uint, QString)));
}

Task<bool> SessionNotificationBus::server_available() {
  namespace d = session_notification_bus_detail;
  if (!QDBusConnection::sessionBus().isConnected()) return Task<bool>::ready(false);
  auto promise = std::make_shared<async::Promise<bool, ServiceError>>();
  QDBusMessage call =
      QDBusMessage::createMethodCall(d::service, d::path, d::service, QStringLiteral("GetServerInformation"));
  // A reply that takes longer than 3000 ms counts as an error and gives false. The watcher is a
  // child of this object and goes away with it.
  auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, 3000), this);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this, [promise](QDBusPendingCallWatcher* done) {
    promise->complete(!done->isError());
    done->deleteLater();
  });
  return promise->future();
}

void SessionNotificationBus::notify(const std::string& title, const std::string& body) {
  namespace d = session_notification_bus_detail;
  QDBusMessage call = QDBusMessage::createMethodCall(d::service, d::path, d::service, QStringLiteral("Notify"));
  // The D-Bus signature follows from the C++ types, so 0u must stay unsigned and -1 a signed int.
  // The action list alternates key and label.
  call << QStringLiteral("Orbalen") << 0u << QStringLiteral("orbalen") << QString::fromStdString(title)
       << QString::fromStdString(body) << QStringList{QStringLiteral("default"), QString::fromStdString(title)}
       << QVariantMap() << -1;
  QDBusConnection::sessionBus().asyncCall(call);
}

void SessionNotificationBus::action_invoked(uint, const QString& action) {
  // The handler is empty until on_action is called, and calling an empty std::function throws.
  if (handler_) handler_(action.toStdString());
}

}  // namespace app_core::services
