#include "design_system/text/shaped_runs.hpp"

#include <limits>

#include <QFontMetricsF>
#include <QHashFunctions>
#include <QPainter>
#include <QTextLayout>

namespace design_system {

std::size_t ShapedRuns::KeyHash::operator()(const Key& key) const noexcept {
  return qHashMulti(0, key.font, key.text, key.room);
}

double ShapedRuns::width(const QFont& font, const QString& text) { return run(font, text, -1).width; }

double ShapedRuns::draw(QPainter& painter, double x, const QRectF& line, double right, const QString& text) {
  if (x >= right || text.isEmpty()) return x;
  const QFont& font = painter.font();
  const Run* shown = &run(font, text, -1);
  // A run that fits is never cut for a rounding in the sums that gave `right`.
  if (x + shown->width > right + 0.01) shown = &run(font, text, right - x);
  const double top = line.top() + (line.height() - shown->height) / 2;
  shown->laid->draw(&painter, QPointF(x, top));
  return x + shown->width;
}

void ShapedRuns::clear() { runs_.clear(); }

const ShapedRuns::Run& ShapedRuns::run(const QFont& font, const QString& text, double room) {
  Key key{font.key(), text, room};
  if (const auto found = runs_.find(key); found != runs_.end()) return found->second;
  if (runs_.size() >= capacity_) runs_.clear();
  return make(std::move(key), font);
}

const ShapedRuns::Run& ShapedRuns::make(Key key, const QFont& font) {
  const QString shown = key.room >= 0 ? QFontMetricsF(font).elidedText(key.text, Qt::ElideRight, key.room) : key.text;
  Run made;
  made.laid = std::make_unique<QTextLayout>(shown, font);
  // Laid out as drawText lays out a line, and measured with its spaces, as
  // QFontMetricsF::horizontalAdvance measures it.
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  option.setFlags(QTextOption::IncludeTrailingSpaces);
  made.laid->setTextOption(option);
  made.laid->setCacheEnabled(true);
  made.laid->beginLayout();
  QTextLine line = made.laid->createLine();
  line.setLineWidth(std::numeric_limits<float>::max());
  line.setPosition(QPointF(0, 0));
  made.laid->endLayout();
  made.width = line.horizontalAdvance();
  // Unrounded, as drawText centres a line (QTextLine::height is rounded up).
  made.height = line.ascent() + line.descent();
  return runs_.emplace(std::move(key), std::move(made)).first->second;
}

}  // namespace design_system
