/*
 * Paints the panel and the glyph and lays out the column that holds them. The widgets store colour
 * functions and unscaled measures, and each paint resolves them against the current theme and
 * scale, so a setter only has to store its value and call update().
 */
#include "vault_ui/auth/onboarding_widgets.hpp"

#include <QHBoxLayout>
#include <QPainter>

namespace vault_ui::auth {

namespace onboarding_ds = design_system;

Panel::Panel(ColorRole fill, std::optional<ColorRole> border, double radius, const onboarding_ds::Scale& scale,
             QWidget* parent)
    : QWidget(parent), fill_(std::move(fill)), border_(std::move(border)), radius_(radius), scale_(scale) {}

void Panel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto& colors = onboarding_ds::zelvi(this);
  const double r = scale_.px(radius_);
  QRectF box = QRectF(rect());
  if (border_) {
    // A pen one unit wide is centred on its path. Moving the edges in by half a unit keeps the
    // whole line inside the widget: a box from 0 to 100 becomes 0.5 to 99.5, and its stroke covers
    // 0 to 100.
    box.adjust(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(onboarding_ds::to_qcolor((*border_)(colors)), 1.0));
  } else {
    painter.setPen(Qt::NoPen);
  }
  painter.setBrush(onboarding_ds::to_qcolor(fill_(colors)));
  painter.drawRoundedRect(box, r, r);
}

Glyph::Glyph(onboarding_ds::ZelviIcons icon, ColorRole color, double size, double icon_size,
             const onboarding_ds::Scale& scale, std::optional<ColorRole> disc, QWidget* parent)
    : QWidget(parent),
      icon_(icon),
      color_(std::move(color)),
      icon_size_(icon_size),
      disc_(std::move(disc)),
      scale_(scale) {
  // The scaled size is fixed here once, and the disc later fills exactly this rectangle.
  setFixedSize(scale.size(size, size));
}

void Glyph::set_icon(onboarding_ds::ZelviIcons icon) {
  icon_ = icon;
  update();
}

void Glyph::set_color(ColorRole color) {
  color_ = std::move(color);
  update();
}

void Glyph::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto& colors = onboarding_ds::zelvi(this);
  if (disc_) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(onboarding_ds::to_qcolor((*disc_)(colors)));
    painter.drawEllipse(QRectF(rect()));
  }
  const double side = scale_.px(icon_size_);
  // Centres the icon: in a widget 96 wide, a side of 48 starts at (96 - 48) / 2 = 24.
  const QRectF box(QPointF((width() - side) / 2, (height() - side) / 2), QSizeF(side, side));
  onboarding_ds::paint_icon(painter, icon_, box, onboarding_ds::to_qcolor(color_(colors)));
}

QVBoxLayout* centred_column(QWidget& page, int max_width, QWidget*& body) {
  auto* outer = new QHBoxLayout(&page);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addStretch(1);
  body = new QWidget(&page);
  body->setMaximumWidth(max_width);
  body->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // The wide share lets the body take nearly all of a narrow page, 100 of 102 parts. Once it
  // reaches its maximum, the two equal stretches split the rest: a page 1000 wide with a maximum
  // of 460 leaves 270 on each side.
  outer->addWidget(body, 100);
  outer->addStretch(1);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  return column;
}

}  // namespace vault_ui::auth
