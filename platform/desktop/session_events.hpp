// The session's lock, user-switch and sleep events, from logind on the
// system bus and the screensaver on the session bus, as the reasons the UI
// locks the vault on: "screen_locked", "switch_user" and "sleep". Sleep
// waits for us under a delay inhibitor, released a second after the event
// so the UI has time to lock before the machine goes down. Shutting down
// is reported too, for the orderly end of the program.
#pragma once

#include <functional>

#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantMap>

namespace platform::desktop {

class SessionEvents : public QObject {
  Q_OBJECT

 public:
  using Listener = std::function<void(const QString& reason)>;

  explicit SessionEvents(Listener listener, QObject* parent = nullptr);

  // logind's PrepareForShutdown(true): the session ends.
  std::function<void()> on_shutdown;

  // Whether a sleep delay inhibitor is held now.
  bool holds_sleep_inhibitor() const { return inhibitor_.isValid(); }

 private slots:
  void on_lock();
  void on_session_properties(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);
  void on_prepare_for_sleep(bool starting);
  void on_prepare_for_shutdown(bool starting);
  void on_screensaver_active(bool active);

 private:
  void connect_session();
  void take_inhibitor();

  Listener listener_;
  QDBusUnixFileDescriptor inhibitor_;
  QTimer release_timer_;
};

}  // namespace platform::desktop
