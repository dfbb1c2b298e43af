// Balanced paragraphs: when a paragraph laid out at the full width ends in
// a short last line, the wrapping width is narrowed (by a bounded binary
// search over a measuring function) until the last line holds at least
// 34 % of the width, without adding a line.
#pragma once

#include <functional>
#include <optional>

#include <QFont>
#include <QString>
#include <QWidget>

#include "design_system/scale.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"

namespace design_system {

struct LineMeasure {
  int lines;
  double last_line_width;  // 0 when there are no lines
};
using MeasureAt = std::function<LineMeasure(double width)>;

inline constexpr double orphan_fraction = 0.34;
inline constexpr int balance_search_steps = 14;

// The narrowed wrapping width, or nothing when the paragraph needs no
// change (or no narrower width helps). At most 15 measurements.
// The answer is a width the search measured and accepted.
std::optional<double> fit_balanced_width(double max_width, const MeasureAt& measure);

// Lays `text` out in `font` (plain text) with QTextLayout.
LineMeasure measure_paragraph(const QString& text, const QFont& font, double width);

enum class BalancedAlign { start, center };

// A paragraph that wraps at the balanced width and sits, narrowed, within
// the full width: centred, or at the start edge (the right one in a
// right-to-left layout). The text is plain, never rich text.
class ZelviBalancedText : public QWidget {
 public:
  ZelviBalancedText(QString text, TextStyle style, BalancedAlign align = BalancedAlign::start,
                    const Scale& scale = Scale(), QWidget* parent = nullptr);

  void set_text(QString text);
  void set_style(TextStyle style);
  void set_scale(const Scale& scale);
  const QString& text() const noexcept { return text_; }

  // The width the paragraph wraps at inside `width` (the fit, else `width`).
  double wrap_width(double width) const;
  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void changed();
  QFont font_now() const;

  QString text_;
  TextStyle style_;
  BalancedAlign align_;
  Scale scale_;
};

}  // namespace design_system
