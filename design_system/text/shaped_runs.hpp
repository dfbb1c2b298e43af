// Runs of one line of text, shaped once and drawn again from their layout.
// Shaping is most of the cost of painting a list row, and a row is painted
// in every frame of its entrance, its hover and its fade: measured, cut and
// drawn with QPainter::drawText it was shaped twice a frame or more. A run
// kept here is shaped once, for its measure and its drawing both.
#pragma once

#include <cstddef>
#include <memory>
#include <unordered_map>

#include <QFont>
#include <QRectF>
#include <QString>
#include <QTextLayout>

class QPainter;

namespace design_system {

class ShapedRuns {
 public:
  // Past `capacity` runs the cache starts again (a screen of rows holds a
  // few hundred), so scrolling through a large list keeps it bounded.
  explicit ShapedRuns(std::size_t capacity = 1024) : capacity_(capacity) {}

  // The advance of `text` in `font`, as QFontMetricsF::horizontalAdvance.
  double width(const QFont& font, const QString& text);
  // Draws `text` in the painter's font and pen from `x`, centred in the
  // height of `line`, cut with an ellipsis at `right`, as drawText with
  // Qt::AlignVCenter | Qt::AlignLeft would; returns where the run ends.
  double draw(QPainter& painter, double x, const QRectF& line, double right, const QString& text);
  // Forgets every run (the texts of a list that is gone).
  void clear();
  std::size_t size() const noexcept { return runs_.size(); }

 private:
  struct Key {
    QString font;
    QString text;
    // The room the run was cut to; negative for a run that fits whole.
    double room;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const noexcept;
  };
  struct Run {
    double width = 0;
    // The line's height, of every font the run falls back to (as drawText centres it).
    double height = 0;
    std::unique_ptr<QTextLayout> laid;
  };

  const Run& run(const QFont& font, const QString& text, double room);
  const Run& make(Key key, const QFont& font);

  std::size_t capacity_;
  std::unordered_map<Key, Run, KeyHash> runs_;
};

}  // namespace design_system
