/*
 * Builds the tray's tooltip and menu as plain values from a language flag and the strings passed
 * in, keeping no state between calls. The localized texts arrive as UTF-8 and become QString here.
 */
#include "desktop_host/tray_text.hpp"

#include "generated/app_core/l10n/app_localizations.hpp"

namespace desktop_host {

QString tray_tooltip(bool chinese, const QString& badge_tooltip) {
  QString text = !badge_tooltip.isEmpty()
                     ? badge_tooltip
                     : QString::fromUtf8(app_core::l10n::AppLocalizations::of_chinese(chinese).tray_tooltip());
  if (text.size() <= tray_tooltip_limit) return text;
  // A pair that straddles the limit is dropped whole: with a high surrogate at index 126, end
  // becomes 126 and the tooltip has 126 units.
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
  const auto& texts = app_core::l10n::AppLocalizations::of_chinese(chinese);
  QString quick = QString::fromUtf8(texts.tray_menu_quick_access());
  // With an empty label the entry gets no tab.
  if (!registered_label.isEmpty()) quick += QLatin1Char('\t') + registered_label;
  return {
      {TrayAction::open_main, QString::fromUtf8(texts.tray_menu_open()), true},
      {TrayAction::quick_access, quick, false},
      {TrayAction::none, QString(), false},
      {TrayAction::quit, QString::fromUtf8(texts.tray_menu_quit()), false},
  };
}

}  // namespace desktop_host
