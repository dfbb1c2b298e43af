// The program's life in the notification area: the tray icon, the two
// system-wide hotkeys (quick access and lock) with their retry, the main
// engine's "orbalen/hotkey" and "cn.tamsell.orbalen.hotkey.config"
// channels, and the main window's close and activation rules. All on the
// GUI thread; calls towards the UI are not awaited.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include <QObject>
#include <QPointer>
#include <QShortcut>
#include <QString>
#include <QVariantMap>

#include "app_core/time/timers.hpp"
#include "desktop_host/tray_icon.hpp"
#include "platform/desktop/channel_hub.hpp"
#include "platform/desktop/hotkey_grabber.hpp"

class QWidget;

namespace desktop_host {

class PanelController;

namespace channel_names {
inline const QString hotkey = QStringLiteral("orbalen/hotkey");
inline const QString hotkey_config = QStringLiteral("cn.tamsell.orbalen.hotkey.config");
}  // namespace channel_names

struct QuickAccessSetup {
  bool chinese = false;
  std::chrono::milliseconds retry_period{30000};
  // Whether the graphics device is lost (the watchdog's answer); then the
  // session's end skips the orderly teardown.
  std::function<bool()> gpu_unhealthy = [] { return false; };
  std::function<void()> exit_now = {};  // default: _exit(0)
};

class QuickAccess : public QObject {
 public:
  QuickAccess(platform::desktop::ChannelHub& hub, QWidget& main_window, platform::desktop::HotkeyGrabber& grabber,
              TrayIcon& tray, PanelController& panel, app_core::time::TimerScheduler& timers, QuickAccessSetup setup,
              QObject* parent = nullptr);
  ~QuickAccess() override;

  // {registered, wanted, sharedWith}.
  QVariantMap hotkey_state() const;
  const QString& registered_label() const { return registered_label_; }
  bool retrying() const { return retry_.is_active(); }
  bool quitting() const { return quitting_; }

  void show_main_window();
  void send_sync_lock_state();
  void send_open_item(const QVariantMap& item);
  void set_tray_badge(const QString& text, const QString& tooltip);
  // Closing the main window then really quits.
  void request_quit();
  // SIGTERM, SIGHUP or the system shutting down: ends the event loop (and
  // any nested one) at once; no window can hold it up.
  void end_session();
  // Before a relaunch: the quick-access grab and the tray go.
  void release_hotkey_and_tray();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  platform::desktop::ChannelReply handle_hotkey_call(const QString& method, const QVariant& arguments);
  platform::desktop::ChannelReply handle_config_call(const QString& method, const QVariant& arguments);
  void register_quick_access_hotkey();
  void unregister_quick_access_hotkey();
  void register_lock_hotkey();
  void retry_hotkeys();
  void start_retry();
  void on_hotkey(platform::desktop::HotkeyId id, std::uint32_t timestamp);
  void on_tray_menu(TrayAction action);
  void toggle_panel(std::uint32_t timestamp);
  void show_tray();
  TrayContent tray_content() const;

  platform::desktop::ChannelHub& hub_;
  QPointer<QWidget> main_window_;
  QPointer<QShortcut> quit_shortcut_;
  platform::desktop::HotkeyGrabber& grabber_;
  TrayIcon& tray_;
  PanelController& panel_;
  app_core::time::Timer retry_;
  QuickAccessSetup setup_;
  QString hotkey_choice_ = QStringLiteral("auto");
  QString registered_label_;
  bool lock_registered_ = false;
  bool quitting_ = false;
  QString badge_text_;
  QString badge_tooltip_;
};

}  // namespace desktop_host
