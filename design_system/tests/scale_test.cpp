/*
 * Checks how Scale turns logical sizes, margins and fonts into whole pixels, and how Zoom passes a
 * new scale on to widgets. Scale is a plain value that holds its factor within a range. Zoom wraps
 * a current scale and signals changes, on which a following widget sets its sizes again.
 */
#include "design_system/scale.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include <QLabel>

#include "design_system/testing/screenshot.hpp"

namespace design_system {
namespace scale_test {

TEST(Scale, SizesRoundToWholePixelsAtTheZoom) {
  struct Case {
    double factor;
    double logical;
    int expected;
  };
  // For example, 13 x 1.5 = 19.5 becomes 20, and 1 x 0.5 becomes 1 rather than vanishing, while a
  // true 0 stays 0.
  const std::vector<Case> cases = {
      {1.0, 13, 13}, {1.5, 13, 20},   {1.5, 188, 282}, {1.25, 1, 1}, {0.5, 1, 1},  // a hairline stays visible
      {0.5, 0, 0},   {2.0, 13.5, 27}, {1.5, -4, -6},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Scale(c.factor).px(c.logical), c.expected) << c.factor << " x " << c.logical;
  }
  EXPECT_EQ(Scale(1.5).size(96, 32), QSize(144, 48));
  EXPECT_EQ(Scale(1.5).margins(16, 8, 16, 8), QMargins(24, 12, 24, 12));
}

TEST(Scale, FactorsOutsideTheRangeAreHeldToIt) {
  EXPECT_EQ(Scale(0.1).factor(), Scale::minimum);
  EXPECT_EQ(Scale(9.0).factor(), Scale::maximum);
  // NaN compares false with both limits, so clamping alone would let it through; it becomes 1.0.
  EXPECT_EQ(Scale(std::numeric_limits<double>::quiet_NaN()).factor(), 1.0);
}

TEST(Scale, FontsTakeTheirPixelSizeAndSpacingFromTheZoom) {
  const QFont font = Scale(1.5).font(QFont(), 22, -0.55);
  EXPECT_EQ(font.pixelSize(), 33);
  EXPECT_EQ(font.letterSpacingType(), QFont::AbsoluteSpacing);
  EXPECT_NEAR(font.letterSpacing(), -0.825, 1.0 / 64);  // Qt keeps it in 64ths of a pixel
}

// A widget that follows its window's zoom, as the controls do.
class FollowingLabel : public QLabel {
  Q_OBJECT

 public:
  explicit FollowingLabel(Zoom& zoom) : zoom_(zoom) {
    connect(&zoom, &Zoom::changed, this, &FollowingLabel::rescale);
    rescale();
  }

 private slots:
  void rescale() {
    setFont(zoom_.scale().font(font(), 13));
    setFixedHeight(zoom_.scale().px(20));
  }

 private:
  // Held by reference, so the Zoom has to outlive the label.
  Zoom& zoom_;
};

TEST(Zoom, AWidgetFollowingTheZoomRescalesOnEachChange) {
  testing::ensure_widget_application();
  Zoom zoom;
  FollowingLabel label(zoom);
  EXPECT_EQ(label.font().pixelSize(), 13);
  zoom.set_factor(1.5);
  EXPECT_EQ(label.font().pixelSize(), 20);
  EXPECT_EQ(label.height(), 30);
}

TEST(Zoom, TellsItsWidgetsOfEachChangeOnce) {
  Zoom zoom;
  std::vector<double> heard;
  QObject::connect(&zoom, &Zoom::changed, [&](double factor) { heard.push_back(factor); });
  zoom.set_factor(1.5);
  zoom.set_factor(1.5);
  zoom.set_factor(10);
  // The repeated 1.5 is not signalled, and 10 is reported as the maximum it was held to. That
  // maximum is 3, as 10 pixels become 30 below.
  EXPECT_EQ(heard, (std::vector<double>{1.5, Scale::maximum}));
  EXPECT_EQ(zoom.scale().px(10), 30);
}

}  // namespace scale_test
}  // namespace design_system

// Moc output of FollowingLabel (AUTOMOC, also inside a unity batch).
#include "scale_test.moc"
