/*
 * Picks one source of idle time by the Qt platform in use and turns its milliseconds into seconds.
 * A source that fails gives an empty result, never zero.
 */
#include "platform/desktop/idle_time.hpp"

#include <xcb/screensaver.h>

#include <cstdlib>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QGuiApplication>

namespace platform::desktop {

namespace {

std::optional<double> x11_idle_seconds() {
  // Null when there is no GUI application or it does not run on X11.
  auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (x11 == nullptr || x11->connection() == nullptr) return std::nullopt;
  xcb_connection_t* connection = x11->connection();
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  if (screen == nullptr) return std::nullopt;
  auto cookie = xcb_screensaver_query_info(connection, screen->root);
  xcb_screensaver_query_info_reply_t* reply = xcb_screensaver_query_info_reply(connection, cookie, nullptr);
  if (reply == nullptr) return std::nullopt;
  const double seconds = reply->ms_since_user_input / 1000.0;
  // xcb hands the reply over as malloc memory, so the value is taken out first and the reply freed
  // here.
  std::free(reply);
  return seconds;
}

std::optional<double> mutter_idle_seconds() {
  const QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.gnome.Mutter.IdleMonitor"), QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core"),
      QStringLiteral("org.gnome.Mutter.IdleMonitor"), QStringLiteral("GetIdletime"));
  // Blocks the calling thread until Mutter answers, for 500 ms at most.
  QDBusReply<quint64> reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 500);
  if (!reply.isValid()) return std::nullopt;
  // Dividing by a double keeps the fraction: 90500 ms becomes 90.5.
  return reply.value() / 1000.0;
}

}  // namespace

std::optional<double> idle_seconds() {
  if (QGuiApplication::platformName() == QStringLiteral("xcb")) return x11_idle_seconds();
  // A prefix match, as Qt has more than one Wayland platform name, such as "wayland-egl".
  if (QGuiApplication::platformName().startsWith(QStringLiteral("wayland"))) return mutter_idle_seconds();
  return std::nullopt;
}

}  // namespace platform::desktop
