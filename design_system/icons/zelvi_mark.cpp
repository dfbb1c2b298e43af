/*
 * Builds the mark's paths on a 32-unit grid and strokes them with one round-ended pen; the widget
 * supplies its current width and its theme's brand colour at each paint. Height is never
 * consulted, so the painted area has to be at least as high as it is wide.
 */
#include "design_system/icons/zelvi_mark.hpp"

#include <QPainter>

#include "design_system/tokens/zelvi_colors.hpp"

namespace design_system {

// At width 56 a unit is 1.75 px, so the stroke is 3.5 px wide. The shield spans x 4 to 28, which
// leaves room for the half stroke that falls outside the path.
MarkGeometry mark_geometry(double width) {
  const double s = width / 32.0;
  const auto at = [s](double x, double y) { return QPointF(x * s, y * s); };
  MarkGeometry mark;
  mark.shield.moveTo(at(16, 2.5));
  mark.shield.lineTo(at(4, 6.5));
  mark.shield.lineTo(at(4, 15.7));
  mark.shield.cubicTo(at(4, 23.1), at(9, 27.6), at(16, 29.5));
  mark.shield.cubicTo(at(23, 27.6), at(28, 23.1), at(28, 15.7));
  mark.shield.lineTo(at(28, 6.5));
  mark.shield.closeSubpath();
  mark.key.addEllipse(at(16, 14), 3 * s, 3 * s);
  // The shaft starts at y 17, the lowest point of the head (centre 14, radius 3).
  mark.key.moveTo(at(16, 17));
  mark.key.lineTo(at(16, 22));
  mark.key.moveTo(at(14.5, 19.5));
  mark.key.lineTo(at(17.5, 19.5));
  mark.stroke_width = 2 * s;
  return mark;
}

void paint_mark(QPainter& painter, double width, const QColor& color) {
  const MarkGeometry mark = mark_geometry(width);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(color, mark.stroke_width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(mark.shield);
  painter.drawPath(mark.key);
  painter.restore();
}

ZelviMark::ZelviMark(const Scale& scale, QWidget* parent) : QWidget(parent), scale_(scale) {
  setFixedSize(scale_.size(56, 56));
}

void ZelviMark::set_scale(const Scale& scale) {
  scale_ = scale;
  setFixedSize(scale_.size(56, 56));
  update();
}

QSize ZelviMark::sizeHint() const { return scale_.size(56, 56); }

void ZelviMark::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paint_mark(painter, width(), to_qcolor(zelvi(this).brand));
}

}  // namespace design_system
