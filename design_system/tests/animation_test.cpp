/*
 * Checks easing curves, timed animations, a page snapshot transition and a cached blur without
 * waiting for real time. The fixture joins a test clock to virtual timers, and a test moves time
 * on by calling advance, so frames arrive at known moments. The timed tests start an animation,
 * advance through part of its duration, look at the value, then go to the end or beyond. The blur
 * is compared with a slow reference that sums each window directly.
 */
#include "design_system/animation.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include <QCoreApplication>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QWidget>

#include "design_system/testing/screenshot.hpp"

namespace design_system {
namespace animation_test {

using std::chrono::milliseconds;

// The timers are built on the clock, so the clock must stay declared first: members are
// constructed in declaration order and destroyed in reverse.
struct AnimationTest : ::testing::Test {
  AnimationTest() { testing::ensure_widget_application(); }
  base::testing::TestClock clock;
  app_core::time::testing::VirtualTimers timers{clock};
};

TEST(Ease, CurvesRunFromZeroToOne) {
  for (auto curve : {Curve::Linear, Curve::EaseOutCubic, Curve::EaseInCubic}) {
    EXPECT_DOUBLE_EQ(ease(curve, 0.0), 0.0);
    EXPECT_DOUBLE_EQ(ease(curve, 1.0), 1.0);
    // Progress beyond the end is held at 1, so a late frame cannot overshoot.
    EXPECT_DOUBLE_EQ(ease(curve, 2.0), 1.0);
  }
  // 1 - (1 - 0.5)^3 = 0.875, the mirror of the ease-in value 0.5^3 = 0.125.
  EXPECT_DOUBLE_EQ(ease(Curve::EaseOutCubic, 0.5), 0.875);
  EXPECT_DOUBLE_EQ(ease(Curve::EaseInCubic, 0.5), 0.125);
}

TEST(Ease, TheBezierCurvesMatchQtsOwnSplines) {
  struct Case {
    Curve curve;
    QPointF c1, c2;
  };
  for (const Case& c :
       {Case{Curve::EaseOut, {0.0, 0.0}, {0.58, 1.0}}, Case{Curve::EaseInOut, {0.42, 0.0}, {0.58, 1.0}}}) {
    QEasingCurve spline(QEasingCurve::BezierSpline);
    // Qt starts the spline at (0, 0), so only the two control points and the end point are given.
    spline.addCubicBezierSegment(c.c1, c.c2, QPointF(1, 1));
    for (double t = 0.0; t <= 1.0; t += 0.05) EXPECT_NEAR(ease(c.curve, t), spline.valueForProgress(t), 2e-3) << t;
  }
  EXPECT_NEAR(ease(Curve::EaseInOut, 0.5), 0.5, 1e-9);  // symmetric
}

TEST(SkeletonPulse, RunsToTheBorderColourAndBackEvery3200Ms) {
  EXPECT_DOUBLE_EQ(skeleton_pulse(milliseconds(0)), 0.0);
  EXPECT_DOUBLE_EQ(skeleton_pulse(milliseconds(1600)), 1.0);
  EXPECT_NEAR(skeleton_pulse(milliseconds(800)), 0.5, 1e-9);
  EXPECT_NEAR(skeleton_pulse(milliseconds(2400)), 0.5, 1e-9);
  EXPECT_DOUBLE_EQ(skeleton_pulse(milliseconds(3200)), 0.0);
  // Whole periods drop out: 16400 ms is five times 3200 ms plus 400 ms.
  EXPECT_DOUBLE_EQ(skeleton_pulse(milliseconds(3200 * 5 + 400)), skeleton_pulse(milliseconds(400)));
  // A straight ramp would give 400 / 1600 = 0.25 here.
  EXPECT_LT(skeleton_pulse(milliseconds(400)), 0.25);  // eased in: slow at first
}

TEST_F(AnimationTest, AnAnimatedValueJumpsWithoutAScopeAndMovesOnTheScopesTimersWithOne) {
  QWidget window;
  auto* owner = new QWidget(&window);
  // Built before there is a scope and not rebuilt afterwards, so a scope set on the owner's window
  // later must still be picked up.
  AnimatedValue scale(*owner, milliseconds(80), Curve::Linear, 1.0);
  scale.animate_to(0.92);
  EXPECT_DOUBLE_EQ(scale.value(), 0.92);  // no scope: at once
  EXPECT_EQ(timers.pending(), 0u);

  AnimationScope scope(window, timers);
  scale.animate_to(1.0);
  EXPECT_DOUBLE_EQ(scale.value(), 0.92);
  EXPECT_TRUE(scale.is_running());
  timers.advance(milliseconds(48));
  // Three fifths of the way: 0.92 + 0.08 * 0.6 = 0.968.
  EXPECT_NEAR(scale.value(), 0.92 + 0.08 * 48.0 / 80.0, 1e-9);
  // A new target mid-way starts from where the value is.
  const double midway = scale.value();
  scale.animate_to(0.5);
  EXPECT_DOUBLE_EQ(scale.value(), midway);
  timers.advance(milliseconds(200));
  EXPECT_DOUBLE_EQ(scale.value(), 0.5);
  EXPECT_FALSE(scale.is_running());
  EXPECT_EQ(timers.pending(), 0u);
}

TEST_F(AnimationTest, FramesFollowVirtualTimeAndEndExactlyAtOneThenDoneRunsOnce) {
  std::vector<double> frames;
  int done = 0;
  Animation animation(
      timers, milliseconds(160), Curve::Linear, [&](double v) { frames.push_back(v); }, [&] { ++done; });
  animation.start();
  // start() delivers the first frame itself, before time moves. The assert also guards the index
  // below.
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_DOUBLE_EQ(frames[0], 0.0);
  timers.advance(milliseconds(80));
  // 0.11 of 160 ms allows the last frame to lag by up to 17.6 ms.
  EXPECT_NEAR(frames.back(), 0.5, 0.11);  // the last whole frame before 80 ms
  EXPECT_TRUE(animation.is_running());
  timers.advance(milliseconds(1000));
  EXPECT_DOUBLE_EQ(frames.back(), 1.0);
  EXPECT_EQ(done, 1);
  EXPECT_FALSE(animation.is_running());
  EXPECT_EQ(timers.pending(), 0u);
}

TEST_F(AnimationTest, AStoppedAnimationHoldsItsValueAndNeverFinishes) {
  QWidget widget;
  int done = 0;
  Animation fading = fade(widget, timers, milliseconds(220), 0.0, 1.0, Curve::EaseOutCubic, [&] { ++done; });
  fading.start();
  timers.advance(milliseconds(110));
  fading.stop();
  auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget.graphicsEffect());
  ASSERT_NE(effect, nullptr);
  const double held = effect->opacity();
  // At 110 of 220 ms this curve gives 0.875, which leaves room for a frame that came a little
  // earlier.
  EXPECT_GT(held, 0.5);  // ease-out: past half way at half time
  EXPECT_LT(held, 1.0);
  timers.advance(milliseconds(1000));
  EXPECT_DOUBLE_EQ(effect->opacity(), held);
  EXPECT_EQ(done, 0);
}

TEST_F(AnimationTest, ASlideMovesTheWidgetToItsPlace) {
  QWidget parent;
  auto* child = new QWidget(&parent);
  Animation sliding = slide(*child, timers, milliseconds(100), QPoint(0, 40), QPoint(0, 0), Curve::Linear);
  sliding.start();
  EXPECT_EQ(child->pos(), QPoint(0, 40));
  timers.advance(milliseconds(48));
  // 40 * 0.52 = 20.8, rounded to 21.
  EXPECT_EQ(child->pos(), QPoint(0, 21));  // 48 ms of 100: 52 % of the way left
  timers.advance(milliseconds(100));
  EXPECT_EQ(child->pos(), QPoint(0, 0));
}

TEST_F(AnimationTest, ASnapshotCoversThePageThenFadesAwayOverTheNewContent) {
  QWidget page;
  page.resize(120, 60);
  auto* text = new QLabel("before", &page);
  SnapshotTransition transition(page, timers, milliseconds(160));
  transition.begin();
  ASSERT_TRUE(transition.is_covering());
  // The content changes between begin() and play(), while the cover hides it.
  text->setText("after");
  transition.play();
  timers.advance(milliseconds(80));
  EXPECT_TRUE(transition.is_covering());
  timers.advance(milliseconds(80));
  // No event loop runs here, so deferred deletions are delivered by hand. Otherwise a cover
  // released with deleteLater would still be counted among the page's children.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(transition.is_covering());
  EXPECT_EQ(page.findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);  // the page's own
}

TEST(CachedBlur, BlursOnceUntilTheSourceOrRadiusChanges) {
  QImage dot(21, 21, QImage::Format_ARGB32_Premultiplied);
  dot.fill(Qt::transparent);
  dot.setPixel(10, 10, qRgba(255, 255, 255, 255));
  CachedBlur cache;
  const QImage& first = cache.blurred(dot, 6);
  // Radius 6 gives windows reaching 2 pixels each way, and three passes per direction spread the
  // dot by 6. So (12, 10) is lit while (0, 0), ten pixels off, stays clear.
  EXPECT_GT(qAlpha(first.pixel(12, 10)), 0);  // the glow spread out
  EXPECT_LT(qAlpha(first.pixel(10, 10)), 255);
  EXPECT_EQ(qAlpha(first.pixel(0, 0)), 0);
  cache.blurred(dot, 6);
  EXPECT_EQ(cache.computations(), 1);
  cache.blurred(dot, 3);
  EXPECT_EQ(cache.computations(), 2);
  // Writing to the copy detaches it from dot, so the cache sees a different image at an unchanged
  // radius.
  QImage changed = dot;
  changed.setPixel(0, 0, qRgba(255, 255, 255, 255));
  cache.blurred(changed, 3);
  EXPECT_EQ(cache.computations(), 3);
}

// Each of the six passes averages a window of 2r + 1 pixels of a line, the
// edge pixel standing for those beyond it, as this sum of every window does.
QImage blurred_by_windows(QImage image, int radius) {
  // Integer division, but at least 1: radii 1 and 3 give 1, 20 gives 6, 90 gives 30.
  const int r = std::max(1, radius / 3);
  auto pass = [r](const QImage& source) {
    QImage out(source.size(), source.format());
    for (int y = 0; y < source.height(); ++y)
      for (int x = 0; x < source.width(); ++x) {
        int a = 0, red = 0, green = 0, blue = 0;
        for (int k = x - r; k <= x + r; ++k) {
          const QRgb p = source.pixel(std::clamp(k, 0, source.width() - 1), y);
          a += qAlpha(p), red += qRed(p), green += qGreen(p), blue += qBlue(p);
        }
        // The division truncates, and the test below asks for exact equality, so CachedBlur must
        // round down in each pass too.
        out.setPixel(x, y, qRgba(red / (2 * r + 1), green / (2 * r + 1), blue / (2 * r + 1), a / (2 * r + 1)));
      }
    return out;
  };
  // Swaps x and y, so the row pass also blurs columns. A second swap restores the orientation.
  const QTransform swap(0, 1, 1, 0, 0, 0);
  for (int i = 0; i < 3; ++i) image = pass(image);
  image = image.transformed(swap);
  for (int i = 0; i < 3; ++i) image = pass(image);
  return image.transformed(swap);
}

TEST(CachedBlur, EveryPixelIsTheAverageOfItsWindows) {
  QImage image(23, 9, QImage::Format_ARGB32_Premultiplied);
  std::uint32_t seed = 7;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      seed = seed * 1664525u + 1013904223u;
      const int alpha = static_cast<int>(seed >> 24);
      // This format stores colours already multiplied by alpha, so no channel may exceed alpha.
      // Scaling by alpha / 255 and using alpha / 2 keep to that.
      image.setPixel(x, y,
                     qRgba(alpha * ((seed >> 8) & 0xff) / 255, alpha * ((seed >> 16) & 0xff) / 255, alpha / 2, alpha));
    }
  for (const int radius : {1, 3, 6, 20, 90}) {  // 90: wider than the image both ways
    // A new cache for each radius, so no result can come from an earlier one.
    CachedBlur cache;
    EXPECT_EQ(cache.blurred(image, radius), blurred_by_windows(image, radius)) << radius;
  }
}

}  // namespace animation_test
}  // namespace design_system
