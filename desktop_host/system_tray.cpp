/*
 * Shows TrayContent through a QSystemTrayIcon and reports clicks and menu choices through the
 * on_clicked and on_menu callbacks. show compares the new content with the last one shown and
 * redoes only the icon or menu that changed.
 */
#include "desktop_host/system_tray.hpp"

#include <QPainter>
#include <QPixmap>

namespace desktop_host {

namespace {

constexpr int icon_size = 32;

// The program's icon, else a plain mark when no SVG support is installed.
QIcon program_icon() {
  QIcon icon(QStringLiteral(":/orbalen/icons/orbalen.svg"));
  // Rendering a pixmap is the test, because a QIcon made from a file name is not null even when
  // the file cannot be drawn.
  if (!icon.pixmap(icon_size).isNull()) return icon;
  QPixmap mark(icon_size, icon_size);
  mark.fill(Qt::transparent);
  QPainter painter(&mark);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(QColor(0x20, 0x40, 0x80));
  painter.setPen(Qt::NoPen);
  painter.drawEllipse(mark.rect().adjusted(2, 2, -2, -2));
  return QIcon(mark);
}

}  // namespace

QIcon badged_icon(const QIcon& icon, const QString& badge) {
  if (badge.isEmpty()) return icon;
  QPixmap pixmap = icon.pixmap(icon_size);
  if (pixmap.isNull()) pixmap = QPixmap(icon_size, icon_size);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  // For a size of 32 this is a 21 pixel square starting at (10, 10); the text in it is 14 pixels
  // high and at most two characters long.
  const QRect circle(icon_size / 3, icon_size / 3, icon_size * 2 / 3, icon_size * 2 / 3);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0xd9, 0x30, 0x25));
  painter.drawEllipse(circle);
  QFont font = painter.font();
  font.setPixelSize(icon_size / 2 - 2);
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(circle, Qt::AlignCenter, badge.left(2));
  painter.end();
  return QIcon(pixmap);
}

SystemTray::SystemTray(QObject* parent) : QObject(parent), icon_(program_icon()) {
  // The tray icon does not own the menu; menu_ is declared before tray_ and so outlives it.
  tray_.setContextMenu(&menu_);
  connect(&tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if ((reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) && on_clicked) on_clicked();
  });
}

bool SystemTray::available() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

void SystemTray::show(const TrayContent& content) {
  // The null check covers the first call, when an empty badge equals the default in shown_ and no
  // icon is set yet.
  if (content.badge != shown_.badge || tray_.icon().isNull()) tray_.setIcon(badged_icon(icon_, content.badge));
  tray_.setToolTip(content.tooltip);
  if (content.menu != shown_.menu || menu_.isEmpty()) rebuild_menu(content.menu);
  shown_ = content;
  tray_.show();
}

// Only hides: icon, menu and shown_ stay, so a later show with equal content rebuilds nothing.
void SystemTray::remove() { tray_.hide(); }

void SystemTray::rebuild_menu(const QList<TrayMenuEntry>& entries) {
  // Clearing also deletes the old actions, which the menu owns, and their connections go with
  // them.
  menu_.clear();
  for (const auto& entry : entries) {
    if (entry.action == TrayAction::none) {
      menu_.addSeparator();
      continue;
    }
    QAction* action = menu_.addAction(entry.text);
    if (entry.is_default) menu_.setDefaultAction(action);
    connect(action, &QAction::triggered, this, [this, chosen = entry.action] {
      if (on_menu) on_menu(chosen);
    });
  }
}

}  // namespace desktop_host
