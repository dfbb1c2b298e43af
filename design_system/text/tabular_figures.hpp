// Numbers in tabular figures: Qt 6.4 cannot switch a font's "tnum"
// feature on, so each digit is drawn centred in a cell as wide as the
// font's widest digit, and counts line up from row to row.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QRectF>
#include <QString>

class QPainter;

namespace design_system {

// The width of the widest of "0" … "9" in this font.
double widest_digit_width(const QFontMetricsF& metrics);
// The width `text` takes when its digits sit in equal cells.
double tabular_text_width(const QFontMetricsF& metrics, const QString& text);
// Draws `text` in the painter's font and pen, aligned in `box`
// (horizontally left, right or centred; vertically centred).
void draw_tabular_text(QPainter& painter, const QRectF& box, Qt::Alignment alignment, const QString& text);

}  // namespace design_system
