/*
 * Checks widget animations step by step on virtual time, so no test waits for a real clock. Stage
 * ties a test clock, its timers and an AnimationScope to a themed window; advancing the timers
 * moves the widgets below that window, and the tests read the shown opacity, scale or position in
 * between. Without a scope the same widgets jump to their end state. Closing panels answer first
 * and fade afterwards, so their deletion is seen only after advancing time and then flushing
 * events.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include "app_core/time/timers.hpp"
#include "design_system/animation.hpp"
#include "design_system/testing/screenshot.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "design_system/tokens/color_math.hpp"
#include "design_system/widgets/cards.hpp"
#include "design_system/widgets/confirm_dialog.hpp"
#include "design_system/widgets/selection_controls.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "design_system/widgets/zelvi_menu.hpp"
#include "design_system/widgets/zelvi_skeleton.hpp"
#include "design_system/widgets/zelvi_toast.hpp"

namespace design_system {
namespace widget_motion_test {

using namespace std::chrono_literals;

// As a base it runs before Stage's members are built, so the application exists before the window
// does.
struct MotionApp {
  MotionApp() { testing::ensure_widget_application(); }
};

// A themed window whose widgets animate on virtual time.
struct Stage : MotionApp {
  // The member order is needed: timers refers to clock, and scope is built from window and timers.
  // Destruction runs backwards, so the window goes before the timers its animations run on.
  base::testing::TestClock clock;
  app_core::time::testing::VirtualTimers timers{clock};
  QWidget window;
  AnimationScope* scope = new AnimationScope(window, timers);
  Stage() {
    install_theme(window, ZelviTheme::light());
    window.resize(600, 460);
    window.show();
  }
  // Outside a running event loop processEvents leaves deleteLater requests pending, so they are
  // sent explicitly. Without this a closed widget would still be found below the window.
  void flush() {
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
};

// The parent owns the button. It is 120 by 40, so the tests' press at (60, 20) hits its centre.
ZelviButton* motion_button(QWidget& parent) {
  ZelviButtonOptions options;
  options.label = "Save";
  options.on_pressed = [] {};
  auto* button = new ZelviButton(std::move(options), Scale(), &parent);
  button->setGeometry(20, 20, 120, 40);
  button->show();
  return button;
}

TEST(WidgetMotion, AButtonEasesIntoItsPressAndOutAgainAndFadesWhenDisabled) {
  Stage stage;
  ZelviButton* button = motion_button(stage.window);
  EXPECT_DOUBLE_EQ(button->shown_opacity(), 1.0);
  QTest::mousePress(button, Qt::LeftButton, {}, QPoint(60, 20));
  EXPECT_DOUBLE_EQ(button->shown_scale(), 1.0);  // starts where it was
  stage.timers.advance(40ms);
  // Only the range is checked midway, so the easing curve can change without breaking this; the
  // end value is exact.
  EXPECT_GT(button->shown_scale(), 0.97);
  EXPECT_LT(button->shown_scale(), 1.0);
  stage.timers.advance(80ms);
  EXPECT_DOUBLE_EQ(button->shown_scale(), 0.97);
  QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(60, 20));
  stage.timers.advance(100ms);
  EXPECT_DOUBLE_EQ(button->shown_scale(), 1.0);

  // Starts from the button's current options, so disabling is the only change and the fade has no
  // other cause.
  ZelviButtonOptions disabled = button->options();
  disabled.disabled = true;
  button->set_options(disabled);
  stage.timers.advance(64ms);
  // The way from 1.0 to 0.45 takes 120 ms; after 64 ms the opacity is about 0.707.
  EXPECT_NEAR(button->shown_opacity(), 1.0 - 0.55 * 64.0 / 120.0, 1e-9);  // linear
  stage.timers.advance(100ms);
  EXPECT_DOUBLE_EQ(button->shown_opacity(), 0.45);
  // Finished animations must leave no timer behind, or an idle window would keep waking up.
  EXPECT_EQ(stage.timers.pending(), 0u);
}

TEST(WidgetMotion, WithoutAScopeEveryControlJumpsToItsState) {
  MotionApp app;
  QWidget window;
  install_theme(window, ZelviTheme::light());
  window.resize(300, 200);
  window.show();
  ZelviButton* button = motion_button(window);
  QTest::mousePress(button, Qt::LeftButton, {}, QPoint(60, 20));
  // Read straight after the press, with no time advanced: the end value has to be there already.
  EXPECT_DOUBLE_EQ(button->shown_scale(), 0.97);
  QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(60, 20));
  ZelviToggle toggle(
      false, [](bool) {}, false, Scale(), &window);
  toggle.set_value(true);
  EXPECT_DOUBLE_EQ(toggle.shown_thumb_left(), 20);
}

TEST(WidgetMotion, ATogglesThumbSlidesAndShrinksWhilePressed) {
  Stage stage;
  // Both sizes start at 2 but end at 16 or 20, so the half-way mark is 9 for the compact toggle
  // and 11 for the other.
  for (bool compact : {false, true}) {
    ZelviToggle toggle(
        false, [](bool) {}, compact, Scale(), &stage.window);
    toggle.show();
    const double on = compact ? 16 : 20;
    EXPECT_DOUBLE_EQ(toggle.shown_thumb_left(), 2);
    toggle.set_value(true);
    stage.timers.advance(96ms);
    EXPECT_GT(toggle.shown_thumb_left(), 2 + (on - 2) / 2);  // ease-out: past half way at half time
    EXPECT_LT(toggle.shown_thumb_left(), on);
    stage.timers.advance(200ms);
    EXPECT_DOUBLE_EQ(toggle.shown_thumb_left(), on);
    QTest::mousePress(&toggle, Qt::LeftButton);
    stage.timers.advance(100ms);
    EXPECT_DOUBLE_EQ(toggle.shown_thumb_scale(), 0.92);
    QTest::mouseRelease(&toggle, Qt::LeftButton);
    stage.timers.advance(100ms);
    EXPECT_DOUBLE_EQ(toggle.shown_thumb_scale(), 1.0);
  }
}

TEST(WidgetMotion, AToastRisesInAndFadesOutWhenItsTimeIsUpWhileAReplacedOneGoesAtOnce) {
  Stage stage;
  ToastManager toasts(stage.window, stage.timers);
  toasts.show("Copied");
  ToastBody* body = toasts.current();
  ASSERT_NE(body, nullptr);
  // At rest the toast sits 16 above the window's bottom edge; it enters from 12 lower and rises.
  const int resting = stage.window.height() - 16 - body->height();
  EXPECT_DOUBLE_EQ(shown_opacity(*body), 0.0);
  EXPECT_EQ(body->y(), resting + 12);
  stage.timers.advance(260ms);
  EXPECT_DOUBLE_EQ(shown_opacity(*body), 1.0);
  EXPECT_EQ(body->y(), resting);
  stage.timers.advance(2000ms);  // its 2 s are up: it fades out
  // The manager lets go of the toast when the fade starts, while the widget itself lives on in the
  // window until the fade is done. That is why the body is looked up as a child below.
  EXPECT_EQ(toasts.current(), nullptr);
  ASSERT_EQ(stage.window.findChildren<ToastBody*>().size(), 1);
  stage.timers.advance(260ms);
  stage.flush();
  EXPECT_TRUE(stage.window.findChildren<ToastBody*>().empty());

  toasts.show("First");
  toasts.show("Second");  // the first goes without a fade
  // No time is advanced, only deletions are carried out, so a first toast that faded would still
  // be counted here.
  stage.flush();
  ASSERT_EQ(stage.window.findChildren<ToastBody*>().size(), 1);
  EXPECT_EQ(stage.window.findChildren<ToastBody*>().front()->message(), "Second");
}

TEST(WidgetMotion, AMenuFadesInOver100MsAndAnswersAtOnceThenFadesOut) {
  Stage stage;
  auto* anchor = new QPushButton("More", &stage.window);
  anchor->setGeometry(400, 40, 80, 24);
  anchor->show();
  // The outer optional tells whether an answer came at all, the inner one whether it picked an
  // entry. A dismissed menu therefore ends as a filled outer optional holding nullopt.
  std::optional<std::optional<QString>> result;
  show_zelvi_menu(*anchor, {{"a", "Alpha", std::nullopt, false}}).then(nullptr, [&](auto answer) { result = *answer; });
  auto* panel = stage.window.findChild<QWidget*>("zelvi_menu");
  ASSERT_NE(panel, nullptr);
  EXPECT_DOUBLE_EQ(shown_opacity(*panel), 0.0);
  stage.timers.advance(48ms);
  // Past half opacity at 48 of 100 ms, so the fade eases out and isn't linear.
  EXPECT_GT(shown_opacity(*panel), 0.5);
  stage.timers.advance(70ms);
  EXPECT_DOUBLE_EQ(shown_opacity(*panel), 1.0);
  QTest::keyClick(stage.window.findChild<QWidget*>("zelvi_menu_overlay"), Qt::Key_Escape);
  // Checked before any event is processed or time advanced: the caller gets its answer within the
  // key press and doesn't wait for the fade.
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, std::nullopt);
  // Flushing first shows that the panel stays because of its fade and not merely because its
  // deletion is still queued.
  stage.flush();
  EXPECT_NE(stage.window.findChild<QWidget*>("zelvi_menu"), nullptr);  // still fading
  stage.timers.advance(90ms);
  stage.flush();
  EXPECT_EQ(stage.window.findChild<QWidget*>("zelvi_menu"), nullptr);
}

TEST(WidgetMotion, TheDialogFadesInAndAnAnswerClosesItAfterItsFadeWithoutASecondAnswer) {
  Stage stage;
  ConfirmOptions options;
  options.title = "Empty trash?";
  options.message = "Items in the trash are erased.";
  options.confirm_label = "Empty";
  // A list and not a single value, so that a second answer would be seen and not overwrite the
  // first.
  std::vector<ConfirmAnswer> answers;
  ConfirmDialog::show(stage.window, options).then(nullptr, [&](auto answer) { answers.push_back(*answer); });
  QWidget* dialog = stage.window.findChild<QWidget*>("confirm_dialog");
  ASSERT_NE(dialog, nullptr);
  EXPECT_DOUBLE_EQ(shown_opacity(*dialog), 0.0);
  stage.timers.advance(160ms);
  EXPECT_DOUBLE_EQ(shown_opacity(*dialog), 1.0);
  QTest::mouseClick(stage.window.findChild<QWidget*>("confirm_button"), Qt::LeftButton);
  // The dialog still exists and receives the key during its fade, so it has to remember that it
  // has answered.
  QTest::keyClick(dialog, Qt::Key_Escape);  // while fading out: no second answer
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0], ConfirmAnswer(true));
  stage.timers.advance(160ms);
  stage.flush();
  EXPECT_EQ(stage.window.findChild<QWidget*>("confirm_dialog"), nullptr);
}

TEST(WidgetMotion, ASkeletonPulsesBetweenFillAndBorderWhileShownAndStopsWhenHidden) {
  Stage stage;
  const ZelviColorScheme& c = zelvi_light_colors();
  auto* skeleton = new ZelviSkeleton(120, 12, 6, Scale(), &stage.window);
  skeleton->show();
  EXPECT_EQ(skeleton->pulse().color(c), c.fill);
  // One direction takes 1600 ms and the pulse then runs back: at 2400 ms it is half way between
  // both colours, at 3200 ms it is at the fill again.
  stage.timers.advance(1600ms);
  EXPECT_EQ(skeleton->pulse().color(c), c.border);
  stage.timers.advance(800ms);
  EXPECT_EQ(skeleton->pulse().color(c), lerp_color(c.fill, c.border, 0.5));
  stage.timers.advance(800ms);
  EXPECT_EQ(skeleton->pulse().color(c), c.fill);
  EXPECT_TRUE(skeleton->pulse().is_running());
  skeleton->hide();
  EXPECT_FALSE(skeleton->pulse().is_running());
  // Hiding must cancel the timer too, as a pulse repeats without end and would go on ticking for a
  // widget nobody sees.
  EXPECT_EQ(stage.timers.pending(), 0u);
}

}  // namespace widget_motion_test
}  // namespace design_system
