#include "design_system/text/shaped_runs.hpp"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include "design_system/fonts.hpp"
#include "design_system/testing/screenshot.hpp"

namespace design_system {
namespace shaped_runs_test {

struct Case {
  const char* name;
  QString text;
  double pixel_size;
  double x;
  double right;
};

QImage blank(double ratio) {
  QImage image(QSize(420, 40) * ratio, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::white);
  return image;
}

void prepare(QPainter& painter, const Case& c) {
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  QFont font = text_font();
  font.setPixelSize(static_cast<int>(c.pixel_size));
  painter.setFont(font);
  painter.setPen(QColor(0x20, 0x30, 0x40));
}

// What the rows drew before: measured, cut and laid out on every paint.
double draw_directly(QPainter& painter, const Case& c, const QRectF& line) {
  const QFontMetricsF metrics(painter.font());
  const double width = metrics.horizontalAdvance(c.text);
  const bool fits = c.x + width <= c.right + 0.01;
  const QString shown = fits ? c.text : metrics.elidedText(c.text, Qt::ElideRight, c.right - c.x);
  painter.drawText(QRectF(c.x, line.top(), c.right - c.x, line.height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
  return c.x + (fits ? width : metrics.horizontalAdvance(shown));
}

// A run drawn from its kept layout looks as drawText made it, and ends where
// the measure said, whether it fits, is cut, or falls back to other fonts;
// a second paint from the cache is the same again.
TEST(ShapedRuns, ARunDrawsTheSamePixelsAsDrawTextAndEndsWhereItsMeasureSays) {
  testing::ensure_widget_application();
  const Case cases[] = {
      {"fits", QStringLiteral("GitHub"), 13, 10.5, 400},
      {"cut", QStringLiteral("A very long title of an item that cannot fit in its row at all"), 13, 42.25, 260},
      {"Chinese", QStringLiteral("奥柏伦 保险库 登录"), 14, 3, 400},
      {"Chinese cut", QStringLiteral("奥柏伦的一个非常长的保险库名称需要被截断才能放下"), 14, 3, 120},
      {"emoji", QStringLiteral("Bank 🏦 card"), 12, 7.75, 400},
      {"middle dot", QStringLiteral(" \u00B7 "), 11, 120.5, 400},
      {"no room", QStringLiteral("Title"), 13, 50, 52},
  };
  for (const double ratio : {1.0, 2.0}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " at ratio " + std::to_string(ratio));
      const QRectF line(0, 8, 420, 20);
      QImage expected = blank(ratio);
      QImage cached = blank(ratio);
      QImage again = blank(ratio);
      double direct_end = 0;
      {
        QPainter painter(&expected);
        prepare(painter, c);
        direct_end = draw_directly(painter, c, line);
      }
      ShapedRuns runs;
      for (QImage* image : {&cached, &again}) {
        QPainter painter(image);
        prepare(painter, c);
        EXPECT_DOUBLE_EQ(runs.draw(painter, c.x, line, c.right, c.text), direct_end);
      }
      EXPECT_TRUE(cached == expected);
      EXPECT_TRUE(again == expected);
      QFont font = text_font();
      font.setPixelSize(static_cast<int>(c.pixel_size));
      EXPECT_DOUBLE_EQ(runs.width(font, c.text), QFontMetricsF(font).horizontalAdvance(c.text));
    }
  }
}

// Runs past the capacity start the cache again, so scrolling through a
// large list holds no more than a screen's worth of layouts.
TEST(ShapedRuns, TheCacheStaysWithinItsCapacity) {
  testing::ensure_widget_application();
  ShapedRuns runs(8);
  const QFont font = text_font();
  for (int n = 0; n < 50; ++n) {
    runs.width(font, QString::number(n));
    EXPECT_LE(runs.size(), 8u);
  }
  runs.clear();
  EXPECT_EQ(runs.size(), 0u);
}

}  // namespace shaped_runs_test
}  // namespace design_system
