// The tray icon as the host's rules see it: a content to show and two
// ways back (a click, a menu choice). The real one is a QSystemTrayIcon;
// tests use a fake.
#pragma once

#include <functional>

#include <QList>
#include <QString>

#include "desktop_host/tray_text.hpp"

namespace desktop_host {

struct TrayContent {
  QString tooltip;
  QList<TrayMenuEntry> menu;
  QString badge;  // painted on the icon while not empty
  friend bool operator==(const TrayContent&, const TrayContent&) = default;
};

class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  // Whether a tray host shows icons in this session now.
  virtual bool available() const = 0;
  // Shows the icon with `content` (again after a removal).
  virtual void show(const TrayContent& content) = 0;
  virtual void remove() = 0;

  std::function<void()> on_clicked;
  std::function<void(TrayAction)> on_menu;
};

}  // namespace desktop_host
