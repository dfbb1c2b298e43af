// What the tray icon says, in the user's language: its tooltip (the remote
// grant's badge while one runs) and its menu.
#pragma once

#include <QList>
#include <QString>

namespace desktop_host {

// The longest tooltip, in UTF-16 units: the original's field holds 128
// with its terminating NUL.
inline constexpr qsizetype tray_tooltip_limit = 127;

QString tray_tooltip(bool chinese, const QString& badge_tooltip);

// The badge's tooltip after `SetTrayBadge`: the tooltip, else the text,
// while the text is not empty; empty (the default tooltip) otherwise.
QString badge_tooltip_for(const QString& text, const QString& tooltip);

enum class TrayAction { none = 0, open_main = 1, quick_access = 2, quit = 3 };

struct TrayMenuEntry {
  TrayAction action = TrayAction::none;  // none is a separator
  QString text;                          // after a tab, the shortcut the menu shows
  bool is_default = false;
  friend bool operator==(const TrayMenuEntry&, const TrayMenuEntry&) = default;
};

QList<TrayMenuEntry> tray_menu(bool chinese, const QString& registered_label);

}  // namespace desktop_host
