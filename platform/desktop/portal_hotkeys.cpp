/*
 * Registers shortcuts with the desktop portal and turns its signals into key presses. Construction
 * watches the signals and asks for a session; grab and release change triggers_, which bind_all
 * sends as a whole once the session handle is there. Each request carries a token that fixes its
 * object path, and pending_ maps that path to the member taking the results. Answers arrive
 * through the Qt event loop, so nothing is bound yet when grab returns.
 */
#include "platform/desktop/portal_hotkeys.hpp"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QList>

#include <fmt/format.h>

namespace platform::desktop {

namespace {

const QString portal_service = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portal_path = QStringLiteral("/org/freedesktop/portal/desktop");
const QString shortcuts_interface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString request_interface = QStringLiteral("org.freedesktop.portal.Request");

struct PortalShortcut {
  QString id;
  QVariantMap properties;
};
using PortalShortcuts = QList<PortalShortcut>;

// The same id goes out in bind_all and is compared in on_activated, so both directions depend on
// this one mapping.
QString shortcut_id(HotkeyId id) {
  return id == HotkeyId::quick_access ? QStringLiteral("quick_access") : QStringLiteral("lock");
}

QString shortcut_description(HotkeyId id) {
  return id == HotkeyId::quick_access ? QStringLiteral("Open Quick Access") : QStringLiteral("Lock Orbalen");
}

std::string key_name(std::uint32_t keysym) {
  switch (keysym) {
    case 0x20: return "space";
    case 0x5c: return "backslash";
    default: break;
  }
  // For these keys the X11 keysym equals the ASCII code, so 0x6c gives "l"; any key not handled
  // here is written as a hexadecimal number.
  if ((keysym >= 'a' && keysym <= 'z') || (keysym >= '0' && keysym <= '9')) return std::string(1, char(keysym));
  return fmt::format("0x{:x}", keysym);
}

// A request's object path as the portal makes it, so the Response signal can
// be watched before the call that starts it.
QString request_path(const QString& token) {
  // Drops the colon of the unique bus name; the dots then become underscores. ":1.42" with the
  // token "orbalen1" gives /org/freedesktop/portal/desktop/request/1_42/orbalen1.
  QString sender = QDBusConnection::sessionBus().baseService().mid(1);
  sender.replace('.', '_');
  return fmt::format("{}/request/{}/{}", portal_path.toStdString(), sender.toStdString(), token.toStdString()).c_str();
}

}  // namespace

}  // namespace platform::desktop

// Specialises a Qt template, so it has to stand at global scope and before the type is first put
// into a QVariant.
Q_DECLARE_METATYPE(platform::desktop::PortalShortcut)

namespace platform::desktop {
namespace {

// Writes the D-Bus structure (sa{sv}); the reading operator must take the fields in the same
// order.
QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut) {
  argument.beginStructure();
  argument << shortcut.id << shortcut.properties;
  argument.endStructure();
  return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut) {
  argument.beginStructure();
  argument >> shortcut.id >> shortcut.properties;
  argument.endStructure();
  return argument;
}

}  // namespace

// The modifier order is fixed: the lock combination gives "CTRL+SHIFT+l".
std::string portal_trigger(const HotkeyCombo& combo) {
  std::string trigger;
  if (combo.modifiers & hotkey_ctrl) trigger += "CTRL+";
  if (combo.modifiers & hotkey_alt) trigger += "ALT+";
  if (combo.modifiers & hotkey_shift) trigger += "SHIFT+";
  return trigger + key_name(combo.keysym);
}

std::unique_ptr<PortalHotkeys> PortalHotkeys::connect_to_session() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || bus.interface() == nullptr) return nullptr;
  QDBusMessage get = QDBusMessage::createMethodCall(
      portal_service, portal_path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  // Reading the version shows whether the interface exists without opening a session; the number
  // itself is not used. The call may block for up to 1.5 seconds.
  get << shortcuts_interface << QStringLiteral("version");
  // A portal without this interface answers with an error at once.
  const QDBusMessage reply = bus.call(get, QDBus::Block, 1500);
  if (reply.type() != QDBusMessage::ReplyMessage) return nullptr;
  // The constructor is private, so std::make_unique cannot reach it.
  return std::unique_ptr<PortalHotkeys>(new PortalHotkeys());
}

PortalHotkeys::PortalHotkeys() {
  // QtDBus needs both the element and the list registered before it can marshal the list out of a
  // QVariant.
  qDBusRegisterMetaType<PortalShortcut>();
  qDBusRegisterMetaType<PortalShortcuts>();
  QDBusConnection bus = QDBusConnection::sessionBus();
  bus.connect(portal_service, portal_path, shortcuts_interface, QStringLiteral("Activated"), this,
              SLOT(on_activated(QDBusMessage)));
  // One watch over every request's answer, made long before the first
  // request, so that no answer can come before its watch.
  bus.connect(portal_service, QString(), request_interface, QStringLiteral("Response"), this,
              SLOT(on_response(uint, QVariantMap)));
  create_session();
}

GrabOutcome PortalHotkeys::grab(HotkeyId id, const HotkeyCombo& combo) {
  triggers_[id] = portal_trigger(combo);
  bind_all();
  return GrabOutcome::grabbed;
}

void PortalHotkeys::release(HotkeyId id) {
  // Releasing an id that is not grabbed sends nothing.
  if (triggers_.erase(id) != 0) bind_all();
}

void PortalHotkeys::create_session() {
  const QVariantMap options{{QStringLiteral("session_handle_token"), QStringLiteral("orbalen")}};
  request(QStringLiteral("CreateSession"), {}, options, &PortalHotkeys::session_created);
}

void PortalHotkeys::bind_all() {
  // Before the session exists the binding waits for it.
  if (session_handle_.isEmpty()) return;
  PortalShortcuts shortcuts;
  for (const auto& [id, trigger] : triggers_) {
    shortcuts.push_back({shortcut_id(id),
                         {{QStringLiteral("description"), shortcut_description(id)},
                          {QStringLiteral("preferred_trigger"), QString::fromStdString(trigger)}}});
  }
  // The empty string is the parent window, so a dialog of the portal is tied to none of the
  // program's windows.
  request(QStringLiteral("BindShortcuts"),
          {QVariant::fromValue(QDBusObjectPath(session_handle_)), QVariant::fromValue(shortcuts), QString()}, {},
          &PortalHotkeys::shortcuts_bound);
}

void PortalHotkeys::request(const QString& method, const QVariantList& arguments_before_options,
                            const QVariantMap& options, void (PortalHotkeys::*done)(const QVariantMap&)) {
  // The first token is orbalen1; the rising number keeps the answers of requests in flight apart.
  const QString token = QStringLiteral("orbalen%1").arg(++next_token_);
  const QString path = request_path(token);
  // Recorded before the call goes out, so the answer finds its handler.
  pending_[path] = done;
  QVariantMap with_token = options;
  with_token.insert(QStringLiteral("handle_token"), token);
  QDBusMessage call = QDBusMessage::createMethodCall(portal_service, portal_path, shortcuts_interface, method);
  // The portal's methods take the options map last, so it follows the method's own arguments.
  call.setArguments(arguments_before_options + QVariantList{with_token});
  QDBusConnection::sessionBus().asyncCall(call);
}

void PortalHotkeys::on_response(uint response, const QVariantMap& results) {
  // One slot serves all requests, and the path of the signal being handled tells which one is
  // answered; message() is valid only during such a call.
  const QString path = message().path();
  const auto found = pending_.find(path);
  if (found == pending_.end()) return;
  const auto done = found->second;
  // Erased before the handler runs, since the handler may add a request of its own, as
  // session_created does through bind_all. A refused request is erased too.
  pending_.erase(found);
  // 1 is the user's refusal, 2 any other end; neither binds anything.
  if (response == 0) (this->*done)(results);
}

void PortalHotkeys::session_created(const QVariantMap& results) {
  // Portals answer with the handle as a string; some as an object path.
  const QVariant handle = results.value(QStringLiteral("session_handle"));
  session_handle_ =
      handle.userType() == qMetaTypeId<QDBusObjectPath>() ? handle.value<QDBusObjectPath>().path() : handle.toString();
  // Sends the triggers grabbed while the session was still being made.
  bind_all();
}

// The results are not needed, as on_activated matches presses by shortcut id.
void PortalHotkeys::shortcuts_bound(const QVariantMap&) {}

void PortalHotkeys::on_activated(const QDBusMessage& signal) {
  const QVariantList arguments = signal.arguments();
  // The size test guards the two reads, and presses meant for another session are dropped.
  if (arguments.size() < 2 || arguments[0].value<QDBusObjectPath>().path() != session_handle_) return;
  const QString shortcut = arguments[1].toString();
  // The portal's time stamp is not an X server time, so none is passed on.
  for (const auto& [id, trigger] : triggers_) {
    // Searching triggers_ also drops a press that arrives after its id was released.
    if (shortcut_id(id) == shortcut) pressed(id, 0);
  }
}

}  // namespace platform::desktop
