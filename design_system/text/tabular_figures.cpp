/*
 * Measures and draws text one character at a time, giving digits one shared slot width while other
 * characters keep their own advance. The measuring and drawing functions must pick slots by the
 * same rule, because right and centred starts are computed from the measured width.
 */
#include "design_system/text/tabular_figures.hpp"

#include <algorithm>

#include <QPainter>

namespace design_system {

double widest_digit_width(const QFontMetricsF& metrics) {
  double widest = 0;
  for (char digit = '0'; digit <= '9'; ++digit)
    widest = std::max(widest, metrics.horizontalAdvance(QChar::fromLatin1(digit)));
  return widest;
}

double tabular_text_width(const QFontMetricsF& metrics, const QString& text) {
  const double cell = widest_digit_width(metrics);
  double width = 0;
  for (const QChar ch : text) width += ch.isDigit() ? cell : metrics.horizontalAdvance(ch);
  return width;
}

void draw_tabular_text(QPainter& painter, const QRectF& box, Qt::Alignment alignment, const QString& text) {
  const QFontMetricsF metrics(painter.font());
  const double cell = widest_digit_width(metrics);
  const double width = tabular_text_width(metrics, text);
  double x = box.left();
  if (alignment.testFlag(Qt::AlignRight)) x = box.right() - width;
  if (alignment.testFlag(Qt::AlignHCenter)) x = box.left() + (box.width() - width) / 2;
  // drawText places text by its baseline: in a box 20 high with top 0, ascent 12 and descent 4 it
  // falls at 14, leaving 2 free above and below.
  const double baseline = box.top() + (box.height() + metrics.ascent() - metrics.descent()) / 2;
  for (const QChar ch : text) {
    const double advance = metrics.horizontalAdvance(ch);
    const double slot = ch.isDigit() ? cell : advance;
    painter.drawText(QPointF(x + (slot - advance) / 2, baseline), QString(ch));
    x += slot;
  }
}

}  // namespace design_system
