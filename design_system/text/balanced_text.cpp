/*
 * Wraps a paragraph so that its last line is not left very short, and paints it as a block inside
 * the widget. The search knows nothing of fonts: it only calls a measuring function, which the
 * widget supplies by laying its text out with QTextLayout. Size hint, height and painting all go
 * through wrap_width and the same layout helper, so the height a layout reserves matches the lines
 * that are painted. Nothing is cached, so each of these calls repeats the search.
 */
#include "design_system/text/balanced_text.hpp"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QTextLayout>

namespace design_system {

// Looks for the widest width that keeps the line count and gives a long enough last line. Take 500
// px of evenly filling text in 400: two lines, the last 100, under 136. The search runs from 200
// to 400; 300 leaves 200 and is accepted, 350 leaves 150 and is accepted, 375 leaves 125, under
// 127.5, and is refused. It closes in on about 373.
std::optional<double> fit_balanced_width(double max_width, const MeasureAt& measure) {
  if (!std::isfinite(max_width) || max_width <= 0) return std::nullopt;
  const LineMeasure full = measure(max_width);
  if (full.lines < 2 || full.last_line_width >= orphan_fraction * max_width) return std::nullopt;
  double lo = max_width / full.lines;
  double hi = max_width;
  std::optional<double> best;
  for (int step = 0; step < balance_search_steps && hi - lo > 1; ++step) {
    const double mid = (lo + hi) / 2;
    const LineMeasure at = measure(mid);
    // An extra line means too narrow, whatever the last line measures, so this is tested first.
    if (at.lines > full.lines) {
      lo = mid;
    } else if (at.last_line_width >= orphan_fraction * mid) {
      // An accepted width only raises the lower bound: the search goes on for a wider one, to
      // narrow the paragraph no more than needed.
      best = mid;
      lo = mid;
    } else {
      hi = mid;
    }
  }
  if (!best) return std::nullopt;
  // The accepted width itself: one more pixel can reach the width the
  // search found too wide, bringing the short last line back.
  return std::clamp(*best, 0.0, max_width);
}

namespace {

// A line break in the text ends its line: the layout breaks only at the
// Unicode line separator and would run the two lines together.
QString with_line_breaks(const QString& text) {
  QString out = text;
  out.replace(QLatin1Char('\n'), QChar(QChar::LineSeparator));
  return out;
}

// Lays the paragraph out; the callback sees each line.
template <class OnLine>
void lay_out(QTextLayout& layout, double width, OnLine&& on_line) {
  QTextOption option;
  // A word longer than the line is broken inside rather than running past the edge.
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  double y = 0;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    // A line holds no text until it has a width; its height and natural width can be read only
    // after this.
    line.setLineWidth(width);
    line.setPosition(QPointF(0, y));
    y += line.height();
    on_line(line);
  }
  layout.endLayout();
}

}  // namespace

LineMeasure measure_paragraph(const QString& text, const QFont& font, double width) {
  QTextLayout layout(with_line_breaks(text), font);
  LineMeasure result{0, 0};
  lay_out(layout, width, [&result](const QTextLine& line) {
    ++result.lines;
    // Overwritten on every line, so the last line's width is what remains.
    result.last_line_width = line.naturalTextWidth();
  });
  return result;
}

ZelviBalancedText::ZelviBalancedText(QString text, TextStyle style, BalancedAlign align, const Scale& scale,
                                     QWidget* parent)
    : QWidget(parent), text_(std::move(text)), style_(style), align_(align), scale_(scale) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void ZelviBalancedText::set_text(QString text) {
  text_ = std::move(text);
  changed();
}

void ZelviBalancedText::set_style(TextStyle style) {
  style_ = style;
  changed();
}

void ZelviBalancedText::set_scale(const Scale& scale) {
  scale_ = scale;
  changed();
}

void ZelviBalancedText::changed() {
  // Text, style and scale all affect the size, so the parent layout must ask again; the repaint is
  // requested separately because the size may come out the same.
  updateGeometry();
  update();
}

QFont ZelviBalancedText::font_now() const { return style_.font(scale_); }

double ZelviBalancedText::wrap_width(double width) const {
  const QFont font = font_now();
  const auto fit = fit_balanced_width(width, [&](double w) { return measure_paragraph(text_, font, w); });
  return fit.value_or(width);
}

QSize ZelviBalancedText::sizeHint() const {
  const QFont font = font_now();
  QTextLayout layout(with_line_breaks(text_), font);
  double natural = 0;
  // At this width practically only the text's own line breaks end a line, which gives the widest
  // line; it is then capped at 400 scaled units and rounded up so that it still fits.
  lay_out(layout, 1e6, [&natural](const QTextLine& line) { natural = std::max(natural, line.naturalTextWidth()); });
  const int width = static_cast<int>(std::ceil(std::min(natural, scale_.exact(400))));
  return {width, heightForWidth(width)};
}

int ZelviBalancedText::heightForWidth(int width) const {
  const QFont font = font_now();
  QTextLayout layout(with_line_breaks(text_), font);
  double height = 0;
  lay_out(layout, wrap_width(width), [&height](const QTextLine& line) { height += line.height(); });
  return static_cast<int>(std::ceil(height));
}

void ZelviBalancedText::paintEvent(QPaintEvent*) {
  const double full = width();
  const double wrap = wrap_width(full);
  QTextLayout layout(with_line_breaks(text_), font_now());
  lay_out(layout, wrap, [](const QTextLine&) {});
  // A fitted paragraph is placed as a block of its wrapping width.
  const double child = wrap < full ? wrap : full;
  double x = 0;
  if (align_ == BalancedAlign::center) {
    x = (full - child) / 2;
  } else if (layoutDirection() == Qt::RightToLeft) {
    x = full - child;
  }
  QPainter painter(this);
  painter.setPen(to_qcolor(style_.color));
  for (int i = 0; i < layout.lineCount(); ++i) {
    const QTextLine line = layout.lineAt(i);
    double line_x = x;
    // Centring the block and then the line in it centres the line in the widget: 400 full, 300
    // wrapped and a line of 200 give 50 + 50 = 100.
    if (align_ == BalancedAlign::center) line_x += (child - line.naturalTextWidth()) / 2;
    // The line adds its own position from the layout, so y stays 0 here.
    line.draw(&painter, QPointF(line_x, 0));
  }
}

}  // namespace design_system
