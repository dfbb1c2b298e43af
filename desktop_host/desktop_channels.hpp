// The main engine's desktop channels: window modes and the saved vault
// size, idle time and session events, the concealed clipboard, launch at
// login and deep links. Everything runs on the GUI thread; calls towards
// the UI are not awaited.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <QObject>
#include <QPointer>
#include <QSettings>
#include <QString>
#include <QTimer>

#include "platform/desktop/channel_hub.hpp"
#include "platform/desktop/window_placement.hpp"

class QMainWindow;

namespace platform::desktop {
class SessionEvents;
}

namespace desktop_host {

namespace channel_names {
inline const QString window = QStringLiteral("cn.tamsell.orbalen.window");
inline const QString system_idle = QStringLiteral("cn.tamsell.orbalen.system_idle");
inline const QString secure_clipboard = QStringLiteral("cn.tamsell.orbalen.secure_clipboard");
inline const QString launch_at_login = QStringLiteral("cn.tamsell.orbalen.launch_at_login");
inline const QString deep_link = QStringLiteral("orbalen/deeplink");
}  // namespace channel_names

struct ChannelSetup {
  std::filesystem::path program;          // what the autostart entry starts
  std::filesystem::path autostart_entry;  // $XDG_CONFIG_HOME/autostart/orbalen.desktop
  bool watch_session = true;              // logind and the screensaver
  // The host's own links (unlock, quick access) are taken here first.
  std::function<bool(const QString& link)> take_link = {};
  std::function<void(const QString& text, const QString& tooltip)> set_tray_badge = {};
  // The system is shutting down.
  std::function<void()> on_shutdown = {};
  // The UI went from the vault to the sign-in page: the vault locked.
  std::function<void()> on_locked = {};
};

class DesktopChannels : public QObject {
 public:
  DesktopChannels(platform::desktop::ChannelHub& hub, QMainWindow& window, ChannelSetup setup,
                  QObject* parent = nullptr);
  ~DesktopChannels() override;

  // The single road of a deep link to the UI: held until the UI is ready,
  // only the newest one waiting.
  void deliver_deep_link(const QString& link);
  // A second start's hand-off: raises the window, then delivers the link.
  void take_handoff(const QString& link, const std::string& activation_token);
  void send_system_will_lock(const QString& reason);
  // Saves the vault size now (at quit).
  void save_vault_size();

  const QString& current_mode() const { return current_mode_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  platform::desktop::ChannelReply handle_window_call(const QString& method, const QVariant& arguments);
  platform::desktop::ChannelReply handle_system_idle_call(const QString& method, const QVariant& arguments);
  platform::desktop::ChannelReply handle_secure_clipboard_call(const QString& method, const QVariant& arguments);
  platform::desktop::ChannelReply handle_launch_at_login_call(const QString& method, const QVariant& arguments);
  platform::desktop::ChannelReply handle_deep_link_call(const QString& method, const QVariant& arguments);

  void apply_window_mode(const QString& mode);
  platform::desktop::Placement placement_for(const QString& mode) const;
  // While the sign-in page shows, the window's image at the vault's size:
  // the unlock's first frame then paints into it at once.
  void reserve_vault_image();
  QVariantMap launch_at_login_state() const;
  void raise_window(const std::string& activation_token);

  platform::desktop::ChannelHub& hub_;
  QPointer<QMainWindow> window_;
  ChannelSetup setup_;
  QSettings settings_;
  QString current_mode_;
  bool deep_link_ready_ = false;
  QString pending_deep_link_;
  QTimer save_timer_;
  std::unique_ptr<platform::desktop::SessionEvents> session_events_;
};

}  // namespace desktop_host
