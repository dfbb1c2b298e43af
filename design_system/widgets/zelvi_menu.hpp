// The anchored popup menu of the wide layout: a child of the window (so an
// offscreen grab shows it) that completes with the chosen value, or with
// nothing when it is dismissed.
#pragma once

#include <optional>
#include <set>
#include <vector>

#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include "app_core/async/future.hpp"
#include "design_system/icons/zelvi_icons.hpp"
#include "design_system/scale.hpp"

namespace design_system {

struct ZelviMenuItem {
  QString value;
  QString label;
  std::optional<ZelviIcons> icon;
  bool divider_before = false;
};

struct ZelviMenuOptions {
  std::optional<std::set<QString>> checked_values;
  double min_width = 140;
  std::optional<QString> selected;
};

// Where the menu goes: 4 below the anchor, right-aligned to the anchor's
// right edge, kept inside the overlay; above the anchor when it does not
// fit below.
QRect menu_geometry(const QRect& anchor, const QSize& overlay, const QSize& menu, const Scale& scale);

bool menu_shows_checks(const ZelviMenuOptions& options) noexcept;
bool menu_item_ticked(const ZelviMenuItem& item, const ZelviMenuOptions& options) noexcept;

// Menu heights in logical pixels: entries 26, separators 9.
inline constexpr double menu_entry_height = 26;
inline constexpr double menu_separator_height = 9;

using MenuResult = app_core::async::Future<std::optional<QString>, std::monostate>;

// Opens the menu over `anchor`'s window. The menu closes on a choice, on
// Escape and on a click outside it.
MenuResult show_zelvi_menu(QWidget& anchor, std::vector<ZelviMenuItem> items, ZelviMenuOptions options = {},
                           const Scale& scale = Scale());

}  // namespace design_system
