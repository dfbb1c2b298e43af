/*
 * Checks the mobile sheet at two levels: first the plain drag arithmetic of SheetDragModel, the
 * sheet size functions and DragSpeed, then real sheets opened over a SheetWindow and driven with
 * mouse, touch, wheel and key events. The widget tests share one pattern: open a route with the
 * window's scope, read the resting position, send input, then compare the sheet's y, the open
 * route list and the answer caught by watch. Time moves only when a test advances the clock or the
 * virtual timers, so drag speeds and animation frames are exact. The model tests fix the limits
 * that the widget tests then rely on.
 */
#include <chrono>
#include <memory>
#include <optional>

#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QPointingDevice>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "app_core/state/scope.hpp"
#include "app_core/time/timers.hpp"
#include "design_system/animation.hpp"
#include "design_system/testing/screenshot.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "vault_ui/mobile/mobile_sheet.hpp"
#include "vault_ui/mobile/sheet_drag_model.hpp"

namespace mobile_sheet_test {

namespace ds = design_system;
namespace mobile = vault_ui::mobile;
using mobile::SheetDragModel;
using mobile::SheetRelease;
using namespace std::chrono_literals;

// The limit is exclusive: with no speed at release, 121 closes and 120 returns. route_step gives
// back the part of a step that the sheet did not use, so 0 here means the content gets nothing of
// the pull.
TEST(SheetDragModel, APullPastOneHundredTwentyClosesAndLessSnapsBack) {
  SheetDragModel closing;
  EXPECT_EQ(closing.route_step(121, true), 0);
  EXPECT_EQ(closing.release(0), SheetRelease::Close);
  EXPECT_EQ(closing.offset(), 121);  // it leaves from where it was dragged to

  SheetDragModel edge;
  edge.route_step(120, true);
  EXPECT_EQ(edge.release(0), SheetRelease::SnapBack);

  // Rest outranks speed: 5000 is far above the flick limit, yet an offset of 0 leaves nothing to
  // close or to animate.
  SheetDragModel resting;
  EXPECT_EQ(resting.release(5000), SheetRelease::Rest);  // nothing pulled, nothing to do
}

// The offsets stay well under 120, so only the speed can close the sheet here. This limit is
// exclusive too: 701 closes from an offset of 1, while 700 does not from 10.
TEST(SheetDragModel, AFlickAboveSevenHundredClosesAtAnyOffset) {
  for (const double offset : {1.0, 10.0, 60.0}) {
    SheetDragModel model;
    model.route_step(offset, true);
    EXPECT_EQ(model.release(701), SheetRelease::Close) << offset;
  }
  SheetDragModel slow;
  slow.route_step(10, true);
  EXPECT_EQ(slow.release(700), SheetRelease::SnapBack);
}

TEST(SheetDragModel, TheSnapBackFollowsTheEaseOutCubicCurve) {
  SheetDragModel model;
  model.route_step(100, true);
  ASSERT_EQ(model.release(0), SheetRelease::SnapBack);
  // snap_back_frame takes eased progress, not time, and leaves start * (1 - eased). At t = 0.5 the
  // curve gives 1 - 0.5^3 = 0.875, so 12.5 of the 100 remain. The end point is kept out of the
  // loop because a frame of 1 also ends the run, which is checked exactly below.
  for (const double t : {0.0, 0.25, 0.5, 0.75}) {
    const double eased = ds::ease(ds::Curve::EaseOutCubic, t);
    model.snap_back_frame(eased);
    EXPECT_NEAR(model.offset(), 100 * (1 - (1 - std::pow(1 - t, 3))), 1e-9) << t;
  }
  model.snap_back_frame(1);
  EXPECT_EQ(model.offset(), 0);
  EXPECT_FALSE(model.snapping_back());
}

// The flag tells the model whether the content is at its top. The returned value keeps the sign of
// the step, so the caller can hand it straight on to the scrolling content.
TEST(SheetDragModel, DownThenUpRestsTheSheetAndScrollsTheContentOn) {
  SheetDragModel model;
  EXPECT_EQ(model.route_step(50, true), 0);
  EXPECT_EQ(model.offset(), 50);
  // 80 up: the first 50 lift the sheet to rest, the other 30 go to the content.
  EXPECT_EQ(model.route_step(-80, true), -30);
  EXPECT_EQ(model.offset(), 0);
  // At rest and scrolled down, steps are the content's alone.
  EXPECT_EQ(model.route_step(20, false), 20);
  EXPECT_EQ(model.offset(), 0);
}

// Eased progress 0.5 of a run from 100 leaves the sheet at 50. The new step must end the run and
// take 50 as its base, giving 60; starting from 0 or 100 would make the sheet jump under the
// finger.
TEST(SheetDragModel, ADragDuringTheSnapBackContinuesFromThere) {
  SheetDragModel model;
  model.route_step(100, true);
  model.release(0);
  model.snap_back_frame(0.5);
  EXPECT_EQ(model.offset(), 50);
  model.route_step(10, true);
  EXPECT_FALSE(model.snapping_back());
  EXPECT_EQ(model.offset(), 60);
  model.snap_back_frame(1);  // a stale frame of the stopped run changes nothing
  EXPECT_EQ(model.offset(), 60);
}

// Drags of the sheet itself use half of the height passed to release_route_drag instead of the
// fixed 120: for 300 the limit is 150, and exactly 150 still snaps back although it is well past
// 120.
TEST(SheetDragModel, RouteDragsCloseAfterHalfTheHeight) {
  SheetDragModel model;
  model.drag_by(151);
  EXPECT_EQ(model.release_route_drag(0, 300), SheetRelease::Close);
  SheetDragModel short_pull;
  short_pull.drag_by(150);
  EXPECT_EQ(short_pull.release_route_drag(0, 300), SheetRelease::SnapBack);
}

// The share caps the height but never stretches the sheet: content of 200 stays 200, while 900 is
// cut to 800 * 0.85 = 680. A keyboard is subtracted before the share is taken, (800 - 300) * 0.5 =
// 250, and the width is the window's up to 640.
TEST(SheetGeometry, HeightIsTheContentsUpToTheWindowShare) {
  EXPECT_EQ(mobile::sheet_height(200, 800, 0.85), 200);
  EXPECT_EQ(mobile::sheet_height(900, 800, 0.85), 680);
  EXPECT_EQ(mobile::sheet_height(900, 800, 0.7), 560);
  EXPECT_EQ(mobile::sheet_max_height(800, 300, 0.5), 250);  // a keyboard would take its height off
  EXPECT_EQ(mobile::sheet_width(400), 400);
  EXPECT_EQ(mobile::sheet_width(1200), 640);
}

// Speed is in pixels per second: 20 pixels over 20 ms make 1000. When all samples carry the same
// time the result must be 0, not a division by zero, or a sudden jump would count as a flick.
TEST(DragSpeed, MeasuresTheLastMovesOnTheGivenClock) {
  mobile::DragSpeed speed;
  speed.reset(0ns);
  speed.add(10ms, 10);
  speed.add(20ms, 10);
  EXPECT_NEAR(speed.speed(), 1000, 1e-6);
  mobile::DragSpeed still;
  still.reset(5ms);
  still.add(5ms, 40);
  EXPECT_EQ(still.speed(), 0);  // no time between the samples
}

// A window with the theme, virtual timers for the animations and a scope.
struct WidgetApp {
  // This work sits in a base class because bases are constructed before members: Qt needs a
  // QApplication before the first QWidget, and SheetWindow holds one as a member.
  WidgetApp() { ds::testing::ensure_widget_application(); }
};

struct SheetWindow : WidgetApp {
  SheetWindow() {
    ds::install_theme(window, ds::ZelviTheme::light());
    window.resize(420, 700);
    window.show();
  }
  mobile::SheetOptions options(std::optional<QString> title = std::nullopt) {
    mobile::SheetOptions o;
    o.title = std::move(title);
    o.scope = &scope;
    return o;
  }
  int open_count() { return scope.read(vault_ui::router::open_modal_routes_provider); }
  // 400 ms is longer than the 220 ms snap-back, so running animations reach their last frame;
  // processEvents then delivers what Qt has queued. Tests call this before they read a resting
  // position.
  void settle() {
    timers.advance(400ms);
    QApplication::processEvents();
  }

  // The order of these members matters: timers is built on clock, and animations needs window and
  // timers. Destruction runs the other way, so the animations go first while both still exist.
  base::testing::TestClock clock;
  app_core::time::testing::VirtualTimers timers{clock};
  app_core::state::Scope scope;
  QWidget window;
  ds::AnimationScope animations{window, timers};
};

// Margins, spacing and frame are all zero, so the content is exactly count * row_height tall: 2
// rows make 88 and 40 rows make 1760, more than any window used here. The area is returned without
// a parent, and the sheet that receives it has to take it over.
QScrollArea* rows(int count, int row_height = 44) {
  auto* area = new QScrollArea;
  area->setFrameShape(QFrame::NoFrame);
  area->setWidgetResizable(true);
  auto* column = new QWidget;
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  for (int i = 0; i < count; ++i) {
    auto* label = new QLabel(QStringLiteral("Row %1").arg(i + 1));
    label->setFixedHeight(row_height);
    label->setContentsMargins(16, 0, 16, 0);
    layout->addWidget(label);
  }
  area->setWidget(column);
  return area;
}

using Result = std::optional<std::optional<int>>;

// The two optionals of Result answer different questions: the outer one says whether the future
// has completed, the inner one whether the sheet gave a value. The slot lives on the heap because
// the callback can run after this function has returned; the caller owns it and must keep it until
// then.
Result* watch(mobile::SheetResult<int> future) {
  auto* slot = new Result;
  future.then(nullptr, [slot](auto answer) { *slot = *answer; });
  return slot;
}

TEST(MobileSheet, IsAsTallAsItsContentUpToTheShareOfTheWindow) {
  SheetWindow w;
  auto& short_sheet = mobile::open_sheet(w.window, w.options("Title"), [](mobile::SheetRoute&) { return rows(2); });
  const int head = short_sheet.sheet().head_box().height();
  EXPECT_EQ(short_sheet.sheet().height(), head + 88);
  // QRect::bottom() is y + height - 1, so a sheet that touches the lower edge of the 700 high
  // window ends at 699.
  EXPECT_EQ(short_sheet.sheet().geometry().bottom(), w.window.height() - 1);
  short_sheet.pop();
  auto& tall = mobile::open_sheet(w.window, w.options(), [](mobile::SheetRoute&) { return rows(40); });
  EXPECT_EQ(tall.sheet().height(), static_cast<int>(700 * 0.85));
  tall.pop();
  auto o = w.options();
  o.max_height_factor = 0.7;
  auto& picker = mobile::open_sheet(w.window, o, [](mobile::SheetRoute&) { return rows(40); });
  // The cast cuts the fraction off, and the sheet must do the same: in double arithmetic 700 * 0.7
  // lands just below 490, so the height is 489. Rounding on either side alone would fail by one
  // pixel.
  EXPECT_EQ(picker.sheet().height(), static_cast<int>(700 * 0.7));
  picker.pop();
  // Wide windows centre the sheet at most 640 wide.
  w.window.resize(1000, 700);
  auto& wide = mobile::open_sheet(w.window, w.options(), [](mobile::SheetRoute&) { return rows(2); });
  // Centred means (1000 - 640) / 2 = 180 on the left. The sheet's own y and height are put into
  // the expected rectangle, so only x and width are really tested.
  EXPECT_EQ(wide.sheet().geometry(), QRect(180, wide.sheet().y(), 640, wide.sheet().height()));
  wide.pop();
}

// No timer is advanced in this loop, so the answer, the modal count and the route list must all
// change as soon as the input is handled, not after a closing animation. An outer value with an
// empty inner one is the expected "closed without an answer".
TEST(MobileSheet, ScrimEscapeBackAndADragEachGiveNothingAndTheCountFalls) {
  for (int way = 0; way < 4; ++way) {
    SheetWindow w;
    std::unique_ptr<Result> result(watch(mobile::show_mobile_sheet<int>(
        w.window, [](mobile::SheetRoute&) { return rows(2); }, w.options())));
    EXPECT_EQ(w.open_count(), 1);
    auto routes = mobile::open_sheet_routes(w.window);
    ASSERT_EQ(routes.size(), 1u);
    auto& sheet = routes[0]->sheet();
    // Two short rows leave the sheet at the bottom of the window, so a point 20 pixels from the
    // top hits the scrim.
    if (way == 0) QTest::mouseClick(routes[0], Qt::LeftButton, {}, QPoint(200, 20));
    if (way == 1) QTest::keyClick(routes[0], Qt::Key_Escape);
    if (way == 2) QTest::keyClick(routes[0], Qt::Key_Back);
    if (way == 3) {
      // A drag on the handle of more than half the sheet's height.
      const QPoint handle(sheet.width() / 2, 10);
      QTest::mousePress(&sheet, Qt::LeftButton, {}, handle);
      QTest::mouseMove(&sheet, handle + QPoint(0, sheet.height() / 2 + 10));
      QTest::mouseRelease(&sheet, Qt::LeftButton, {}, handle + QPoint(0, sheet.height() / 2 + 10));
    }
    ASSERT_TRUE(result->has_value()) << way;
    EXPECT_FALSE(result->value().has_value()) << way;
    EXPECT_EQ(w.open_count(), 0) << way;
    EXPECT_TRUE(mobile::open_sheet_routes(w.window).empty()) << way;
  }
}

TEST(MobileSheet, ContentPopsWithItsValue) {
  SheetWindow w;
  std::unique_ptr<Result> result(watch(mobile::show_mobile_sheet<int>(
      w.window, [](mobile::SheetRoute&) { return rows(2); }, w.options())));
  mobile::open_sheet_routes(w.window)[0]->pop(7);
  ASSERT_TRUE(result->has_value());
  EXPECT_EQ(result->value(), 7);
}

// Ten rows make the sheet at least 440 tall, so a drag of 100 stays under half its height and has
// to return.
TEST(MobileSheet, AShortHandleDragSnapsBackIn220Milliseconds) {
  SheetWindow w;
  auto& route = mobile::open_sheet(w.window, w.options(), [](mobile::SheetRoute&) { return rows(10); });
  w.settle();
  auto& sheet = route.sheet();
  const int rest = sheet.y();
  const QPoint handle(sheet.width() / 2, 10);
  QTest::mousePress(&sheet, Qt::LeftButton, {}, handle);
  QTest::mouseMove(&sheet, handle + QPoint(0, 100));
  EXPECT_EQ(sheet.y(), rest + 100);
  w.clock.advance(1s);  // slow: no flick
  QTest::mouseRelease(&sheet, Qt::LeftButton, {}, handle + QPoint(0, 100));
  EXPECT_TRUE(sheet.model().snapping_back());
  w.timers.advance(110ms);
  EXPECT_GT(sheet.y(), rest);
  EXPECT_LT(sheet.y(), rest + 100);
  // The last frame falls on the first 16 ms tick at or after 220 ms.
  w.timers.advance(114ms);
  EXPECT_EQ(sheet.y(), rest);
  EXPECT_FALSE(sheet.model().snapping_back());
  EXPECT_EQ(mobile::open_sheet_routes(w.window).size(), 1u);
}

// The device is created once per process and shared, so press, move and release come from the same
// screen and Qt can join them into one touch sequence.
QPointingDevice* touch_screen() {
  static QPointingDevice* device = QTest::createTouchDevice();
  return device;
}

TEST(MobileSheet, ATouchPullOnAScrolledListScrollsItToTheTopFirst) {
  SheetWindow w;
  auto& route = mobile::open_sheet(w.window, w.options(), [](mobile::SheetRoute&) { return rows(40); });
  w.settle();
  auto& sheet = route.sheet();
  auto* area = sheet.scroll_area();
  ASSERT_NE(area, nullptr);
  area->verticalScrollBar()->setValue(60);
  const int rest = sheet.y();
  QWidget* viewport = area->viewport();
  QPoint at(100, 100);
  QTest::touchEvent(viewport, touch_screen()).press(0, at, viewport);
  // The temporary returned by QTest::touchEvent sends its event when it is destroyed at the end of
  // the statement. Each move therefore arrives after its own 50 ms, which makes 400 pixels per
  // second, below the flick limit.
  for (int step = 0; step < 4; ++step) {
    at += QPoint(0, 20);
    w.clock.advance(50ms);
    QTest::touchEvent(viewport, touch_screen()).move(0, at, viewport);
  }
  // 80 down: 60 bring the list to its top, the other 20 pull the sheet.
  EXPECT_EQ(area->verticalScrollBar()->value(), 0);
  EXPECT_EQ(sheet.y(), rest + 20);
  w.clock.advance(300ms);
  QTest::touchEvent(viewport, touch_screen()).release(0, at, viewport);
  w.settle();
  EXPECT_EQ(sheet.y(), rest);
  EXPECT_EQ(mobile::open_sheet_routes(w.window).size(), 1u);
}

// The pixel delta is what a trackpad reports and the doubled value serves as the angle delta;
// positive y scrolls towards the top. The phase is what separates a plain wheel from a gesture.
// sendEvent delivers at once, which the event on the stack requires.
void send_wheel(QWidget* target, QPoint pixels, Qt::ScrollPhase phase) {
  const QPointF at(50, 50);
  QWheelEvent event(at, target->mapToGlobal(at), pixels, pixels * 2, Qt::NoButton, Qt::NoModifier, phase, false);
  QApplication::sendEvent(target, &event);
}

TEST(MobileSheet, APlainWheelOnlyScrollsAndATrackpadGesturePullsAndCloses) {
  SheetWindow w;
  std::unique_ptr<Result> result(watch(mobile::show_mobile_sheet<int>(
      w.window, [](mobile::SheetRoute&) { return rows(40); }, w.options())));
  w.settle();
  auto* route = mobile::open_sheet_routes(w.window)[0];
  auto& sheet = route->sheet();
  auto* viewport = sheet.scroll_area()->viewport();
  const int rest = sheet.y();
  // A mouse wheel turned towards the top at the top never moves the sheet.
  for (int i = 0; i < 5; ++i) send_wheel(viewport, QPoint(0, 120), Qt::NoScrollPhase);
  EXPECT_EQ(sheet.y(), rest);
  send_wheel(viewport, QPoint(0, -120), Qt::NoScrollPhase);
  EXPECT_GT(sheet.scroll_area()->verticalScrollBar()->value(), 0);
  EXPECT_EQ(sheet.y(), rest);
  // The wheel step above left the list scrolled down. Without this reset the gesture would first
  // use up its movement on the list and the sheet would move less than 130.
  sheet.scroll_area()->verticalScrollBar()->setValue(0);
  // A trackpad gesture pulls the sheet at the top; past 120 it closes.
  send_wheel(viewport, QPoint(), Qt::ScrollBegin);
  // 13 steps of 10 give 130, past the limit of 120, at only 100 pixels per second. Distance alone
  // closes the sheet, not a flick.
  for (int i = 0; i < 13; ++i) {
    w.clock.advance(100ms);
    send_wheel(viewport, QPoint(0, 10), Qt::ScrollUpdate);
  }
  // The position has to be read before ScrollEnd, since that event closes the route.
  EXPECT_EQ(sheet.y(), rest + 130);
  send_wheel(viewport, QPoint(), Qt::ScrollEnd);
  ASSERT_TRUE(result->has_value());
  EXPECT_FALSE(result->value().has_value());
}

TEST(MobileSheet, ScreenshotsOfATitledSheetInBothThemes) {
  for (const auto brightness : {ds::Brightness::light, ds::Brightness::dark}) {
    SheetWindow w;
    // Replaces the light theme that SheetWindow installs, before the sheet is built.
    ds::install_theme(w.window, ds::ZelviTheme::of(brightness));
    auto& route =
        mobile::open_sheet(w.window, w.options("Choose a vault"), [](mobile::SheetRoute&) { return rows(5); });
    w.settle();
    // The handle is 36 x 5 and the corners round at 24.
    EXPECT_EQ(route.sheet().head_box().height(), 12 + 5 + 8 + 8 + static_cast<int>(std::lround(15 * 1.3)) + 12);
    ASSERT_TRUE(ds::testing::grab_to_png(
        w.window, brightness == ds::Brightness::light ? "mobile_sheet_titled_light" : "mobile_sheet_titled_dark"));
  }
}

}  // namespace mobile_sheet_test
