/*
 * Paints a row of five tab cells by hand and turns a left-button release into a tab choice.
 * cell_boxes() is the one source of geometry: painting, hit testing and cell_box() pair its
 * rectangles by index with tab_cells(), so both must keep the same order and length. A release
 * only calls the callback; the lit tab changes when set_current() is called.
 */
#include "vault_ui/frames/mobile_tab_bar.hpp"

#include <algorithm>
#include <cmath>

#include <QMouseEvent>
#include <QPainter>

#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"
#include "design_system/widgets/painting.hpp"

namespace vault_ui::frames {

namespace ds = design_system;

namespace {
// Sizes are in logical pixels and scaled on use: the two text sizes through the capped
// tab_text_scale(), the others through the full scale.
constexpr double bar_side = 12;
constexpr double bar_top = 6;
constexpr double bar_bottom = 12;  // plus the system's bottom inset, none on a desktop
constexpr double cta_space = 12;
constexpr double tab_icon = 22;
constexpr double tab_gap = 2;
constexpr double tab_label_size = 10.5;
constexpr double badge_text_size = 9.5;
constexpr double badge_min_width = 16;
constexpr double badge_ring = 1.5;
}  // namespace

// Zero or less gives an empty string, which paintEvent() takes as no badge. 99 stays "99", and 100
// becomes "99+" so the badge never holds more than three characters.
std::string tab_badge_text(int count) {
  if (count <= 0) return {};
  if (count >= 100) return "99+";
  return std::to_string(count);
}

// Search has no cell of its own, so home is lit in its place.
MobileTab highlighted_tab(MobileTab current) noexcept {
  return current == MobileTab::search ? MobileTab::home : current;
}

// Labels and badge text stop growing at the cap, while icons and spacing follow the full factor.
ds::Scale tab_text_scale(const ds::Scale& scale) noexcept {
  return ds::Scale(std::min(scale.factor(), tab_text_scale_cap));
}

// The order is the order on screen, from left to right. cell_boxes() divides the free width by
// four, so the list must hold four plain tabs beside the one call to action.
const std::vector<TabCell>& tab_cells() {
  static const std::vector<TabCell> cells = {
      {MobileTab::home, ds::ZelviIcons::home},         {MobileTab::generator, ds::ZelviIcons::password},
      {MobileTab::add, ds::ZelviIcons::plus, true},    {MobileTab::security, ds::ZelviIcons::shield_tab},
      {MobileTab::settings, ds::ZelviIcons::settings},
  };
  return cells;
}

ZelviMobileTabBar::ZelviMobileTabBar(const app_core::l10n::AppLocalizations& table,
                                     std::function<void(MobileTab)> on_select, const ds::Scale& scale, QWidget* parent)
    : QWidget(parent), table_(table), on_select_(std::move(on_select)), scale_(scale) {
  setObjectName("mobile_tab_bar");
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Set once, as the scale does not change after construction; the width is left to the layout.
  setFixedHeight(sizeHint().height());
}

QSize ZelviMobileTabBar::sizeHint() const {
  const auto text = tab_text_scale(scale_);
  // At a factor of 1 this is 22 + 2 + 10.5 * 1.3 = 37.65. The higher of this and the
  // call-to-action square, plus 18 for top and bottom, is rounded up so that nothing is cut off.
  const double cell = scale_.exact(tab_icon + tab_gap) + text.exact(tab_label_size * 1.3);
  const double content = std::max(cell, scale_.exact(tab_cta_size));
  return {scale_.px(360), static_cast<int>(std::ceil(scale_.exact(bar_top + bar_bottom) + content))};
}

// Does not call the selection callback, so the owner can set the tab from inside that callback
// without a loop.
void ZelviMobileTabBar::set_current(MobileTab tab) {
  current_ = tab;
  update();
}

void ZelviMobileTabBar::set_security_count(int count) {
  security_count_ = count;
  update();
}

QString ZelviMobileTabBar::label_of(MobileTab tab) const {
  std::string_view text;
  // There is no default case: a value outside the enum falls through and yields an empty label.
  switch (tab) {
    case MobileTab::home:
    case MobileTab::search: text = table_.tab_home(); break;
    case MobileTab::generator: text = table_.tab_generator(); break;
    case MobileTab::add: text = table_.tab_add(); break;
    case MobileTab::security: text = table_.tab_security(); break;
    case MobileTab::settings: text = table_.tab_settings(); break;
  }
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::vector<QRect> ZelviMobileTabBar::cell_boxes() const {
  const double left = scale_.exact(bar_side);
  const double inner = width() - 2 * left;
  const double cta = scale_.exact(tab_cta_size + 2 * cta_space);
  // The call to action takes its square plus 12 on each side, and the four tabs share the rest
  // equally. In a bar too narrow for that they shrink to width 0 and do not turn negative.
  const double tab = std::max(0.0, (inner - cta) / 4);
  const double top = scale_.exact(bar_top);
  const double bottom = height() - scale_.exact(bar_bottom);
  std::vector<QRect> boxes;
  double x = left;
  for (const auto& cell : tab_cells()) {
    const double w = cell.call_to_action ? cta : tab;
    if (cell.call_to_action) {
      const double side = scale_.exact(tab_cta_size);
      const double y = top + (bottom - top - side) / 2;
      // Only the square itself is the cell's box. The 12 px strips beside it belong to no cell,
      // yet x below still moves on by the full column.
      boxes.push_back(QRectF(x + scale_.exact(cta_space), y, side, side).toRect());
    } else {
      boxes.push_back(QRectF(x, top, w, bottom - top).toRect());
    }
    x += w;
  }
  return boxes;
}

// Search returns the box of home, and a tab without a cell returns an empty rectangle.
QRect ZelviMobileTabBar::cell_box(MobileTab tab) const {
  const auto boxes = cell_boxes();
  const auto& cells = tab_cells();
  for (std::size_t i = 0; i < cells.size(); ++i)
    if (cells[i].tab == highlighted_tab(tab)) return boxes[i];
  return {};
}

QFont ZelviMobileTabBar::label_font(MobileTab tab, int width) const {
  const auto text_scale = tab_text_scale(scale_);
  const auto& colors = ds::zelvi(this);
  ds::TextStyle style{tab_label_size, 600, std::nullopt, 1.3, colors.text_secondary};
  QFont font = style.font(text_scale);
  // Shrunk to fit the cell, never wrapped or cut.
  const QString label = label_of(tab);
  // Each round takes 5% off the point size. A label 1.1 times as wide as its cell needs two
  // rounds, since 1.1 * 0.95 * 0.95 is about 0.99. The limit of 40 ends the loop even for a cell
  // of width 0.
  for (int guard = 0; guard < 40 && QFontMetricsF(font).horizontalAdvance(label) > width; ++guard)
    font.setPointSizeF(font.pointSizeF() * 0.95);
  return font;
}

void ZelviMobileTabBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto& colors = ds::zelvi(this);
  painter.fillRect(rect(), ds::to_qcolor(colors.surface));
  QColor line = ds::to_qcolor(colors.border);
  painter.fillRect(QRect(0, 0, width(), 1), line);
  const auto boxes = cell_boxes();
  const auto& cells = tab_cells();
  const MobileTab lit = highlighted_tab(current_);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const auto& cell = cells[i];
    const QRectF box = boxes[i];
    if (cell.call_to_action) {
      // Keeps the brand colour's red, green and blue and replaces its alpha with 0x59, 89 of 255
      // or about 35%. The shadow is painted first so the square covers its middle.
      ds::paint_shadow(painter, box, scale_.exact(14), ds::Shadow{(colors.brand & 0x00FFFFFF) | 0x59000000, 4, 12, 0},
                       scale_.factor());
      ds::fill_rounded(painter, box, scale_.exact(14), colors.brand);
      const double glyph = scale_.exact(tab_icon);
      ds::paint_icon(painter, ds::ZelviIcons::plus,
                     QRectF(box.center().x() - glyph / 2, box.center().y() - glyph / 2, glyph, glyph), Qt::white);
      // The call to action has no caption, lit state or badge.
      continue;
    }
    const QColor ink = ds::to_qcolor(cell.tab == lit ? colors.brand : colors.text_secondary);
    const auto text_scale = tab_text_scale(scale_);
    const double icon = scale_.exact(tab_icon);
    const double label_height = text_scale.exact(tab_label_size * 1.3);
    // Icon, gap and label are centred as one block: 37.65 high at a factor of 1, it starts about
    // 18.8 above the middle of the cell.
    const double top = box.center().y() - (icon + scale_.exact(tab_gap) + label_height) / 2;
    const QRectF glyph(box.center().x() - icon / 2, top, icon, icon);
    ds::paint_icon(painter, cell.icon, glyph, ink);
    if (cell.tab == MobileTab::security) {
      const auto badge = QString::fromStdString(tab_badge_text(security_count_));
      if (!badge.isEmpty()) {
        QFont font = ds::TextStyle{badge_text_size, 600, std::nullopt, std::nullopt, 0xFFFFFFFF}.font(text_scale);
        // Never narrower than it is high, so a single digit sits in a circle; longer text gets 8
        // extra and stretches it to a pill.
        const double w =
            std::max(scale_.exact(badge_min_width), QFontMetricsF(font).horizontalAdvance(badge) + scale_.exact(8));
        const double h = scale_.exact(badge_min_width);
        // Whatever its width, the badge is centred 2 logical pixels right of the icon's right
        // edge, with a third of its height above the icon.
        const QRectF pill(glyph.right() - w / 2 + scale_.exact(2), glyph.top() - h / 3, w, h);
        const double ring = scale_.exact(badge_ring);
        // A rim in the bar's own colour, 1.5 wide, parts the badge from the icon. It has to be
        // painted before the red pill that covers its middle.
        ds::fill_rounded(painter, pill.adjusted(-ring, -ring, ring, ring), (h + 2 * ring) / 2, colors.surface);
        ds::fill_rounded(painter, pill, h / 2, colors.danger);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(pill, Qt::AlignCenter, badge);
      }
    }
    // The font may have been shrunk, but label_height stays that of the full size, so all labels
    // are centred on the same line.
    painter.setFont(label_font(cell.tab, static_cast<int>(box.width())));
    painter.setPen(ink);
    painter.drawText(QRectF(box.left(), glyph.bottom() + scale_.exact(tab_gap), box.width(), label_height),
                     Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, label_of(cell.tab));
  }
}

// A release in the side margins or in the strips beside the call to action hits no box and selects
// nothing.
void ZelviMobileTabBar::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const auto boxes = cell_boxes();
  const auto& cells = tab_cells();
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (boxes[i].contains(event->position().toPoint())) {
      if (on_select_) on_select_(cells[i].tab);
      return;
    }
  }
}

}  // namespace vault_ui::frames
