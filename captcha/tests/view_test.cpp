// The puzzle widget and its dialog offscreen: the WebP plugin, sizes,
// dragging the handle with the mouse, the dialog closing 700 ms after a
// pass (or with nothing), and screenshots of every state at both themes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImageReader>
#include <QLabel>
#include <QTest>

#include "app_core/time/timers.hpp"
#include "captcha/tests/captcha_test_support.hpp"
#include "captcha/view/tandacheck_dialog.hpp"
#include "captcha/view/tandacheck_view.hpp"
#include "design_system/testing/screenshot.hpp"
#include "design_system/widgets/zelvi_button.hpp"

namespace view_test {

namespace support = captcha_test_support;
using captcha::PuzzleStatus;
using std::chrono::milliseconds;

// Runs the real widget on virtual timers and a scripted service, so time moves only when a test
// advances it and replies arrive only when a test gives them. Tests keep their views as locals,
// which are destroyed before the timers and service held here.
class CaptchaView : public ::testing::Test {
 protected:
  // Qt aborts when a QWidget is built without a QApplication, so this must run before any view is
  // made.
  void SetUp() override { design_system::testing::ensure_widget_application(); }

  // Returns a view that is already shown and has had its events processed. By then its first fetch
  // has been made and waits for answer_fetch.
  std::unique_ptr<captcha::TandacheckView> make_view(
      captcha::TandacheckTheme theme = captcha::TandacheckTheme::light()) {
    captcha::TandacheckViewOptions options;
    options.language = "en";
    options.theme = theme;
    // Reads the member when the factory is called, not when it is set up. A test may therefore put
    // in another service before make_view, as the screenshot test does for each theme.
    options.service = [this] { return service; };
    options.on_result = [this](const captcha::TandacheckResult& result) { passes.push_back(result.validate); };
    auto view = std::make_unique<captcha::TandacheckView>(std::move(options), timers);
    view->setFixedWidth(320);
    view->show();
    QApplication::processEvents();
    return view;
  }
  // Presses the middle of the handle and moves in four equal steps: a travel of 150 passes 37.5,
  // 75, 112.5 and 150. With release false the handle stays held, which leaves the view in its
  // moving state.
  void drag(captcha::TandacheckView& view, double travel, bool release = true) {
    const QPoint start = view.handle_rect().center().toPoint();
    QTest::mousePress(&view, Qt::LeftButton, {}, start);
    for (int step = 1; step <= 4; ++step) {
      // Advancing before each move puts the moves 10 ms apart on the virtual clock.
      timers.advance(milliseconds(10));
      // Built by hand to keep fractions such as 37.5, since QTest::mouseMove takes whole pixels. A
      // move has no button of its own, so the left button appears only among those held down.
      QMouseEvent move(QEvent::MouseMove, QPointF(start) + QPointF(travel * step / 4, 1),
                       view.mapToGlobal(QPointF(start) + QPointF(travel * step / 4, 1)), Qt::NoButton, Qt::LeftButton,
                       {});
      QApplication::sendEvent(&view, &move);
    }
    if (release) QTest::mouseRelease(&view, Qt::LeftButton, {}, start + QPoint(static_cast<int>(travel), 1));
  }

  // Must stay declared before the timers, which are built with a reference to it.
  base::testing::TestClock clock;
  app_core::time::testing::VirtualTimers timers{clock};
  std::shared_ptr<support::ScriptedService> service = std::make_shared<support::ScriptedService>();
  std::vector<std::string> passes;
};

TEST_F(CaptchaView, WebpDecodingIsAvailable) {
  ASSERT_TRUE(QImageReader::supportedImageFormats().contains("webp"))
      << "Qt's WebP image plugin (qt6-image-formats-plugins) is missing";
  const auto challenge = support::challenge("t");
  // A listed format does not prove that decoding works, so a real picture is decoded too. fromData
  // gives a null image on failure.
  EXPECT_FALSE(
      QImage::fromData(challenge.background.data(), static_cast<int>(challenge.background.size()), "WEBP").isNull());
}

TEST_F(CaptchaView, ShownViewLoadsThenDragsAndChecks) {
  auto view = make_view();
  ASSERT_EQ(service->fetch_count, 1);
  service->answer_fetch(support::challenge("t", 0.3));
  // The picture takes 160 and the track 40. The 12 between them goes away with the picture, as the
  // refused fetch in a later test shows with a height of 40.
  EXPECT_EQ(view->sizeHint(), QSize(320, 160 + 12 + 40));
  drag(*view, 150);
  ASSERT_EQ(service->check_requests.size(), 1u);
  const auto& sent = service->check_requests[0];
  // The distance follows the handle's travel and is not scaled by the 0.3 given to the challenge.
  EXPECT_NEAR(sent.distance, 150, 0.5);
  EXPECT_EQ(sent.env.geo[0], 320);
  EXPECT_EQ(sent.env.geo[1], 320);
  EXPECT_EQ(sent.env.geo[2], 160);
  EXPECT_EQ(sent.env.geo[3], 60);
  EXPECT_EQ(sent.env.geo[4], 320);
  EXPECT_FALSE(sent.env.tz.empty());
  EXPECT_EQ(sent.env.platform, "linux");
  // Samples are relative to the press, so the trail starts at zero in position and time.
  EXPECT_EQ(sent.trail.front(), (captcha::TrailSample{0, 0, 0}));
  // One sample for the press, four for the moves and one for the release.
  EXPECT_EQ(sent.trail.size(), 6u);
  service->answer_check(support::check_reply(true, "", "ok-1"));
  EXPECT_EQ(passes, std::vector<std::string>{"ok-1"});
}

TEST_F(CaptchaView, TouchDragsTheHandleToo) {
  auto view = make_view();
  service->answer_fetch(support::challenge("t"));
  // Static, so repeated runs within one process reuse the device instead of registering another.
  static QPointingDevice* screen = QTest::createTouchDevice();
  const QPoint start = view->handle_rect().center().toPoint();
  QTest::touchEvent(view.get(), screen).press(0, start, view.get());
  for (int step = 1; step <= 3; ++step) {
    timers.advance(milliseconds(10));
    QTest::touchEvent(view.get(), screen).move(0, start + QPoint(step * 30, 0), view.get());
  }
  EXPECT_EQ(view->puzzle().status(), PuzzleStatus::moving);
  // Three moves of 30 each bring the handle to 90.
  EXPECT_NEAR(view->puzzle().offset(), 90, 0.5);
  QTest::touchEvent(view.get(), screen).release(0, start + QPoint(90, 0), view.get());
  ASSERT_EQ(service->check_requests.size(), 1u);
  // Press, three moves and release make five samples, counted the same way as for the mouse.
  EXPECT_EQ(service->check_requests[0].trail.size(), 5u);
}

TEST_F(CaptchaView, TheRefreshButtonAndTrackTaps) {
  auto view = make_view();
  service->answer_fetch(support::challenge("t"));
  QTest::mouseClick(view.get(), Qt::LeftButton, {}, view->refresh_rect().center().toPoint());
  EXPECT_EQ(service->fetch_count, 2);
  service->answer_fetch(std::unexpected(support::exception("http", 404)));
  // A failed fetch leaves no picture to show, so the view shrinks to the track alone.
  EXPECT_FALSE(view->puzzle().layout().shows_picture);
  EXPECT_EQ(view->sizeHint().height(), 40);
  // After the failure, a tap on the track is enough to ask for a new puzzle.
  QTest::mouseClick(view.get(), Qt::LeftButton, {}, view->track_rect().center().toPoint());
  EXPECT_EQ(service->fetch_count, 3);
}

// Adds a host window for the dialog to cover. At 480 wide it leaves room for the full panel of
// 352, so the width is not cut down.
class CaptchaDialog : public CaptchaView {
 protected:
  void SetUp() override {
    CaptchaView::SetUp();
    host = std::make_unique<QWidget>();
    host->resize(480, 420);
    host->show();
  }
  captcha::TandacheckFuture open(std::string language = "en") {
    captcha::TandacheckDialogOptions options;
    options.language = std::move(language);
    options.service = [this] { return service; };
    auto future = captcha::show_tandacheck(*host, std::move(options), timers);
    QApplication::processEvents();
    return future;
  }
  // Searches by object name on each call, so null means that the dialog and its view have been
  // deleted.
  captcha::TandacheckView* view() { return host->findChild<captcha::TandacheckView*>("tandacheck-view"); }

  std::unique_ptr<QWidget> host;
};

TEST_F(CaptchaDialog, ClosesSevenHundredMillisecondsAfterAPassWithTheToken) {
  // The outer optional tells whether the future has completed, the inner one whether it brought a
  // pass. A dialog closed without a pass gives a set outer value holding nullopt.
  std::optional<std::optional<captcha::TandacheckResult>> outcome;
  open().then(nullptr, [&](captcha::TandacheckFuture::Result result) { outcome = *result; });
  auto* puzzle_view = view();
  ASSERT_NE(puzzle_view, nullptr);
  service->answer_fetch(support::challenge("t"));
  ASSERT_TRUE(design_system::testing::grab_to_png(*host, "captcha-dialog-light"));
  drag(*puzzle_view, 100);
  service->answer_check(support::check_reply(true, "", "pass-9"));
  // Checks both sides of the 700 ms limit: nothing at 699, the result one millisecond later.
  timers.advance(milliseconds(699));
  EXPECT_FALSE(outcome.has_value());
  EXPECT_EQ(puzzle_view->puzzle().status(), PuzzleStatus::success);
  timers.advance(milliseconds(1));
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(*outcome, captcha::TandacheckResult{"pass-9"});
  QApplication::processEvents();
  // processEvents does not carry out deferred deletes here, so they are sent explicitly before the
  // test looks for the view.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(view(), nullptr);
  EXPECT_TRUE(service->closed);
}

TEST_F(CaptchaDialog, ClosingWhileCheckingGivesNothingAndTheLateReplyChangesNothing) {
  std::optional<std::optional<captcha::TandacheckResult>> outcome;
  open("zh-CN").then(nullptr, [&](captcha::TandacheckFuture::Result result) { outcome = *result; });
  EXPECT_EQ(host->findChild<QLabel*>("tandacheck-title")->text(), "请完成安全验证");
  service->answer_fetch(support::challenge("t"));
  // The release starts a check that is left unanswered, so the dialog is closed while it is still
  // pending.
  drag(*view(), 100);
  host->findChild<design_system::ZelviIconButton*>("tandacheck-close")->click();
  // No time is advanced before this: closing by hand completes the future at once, without the
  // delay that follows a pass.
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(*outcome, std::nullopt);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // The view is already deleted when this reply arrives, so its callback must not reach it. The
  // 1000 ms afterwards exceed the 700 ms delay and would expose a close timer left running.
  service->answer_check(support::check_reply(true, "", "late"));
  timers.advance(milliseconds(1000));
  EXPECT_EQ(view(), nullptr);
}

TEST_F(CaptchaDialog, TheEntryPointPicksLanguageAndGivesTheToken) {
  std::optional<std::optional<std::string>> token;
  captcha::solve_with_tandacheck(*host, app_core::services::AppLocale::En, {}, timers, [this] {
    return service;
  }).then(nullptr, [&](captcha::PassTokenFuture::Result result) { token = *result; });
  QApplication::processEvents();
  EXPECT_EQ(host->findChild<QLabel*>("tandacheck-title")->text(), "Security check");
  service->answer_fetch(support::challenge("t"));
  drag(*view(), 90);
  service->answer_check(support::check_reply(true, "", "tok-5"));
  // The token also waits for the closing delay, because this entry point is built on the same
  // dialog.
  timers.advance(milliseconds(700));
  EXPECT_EQ(token, std::optional<std::string>("tok-5"));
}

// One picture per state, as a person checks them.
TEST_F(CaptchaView, ScreenshotsOfEveryState) {
  for (const bool dark : {false, true}) {
    const auto theme = dark ? captcha::TandacheckTheme::dark() : captcha::TandacheckTheme::light();
    const std::string suffix = dark ? "-dark" : "-light";
    QWidget frame;
    frame.setAutoFillBackground(true);
    QPalette palette = frame.palette();
    palette.setColor(QPalette::Window, dark ? QColor::fromRgba(0xFF15181D) : QColor(Qt::white));
    frame.setPalette(palette);
    // Resizes to the current size hint before each picture, since the height changes when the
    // puzzle picture comes or goes. A failed ASSERT in here leaves only the lambda, so the later
    // states are still taken.
    const auto shoot = [&](captcha::TandacheckView& view, const std::string& name) {
      view.resize(320, view.sizeHint().height());
      EXPECT_EQ(view.width(), 320);
      EXPECT_EQ(view.track_rect().height(), std::max(view.puzzle().layout().handle_width, 40.0));
      ASSERT_TRUE(design_system::testing::grab_to_png(view, "captcha-" + name + suffix)) << name;
    };
    // Has to be replaced before make_view, whose factory picks up this member. Each theme then
    // starts with no fetches or checks left from the one before.
    service = std::make_shared<support::ScriptedService>();
    auto view = make_view(theme);
    shoot(*view, "loading");
    service->answer_fetch(support::challenge("t", 0.35));
    shoot(*view, "idle");
    drag(*view, 120, false);
    EXPECT_NE(view->puzzle().piece_angle(), 0);
    shoot(*view, "moving");
    // Releases where the handle now is, so the release adds no further travel.
    QTest::mouseRelease(view.get(), Qt::LeftButton, {}, view->handle_rect().center().toPoint());
    timers.advance(milliseconds(400));
    shoot(*view, "verifying");
    service->answer_check(support::check_reply(true, "", "v"));
    timers.advance(milliseconds(400));
    shoot(*view, "success");
    view->puzzle().refresh();
    service->answer_fetch(support::challenge("t2", 0.35));
    // Five mismatches in a row lead to maxerror. The first four are each followed by a new puzzle;
    // after the fifth no fetch is answered, because the view stops there.
    for (int attempt = 0; attempt < 5; ++attempt) {
      drag(*view, 80);
      service->answer_check(support::check_reply(false, "mismatch"));
      if (attempt == 0) {
        timers.advance(milliseconds(500));
        shoot(*view, "error");
      }
      // Each attempt takes 1000 ms in total. The first has already spent 500 on its screenshot, so
      // only 500 remain.
      timers.advance(milliseconds(1000 - (attempt == 0 ? 500 : 0)));
      if (attempt < 4) service->answer_fetch(support::challenge("t3", 0.35));
    }
    EXPECT_EQ(view->puzzle().status(), PuzzleStatus::maxerror);
    timers.advance(milliseconds(500));
    shoot(*view, "maxerror");
    // Leaves maxerror by asking for a new puzzle, which the service then refuses with a 429 to
    // bring up the busy state.
    view->puzzle().tap_track();
    service->answer_fetch(std::unexpected(support::exception("rate_limited", 429, 3)));
    shoot(*view, "busy");
  }
}

}  // namespace view_test
