/*
 * Checks the pan and zoom arithmetic on plain rectangles first, without a widget, and then the
 * same geometry driven through a real view by wheel and double-click events. Zoom is relative to
 * the fitted size, so 1.0 means the whole picture just fits. The steps inside a test build on each
 * other, as each starts from the rectangle the last one left.
 */
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QImage>
#include <QWheelEvent>

#include "design_system/testing/screenshot.hpp"
#include "design_system/widgets/zoomable_image_view.hpp"

namespace zoomable_image_view_test {

using design_system::PanZoom;

// The smaller of the two side ratios sets the scale and the spare room is halved: 48x32 in 480x480
// allows 10 and 15, so it becomes 480x320 with (480 - 320) / 2 = 80 above it.
TEST(PanZoom, FitsInsideAndCentres) {
  struct Case {
    QSizeF picture;
    QSizeF view;
    QRectF placed;
  };
  for (const auto& c : std::vector<Case>{{{48, 32}, {480, 480}, {0, 80, 480, 320}},       // small ones grow
                                         {{4000, 1000}, {400, 400}, {0, 150, 400, 100}},  // wide
                                         {{1000, 4000}, {400, 400}, {150, 0, 100, 400}},  // tall
                                         {{400, 400}, {400, 400}, {0, 0, 400, 400}}}) {
    PanZoom geometry;
    geometry.reset(c.picture, c.view);
    EXPECT_EQ(geometry.picture_rect(), c.placed) << c.picture.width() << "x" << c.picture.height();
    EXPECT_DOUBLE_EQ(geometry.zoom(), 1.0);
  }
}

TEST(PanZoom, ZoomsAboutThePointWithinItsLimitsAndPansWithoutLeavingAGap) {
  PanZoom geometry;
  geometry.reset({400, 400}, {400, 400});
  geometry.zoom_at({100, 100}, 2.0);
  EXPECT_EQ(geometry.picture_rect(), QRectF(-100, -100, 800, 800));  // (100, 100) stays under the pointer
  geometry.pan({500, 0});
  EXPECT_EQ(geometry.picture_rect().left(), 0);  // the left edge cannot come away from the view's
  // The picture is 800 wide in a view of 400, so its left edge stops at -400, where the right edge
  // meets the view's.
  geometry.pan({-5000, -5000});
  EXPECT_EQ(geometry.picture_rect().bottomRight(), QPointF(400, 400));
  // The factor multiplies the current zoom of 2, so this asks for 200 and is held to the maximum.
  geometry.zoom_at({200, 200}, 100.0);
  EXPECT_DOUBLE_EQ(geometry.zoom(), PanZoom::max_zoom);
  geometry.zoom_at({200, 200}, 0.0001);
  EXPECT_DOUBLE_EQ(geometry.zoom(), 1.0);  // never smaller than fitted
  EXPECT_EQ(geometry.picture_rect(), QRectF(0, 0, 400, 400));
}

TEST(PanZoom, KeepsTheZoomAcrossAResize) {
  PanZoom geometry;
  geometry.reset({400, 200}, {400, 400});
  geometry.zoom_at({200, 200}, 3.0);
  geometry.resize_view({800, 800});
  EXPECT_DOUBLE_EQ(geometry.zoom(), 3.0);
  // The picture's middle was at the middle of the old view, (200, 200), and has to be at the
  // middle of the new one.
  EXPECT_EQ(geometry.picture_rect().center(), QPointF(400, 400));
}

TEST(ZoomableImageView, TheWheelZoomsAndADoubleClickFitsAgain) {
  design_system::testing::ensure_widget_application();
  QImage image(200, 100, QImage::Format_RGB32);
  image.fill(Qt::red);
  design_system::ZoomableImageView view(image);
  view.resize(400, 400);
  // Qt holds back the resize event of a hidden widget until it is shown, so the geometry is read
  // only after this.
  view.show();
  EXPECT_EQ(view.geometry().picture_rect(), QRectF(0, 100, 400, 200));
  // An angle delta of 240 is two notches of an ordinary wheel, at 120 each.
  QWheelEvent wheel(QPointF(200, 200), QPointF(200, 200), QPoint(), QPoint(0, 240), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(&view, &wheel);
  EXPECT_GT(view.geometry().zoom(), 1.3);
  QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(&view, &click);
  EXPECT_DOUBLE_EQ(view.geometry().zoom(), 1.0);
}

}  // namespace zoomable_image_view_test
