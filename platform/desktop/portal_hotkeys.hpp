// Global shortcuts through the desktop portal (org.freedesktop.portal.
// GlobalShortcuts), for sessions that give programs no key grabs of their
// own, such as Wayland compositors. The portal owns the combinations: it may
// ask the user, and it may bind another trigger than the one preferred.
#pragma once

#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <map>
#include <memory>
#include <string>

#include "platform/desktop/hotkey_grabber.hpp"

namespace platform::desktop {

class PortalHotkeys final : public QObject, public QDBusContext, public HotkeyGrabber {
  Q_OBJECT

 public:
  // Null when the session bus has no portal offering global shortcuts.
  static std::unique_ptr<PortalHotkeys> connect_to_session();

  bool available() const override { return true; }
  // Binding is the portal's answer to give later; the outcome is always
  // `grabbed`, as there is nothing for a retry to change.
  GrabOutcome grab(HotkeyId id, const HotkeyCombo& combo) override;
  void release(HotkeyId id) override;

 private:
  PortalHotkeys();
  void create_session();
  void bind_all();
  // Calls `method` and sends its Response's results to `done`.
  void request(const QString& method, const QVariantList& arguments_before_options, const QVariantMap& options,
               void (PortalHotkeys::*done)(const QVariantMap&));
  void session_created(const QVariantMap& results);
  void shortcuts_bound(const QVariantMap& results);

 private Q_SLOTS:
  void on_response(uint response, const QVariantMap& results);
  // (session handle, shortcut id, time stamp, options)
  void on_activated(const QDBusMessage& signal);

 private:
  QString session_handle_;
  std::map<HotkeyId, std::string> triggers_;
  std::map<QString, void (PortalHotkeys::*)(const QVariantMap&)> pending_;
  unsigned next_token_ = 0;
};

// The portal's trigger text for `combo` ("CTRL+SHIFT+space").
std::string portal_trigger(const HotkeyCombo& combo);

}  // namespace platform::desktop
