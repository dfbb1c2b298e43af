// The closed set of named pictograms. Screens name an icon; the glyph
// behind each name is one of the Material Icons shapes (outlined unless the
// table says filled), drawn from SVG resources at any size and colour.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include <QColor>
#include <QRectF>

class QPainter;
class QWidget;

namespace design_system {

enum class ZelviIcons {
  all,
  star,
  star_fill,
  clock,
  breach,
  shield,
  shield_alert,
  duplicate,
  weak_key,
  twofa,
  expire,
  login,
  note,
  card,
  bank,
  identity,
  membership,
  server,
  database,
  wifi,
  license,
  passport,
  driver,
  mail,
  reward,
  permit,
  social,
  password,
  ssh_key,
  plus,
  search,
  eye,
  eye_off,
  copy,
  paste,
  check,
  close,
  chevron_right,
  chevron_left,
  chevron_down,
  chevron_up,
  edit,
  trash,
  external,
  settings,
  lock,
  unlock,
  fingerprint,
  face_id,
  sync,
  cloud,
  device,
  tag,
  attach,
  arrow,
  home,
  refresh,
  info,
  alert,
  globe,
  history,
  bell,
  qr,
  camera,
  ai,
  import_icon,
  export_icon,
  language,
  moon,
  browser,
  biometric,
  dots,
  folder,
  people,
  favorite,
  shield_tab,
  text,
  drag_handle,
};

struct IconGlyph {
  ZelviIcons icon;
  std::string_view glyph;     // the Material Icons name, for example "grid_view_outlined"
  std::string_view resource;  // "<style>/<file>" inside the icon resources
};

// Every icon in declaration order.
std::span<const IconGlyph> icon_glyphs() noexcept;
const IconGlyph& glyph_of(ZelviIcons icon) noexcept;

// Icon sizes of the desktop.
inline constexpr double zelvi_nav_icon_size() noexcept { return 16; }
inline constexpr double zelvi_touch_icon_size() noexcept { return 14; }

// Draws `icon` filling the square `box` in `color`. False when the glyph's
// resource is missing (nothing is drawn).
bool paint_icon(QPainter& painter, ZelviIcons icon, const QRectF& box, const QColor& color);

// The ambient icon colour of a widget's theme (textSecondary).
QColor ambient_icon_color(const QWidget* widget) noexcept;

}  // namespace design_system
