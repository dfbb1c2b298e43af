#include <vector>

#include <gtest/gtest.h>
#include <QApplication>
#include <QTest>
#include <QWheelEvent>

#include "design_system/testing/screenshot.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "design_system/widgets/tour_overlay.hpp"
#include "design_system/widgets/zelvi_wheel.hpp"

namespace design_system {
namespace wheel_and_tour_test {

TEST(ZelviWheel, TurnsByWheelKeysAndDragsAndRefusesDisabledRows) {
  testing::ensure_widget_application();
  ZelviWheel wheel;
  wheel.set_rows({"a", "b", "c", "d", "e"});
  std::vector<int> changes;
  wheel.on_changed([&](int index) { changes.push_back(index); });
  wheel.resize(100, wheel.height());
  wheel.show();
  EXPECT_EQ(wheel.height(), 216);
  QTest::keyClick(&wheel, Qt::Key_Down);
  QTest::keyClick(&wheel, Qt::Key_Down);
  EXPECT_EQ(wheel.current(), 2);
  QTest::keyClick(&wheel, Qt::Key_Up);
  EXPECT_EQ(wheel.current(), 1);
  // One notch away from the user brings the earlier row; towards brings the later one.
  const QPointF at(50, 100);
  QWheelEvent towards(at, wheel.mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
  QApplication::sendEvent(&wheel, &towards);
  EXPECT_EQ(wheel.current(), 2);
  // Dragging up by two rows moves two rows on.
  QTest::mousePress(&wheel, Qt::LeftButton, {}, QPoint(50, 150));
  QTest::mouseMove(&wheel, QPoint(50, 150 - 73));
  QTest::mouseRelease(&wheel, Qt::LeftButton, {}, QPoint(50, 150 - 73));
  EXPECT_EQ(wheel.current(), 4);
  QTest::keyClick(&wheel, Qt::Key_Down);  // held at the last row
  EXPECT_EQ(wheel.current(), 4);
  wheel.set_first_enabled(3);
  wheel.set_current(0);
  EXPECT_EQ(wheel.current(), 3);
  EXPECT_EQ(changes, (std::vector<int>{1, 2, 1, 2, 4, 3}));
}

TEST(TourCard, WidthAndPlacement) {
  EXPECT_EQ(tour_card_width(200), 240);
  EXPECT_EQ(tour_card_width(320), 280);
  EXPECT_EQ(tour_card_width(900), 340);
  const Scale one;
  const QSize window(390, 700);
  const QSize card(340, 150);
  // Below the target when it fits, centred on it and 20 from the edges.
  EXPECT_EQ(tour_card_geometry(QRect(10, 80, 370, 40), window, card, one), QRect(25, 132, 340, 150));
  // Above it when the room below is short.
  EXPECT_EQ(tour_card_geometry(QRect(0, 600, 390, 90), window, card, one), QRect(25, 438, 340, 150));
  // Pushed in from the left edge.
  EXPECT_EQ(tour_card_geometry(QRect(0, 100, 40, 40), window, card, one).left(), 20);
}

TEST(TourOverlay, OnlyTheCutOutAndTheButtonsMoveOn) {
  testing::ensure_widget_application();
  QWidget window;
  install_theme(window, ZelviTheme::light());
  window.resize(390, 700);
  window.show();
  TourOverlay overlay(window);
  int nexts = 0;
  int skips = 0;
  overlay.on_next([&] { ++nexts; });
  overlay.on_skip([&] { ++skips; });
  overlay.show_step(QRect(20, 100, 100, 40), 8, 6, {"Title", "Body", "1/2", QString("Skip"), "Next"});
  EXPECT_EQ(overlay.cutout(), QRect(14, 94, 112, 52));
  QTest::mouseClick(&overlay, Qt::LeftButton, {}, QPoint(300, 600));  // the dim does nothing
  EXPECT_EQ(nexts, 0);
  QTest::mouseClick(&overlay, Qt::LeftButton, {}, QPoint(50, 110));
  EXPECT_EQ(nexts, 1);
  ASSERT_TRUE(overlay.skip_button_box().has_value());
  QTest::mouseClick(overlay.card().findChild<QWidget*>("tour_skip"), Qt::LeftButton);
  EXPECT_EQ(skips, 1);
  overlay.show_step(QRect(20, 100, 100, 40), 8, 6, {"Title", "Body", "2/2", std::nullopt, "Got it"});
  EXPECT_FALSE(overlay.skip_button_box().has_value());
}

}  // namespace wheel_and_tour_test
}  // namespace design_system
