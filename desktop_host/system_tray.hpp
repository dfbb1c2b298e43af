// The tray icon on a QSystemTrayIcon, which registers again by itself when
// the tray host restarts. While a badge is set its text is painted on a
// copy of the icon, since many Linux tray hosts show no tooltip.
#pragma once

#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>

#include "desktop_host/tray_icon.hpp"

namespace desktop_host {

// The program's icon with `badge` in a filled circle at its lower right;
// the icon itself for an empty badge.
QIcon badged_icon(const QIcon& icon, const QString& badge);

class SystemTray final : public QObject, public TrayIcon {
 public:
  explicit SystemTray(QObject* parent = nullptr);

  bool available() const override;
  void show(const TrayContent& content) override;
  void remove() override;

 private:
  void rebuild_menu(const QList<TrayMenuEntry>& entries);

  QIcon icon_;
  QMenu menu_;
  QSystemTrayIcon tray_;
  TrayContent shown_;
};

}  // namespace desktop_host
