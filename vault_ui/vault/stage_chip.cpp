/*
 * Draws and drives a selectable pill, and arranges child widgets in wrapping lines. The pill takes
 * its label, selection, icon and action once, at construction; measuring and painting read the
 * same options, font and insets, so a change to one needs the same change in the other. Mouse and
 * keyboard both end in the same callback. The row measures and places its children in one shared
 * pass, run dry for height questions and for real on resize.
 */
#include "vault_ui/vault/stage_chip.hpp"

#include <algorithm>
#include <cmath>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"
#include "design_system/widgets/accessibility.hpp"

namespace vault_ui::vault {

namespace ds = design_system;

namespace {

constexpr double chip_height = 28;
constexpr double chip_inset = 12;
constexpr double chip_icon = 13;
constexpr double chip_icon_gap = 5;

}  // namespace

StageChip::StageChip(StageChipOptions options, const ds::Scale& scale, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), scale_(scale) {
  setObjectName(QStringLiteral("stage_chip"));
  setCursor(Qt::PointingHandCursor);
  // Tab alone gives focus: a click runs the action without moving the keyboard here.
  setFocusPolicy(Qt::TabFocus);
  // Reads options_, since the options parameter was already moved from in the initializer list.
  ds::describe_accessible(
      *this, ds::AccessibleSpec(ds::AccessibleRole::button, options_.label).with_selected(options_.selected));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QFont StageChip::label_font() const {
  ds::TextStyle style;
  style.size = 12;
  style.weight = options_.selected ? 600 : 500;
  style.monospace = true;
  return style.font(scale_);
}

// Must match paintEvent's layout, and uses label_font() because the weight, and with it the text
// width, depends on the selection. At scale 1, a label 40.2 wide with an icon gives 24 + 41 + 18 =
// 83; rounding up keeps the last glyph from being cut.
QSize StageChip::sizeHint() const {
  const QFontMetricsF metrics(label_font());
  int width = scale_.px(chip_inset * 2) + static_cast<int>(std::ceil(metrics.horizontalAdvance(options_.label)));
  if (options_.icon) width += scale_.px(chip_icon + chip_icon_gap);
  return {width, scale_.px(chip_height)};
}

void StageChip::paintEvent(QPaintEvent*) {
  const auto& colors = ds::zelvi(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box = rect();
  const double radius = box.height() / 2;
  ds::Argb fill = hovered_ ? colors.hover : colors.fill;
  ds::Argb text = colors.text_secondary;
  // Selection is tested last, so it wins over the hover fill.
  if (options_.selected) {
    fill = colors.brand_strong;
    text = colors.on_brand;
  }
  painter.setPen(Qt::NoPen);
  painter.setBrush(ds::to_qcolor(fill));
  painter.drawRoundedRect(box, radius, radius);
  double x = scale_.px(chip_inset);
  if (options_.icon) {
    const double icon = scale_.px(chip_icon);
    ds::paint_icon(painter, *options_.icon, QRectF(x, (box.height() - icon) / 2, icon, icon), ds::to_qcolor(text));
    x += icon + scale_.px(chip_icon_gap);
  }
  painter.setPen(ds::to_qcolor(text));
  painter.setFont(label_font());
  painter.drawText(QRectF(x, 0, box.width() - x, box.height()), Qt::AlignLeft | Qt::AlignVCenter, options_.label);
  if (hasFocus()) {
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(ds::to_qcolor(colors.brand), 1.5));
    // Inset by 1 because the 1.5 pen straddles its path and would otherwise be clipped at the
    // widget's edge.
    painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
  }
}

void StageChip::enterEvent(QEnterEvent*) {
  hovered_ = true;
  update();
}

void StageChip::leaveEvent(QEvent*) {
  hovered_ = false;
  update();
}

void StageChip::mouseReleaseEvent(QMouseEvent* event) {
  // A press dragged off the chip and released outside does nothing.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && options_.on_tap)
    options_.on_tap();
}

void StageChip::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return) && options_.on_tap) {
    options_.on_tap();
    return;
  }
  QWidget::keyPressEvent(event);
}

WrapRow::WrapRow(double spacing, const ds::Scale& scale, QWidget* parent)
    : QWidget(parent), spacing_(scale.px(spacing)) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void WrapRow::add(QWidget* child) {
  child->setParent(this);
  children_.push_back(child);
  child->show();
  updateGeometry();
}

// Width 100, spacing 6, children 40, 50 and 30 wide and 28 high: the second ends at 96 and fits,
// the third would end at 132 and starts a new line at y 34, so the result is 62. The x > 0 test
// keeps a child wider than the row on its own line instead of wrapping forever downwards.
int WrapRow::place(int width, bool apply) {
  int x = 0;
  int y = 0;
  int line = 0;
  for (auto* child : children_) {
    const QSize hint = child->sizeHint();
    if (x > 0 && x + hint.width() > width) {
      x = 0;
      y += line + spacing_;
      line = 0;
    }
    if (apply) child->setGeometry(x, y, hint.width(), hint.height());
    x += hint.width() + spacing_;
    line = std::max(line, hint.height());
  }
  return y + line;
}

// The cast is harmless to constness: with apply false, place() only computes.
int WrapRow::heightForWidth(int width) const { return const_cast<WrapRow*>(this)->place(width, false); }

QSize WrapRow::sizeHint() const {
  const int width = parentWidget() ? std::max(parentWidget()->width(), 1) : 400;
  return {width, heightForWidth(width)};
}

void WrapRow::resizeEvent(QResizeEvent*) { place(width(), true); }

}  // namespace vault_ui::vault
