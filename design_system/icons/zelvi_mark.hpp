// The product mark: a shield with a key inside, stroked outlines on a
// 32-unit grid that scales with the painted width.
#pragma once

#include <QColor>
#include <QPainterPath>
#include <QWidget>

#include "design_system/scale.hpp"

namespace design_system {

struct MarkGeometry {
  QPainterPath shield;
  QPainterPath key;  // head, shaft and bit
  double stroke_width;
};

MarkGeometry mark_geometry(double width);
void paint_mark(QPainter& painter, double width, const QColor& color);

// A 56 x 56 box (at the window's zoom) painted in the theme's brand colour.
class ZelviMark : public QWidget {
 public:
  explicit ZelviMark(const Scale& scale = Scale(), QWidget* parent = nullptr);
  void set_scale(const Scale& scale);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Scale scale_;
};

}  // namespace design_system
