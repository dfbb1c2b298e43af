// Small painting steps the controls share.
#pragma once

#include <QPainter>
#include <QRectF>

#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/widgets/button_style.hpp"

namespace design_system {

void fill_rounded(QPainter& painter, const QRectF& box, double radius, Argb color);
// A 1-unit (or `width`) outline drawn inside the edge of the rounded box.
void outline_rounded(QPainter& painter, const QRectF& box, double radius, Argb color, double width = 1.0);
// A soft shadow under a rounded box: the blur is approximated by a few
// widening layers whose alphas add up to the shadow's colour.
void paint_shadow(QPainter& painter, const QRectF& box, double radius, const Shadow& shadow, double scale = 1.0);

}  // namespace design_system
