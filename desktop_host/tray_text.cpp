#include "desktop_host/tray_text.hpp"

namespace desktop_host {

QString tray_tooltip(bool chinese, const QString& badge_tooltip) {
  QString text = !badge_tooltip.isEmpty() ? badge_tooltip
                 : chinese                ? QStringLiteral("奥柏伦 — 快捷面板")
                                          : QStringLiteral("Orbalen — Quick Access");
  if (text.size() <= tray_tooltip_limit) return text;
  qsizetype end = tray_tooltip_limit;
  // Never half a surrogate pair.
  if (text.at(end - 1).isHighSurrogate()) --end;
  return text.left(end);
}

QString badge_tooltip_for(const QString& text, const QString& tooltip) {
  if (text.isEmpty()) return {};
  return tooltip.isEmpty() ? text : tooltip;
}

QList<TrayMenuEntry> tray_menu(bool chinese, const QString& registered_label) {
  QString quick = chinese ? QStringLiteral("快捷面板") : QStringLiteral("Quick Access");
  if (!registered_label.isEmpty()) quick += QLatin1Char('\t') + registered_label;
  return {
      {TrayAction::open_main, chinese ? QStringLiteral("打开奥柏伦") : QStringLiteral("Open Orbalen"), true},
      {TrayAction::quick_access, quick, false},
      {TrayAction::none, QString(), false},
      {TrayAction::quit, chinese ? QStringLiteral("退出") : QStringLiteral("Quit"), false},
  };
}

}  // namespace desktop_host
