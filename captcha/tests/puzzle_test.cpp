// The puzzle's rules on virtual time over a scripted service: failures and
// their follow-ups, rate limits and their countdowns, expiry, dragging,
// late replies, and which text table a language picks.
#include <gtest/gtest.h>

#include "app_core/tests/gui_test_support.hpp"
#include "app_core/time/timers.hpp"
#include "captcha/puzzle.hpp"
#include "captcha/tests/captcha_test_support.hpp"

namespace puzzle_test {

namespace support = captcha_test_support;
using captcha::PuzzleStatus;
using std::chrono::milliseconds;

// Runs the puzzle without a network or real waiting: replies arrive when a test hands them out,
// and time moves only through timers.advance. Both act at once, so a test can check the state on
// the very next line.
class CaptchaPuzzle : public ::testing::Test {
 protected:
  void SetUp() override {
    app_core::testing::ensure_application();
    captcha::TandacheckPuzzle::Hooks hooks;
    hooks.passed = [this](const captcha::TandacheckResult& result) { passes.push_back(result.validate); };
    // The puzzle obtains its service through a factory that returns the fixture's shared one, so
    // tests can still inspect and answer it after the puzzle is disposed.
    puzzle = std::make_unique<captcha::TandacheckPuzzle>(
        [this] { return service; }, captcha::TandacheckStrings::resolve("en", "en"), timers, std::move(hooks));
    // With no width limit the picture keeps its own 320 pixels, so drag distances equal picture
    // distances.
    puzzle->set_max_width(std::nullopt);
  }

  // Loads a puzzle and brings it to idle.
  void ready(const std::string& token = "t1") {
    // Starts the puzzle only the first time, so the helper also serves reloads. A fetch must
    // already be waiting, and the oldest one gets the reply.
    if (!puzzle->started()) puzzle->start();
    service->answer_fetch(support::challenge(token));
    ASSERT_EQ(puzzle->status(), PuzzleStatus::idle);
  }
  // A drag of `travel` logical pixels that ends in a check.
  void slide(double travel = 120) {
    // Two waits of 20 ms make the drag last 40 ms. The 2 pixels of vertical movement do not count
    // toward the distance.
    puzzle->drag_start(100, 50);
    timers.advance(milliseconds(20));
    puzzle->drag_move(100 + travel, 52);
    timers.advance(milliseconds(20));
    puzzle->drag_release();
  }

  // Declaration order matters: the timers use the clock, and the puzzle comes last so that it is
  // destroyed while its timers and service still exist.
  base::testing::TestClock clock;
  app_core::time::testing::VirtualTimers timers{clock};
  std::shared_ptr<support::ScriptedService> service = std::make_shared<support::ScriptedService>();
  std::vector<std::string> passes;
  std::unique_ptr<captcha::TandacheckPuzzle> puzzle;
};

// The second start is ignored, so one fetch is made. ready() then sees a started puzzle and only
// answers that fetch.
TEST_F(CaptchaPuzzle, WaitsForTheGateThenLoads) {
  EXPECT_EQ(puzzle->status(), PuzzleStatus::loading);
  EXPECT_EQ(service->fetch_count, 0);
  puzzle->start();
  puzzle->start();
  EXPECT_EQ(service->fetch_count, 1);
  ready();
  EXPECT_EQ(puzzle->message(), "Slide to fit the puzzle piece");
  EXPECT_FALSE(puzzle->shows_message());
}

TEST_F(CaptchaPuzzle, APassReportsTheTokenOnce) {
  ready();
  slide();
  EXPECT_EQ(puzzle->status(), PuzzleStatus::verifying);
  ASSERT_EQ(service->check_requests.size(), 1u);
  EXPECT_EQ(service->check_requests[0].token, "t1");
  EXPECT_DOUBLE_EQ(service->check_requests[0].distance, 120);
  EXPECT_EQ(service->check_requests[0].duration_ms, 40);
  service->answer_check(support::check_reply(true, "", "pass-7"));
  EXPECT_EQ(puzzle->status(), PuzzleStatus::success);
  EXPECT_EQ(puzzle->success_count(), 1);
  EXPECT_EQ(passes, std::vector<std::string>{"pass-7"});
}

// A mismatch shakes the track without a message and reloads after exactly 1000 ms: nothing at 999,
// a fetch one millisecond later. The fifth in a row leads to maxerror when that delay ends, with
// no fetch.
TEST_F(CaptchaPuzzle, FiveMismatchesThenTooManyAttemptsUntilATap) {
  ready();
  for (int attempt = 1; attempt <= 5; ++attempt) {
    slide();
    service->answer_check(support::check_reply(false, "mismatch"));
    EXPECT_EQ(puzzle->status(), PuzzleStatus::error) << attempt;
    EXPECT_FALSE(puzzle->shows_message());
    EXPECT_EQ(puzzle->failure_count(), attempt);  // each one shakes the track
    EXPECT_EQ(puzzle->failures_in_row(), attempt);
    // Taken inside the loop because each round adds a fetch of its own.
    const int fetches = service->fetch_count;
    timers.advance(milliseconds(999));
    EXPECT_EQ(service->fetch_count, fetches);
    timers.advance(milliseconds(1));
    // After the fifth failure no fetch is waiting, so there is no promise to answer.
    if (attempt < 5) {
      EXPECT_EQ(service->fetch_count, fetches + 1) << attempt;
      service->answer_fetch(support::challenge("t" + std::to_string(attempt + 1)));
    }
  }
  EXPECT_EQ(puzzle->status(), PuzzleStatus::maxerror);
  EXPECT_EQ(puzzle->message(), "Too many attempts, tap to refresh");
  EXPECT_TRUE(puzzle->shows_message());
  EXPECT_FALSE(puzzle->layout().shows_picture);
  EXPECT_EQ(puzzle->offset(), 0);
  const int fetches = service->fetch_count;
  puzzle->tap_track();
  EXPECT_EQ(service->fetch_count, fetches + 1);
  // The tap clears the run of failures, which gives the user five new attempts.
  EXPECT_EQ(puzzle->failures_in_row(), 0);
}

// A check that could not be completed shakes the track, so failure_count rises, but it is not the
// user's mistake and failures_in_row stays 0. The reload comes after 1200 ms, not the 1000 of a
// mismatch.
TEST_F(CaptchaPuzzle, ABrokenCheckShowsTheNetworkTextAndReloadsUncounted) {
  ready();
  slide();
  service->answer_check(std::unexpected(support::exception("network")));
  EXPECT_EQ(puzzle->status(), PuzzleStatus::error);
  EXPECT_TRUE(puzzle->shows_message());
  EXPECT_EQ(puzzle->message(), "Network error, try again");
  EXPECT_EQ(puzzle->failures_in_row(), 0);
  EXPECT_EQ(puzzle->failure_count(), 1);
  timers.advance(milliseconds(1199));
  EXPECT_EQ(service->fetch_count, 1);
  timers.advance(milliseconds(1));
  EXPECT_EQ(service->fetch_count, 2);
}

// The seconds shown are rounded up from the time left: 3000 and 2500 ms show 3, 2000 and 1500 show
// 2, 1000 and 500 show 1. The tap in every round must not cut the wait short. The last half second
// brings the total to 3000 and starts the fetch.
TEST_F(CaptchaPuzzle, ARateLimitedFetchCountsDownAndIgnoresTaps) {
  puzzle->start();
  service->answer_fetch(std::unexpected(support::exception("rate_limited", 429, 3)));
  std::vector<std::string> shown = {puzzle->message()};
  for (int step = 0; step < 5; ++step) {
    puzzle->tap_track();
    timers.advance(milliseconds(500));
    shown.push_back(puzzle->message());
  }
  EXPECT_EQ(shown,
            (std::vector<std::string>{"Too many requests, retrying in 3s", "Too many requests, retrying in 3s",
                                      "Too many requests, retrying in 2s", "Too many requests, retrying in 2s",
                                      "Too many requests, retrying in 1s", "Too many requests, retrying in 1s"}));
  EXPECT_EQ(service->fetch_count, 1);
  EXPECT_EQ(puzzle->status(), PuzzleStatus::loadfail);
  timers.advance(milliseconds(500));
  EXPECT_EQ(service->fetch_count, 2);
  EXPECT_EQ(puzzle->status(), PuzzleStatus::loading);
}

// A cooldown with a retry time of 0 falls back to 5000 ms. An exhausted quota sets no countdown at
// all: even a minute later nothing is fetched until the user taps.
TEST_F(CaptchaPuzzle, CooldownWithoutRetryAfterWaitsFiveSecondsAndQuotaWaitsForATap) {
  puzzle->start();
  service->answer_fetch(std::unexpected(support::exception("cooldown", 429, 0)));
  EXPECT_EQ(puzzle->countdown_ms(), 5000);
  EXPECT_EQ(puzzle->message(), "Too many requests, retrying in 5s");
  timers.advance(milliseconds(4999));
  EXPECT_EQ(service->fetch_count, 1);
  timers.advance(milliseconds(1));
  EXPECT_EQ(service->fetch_count, 2);
  service->answer_fetch(std::unexpected(support::exception("quota_exceeded", 429)));
  EXPECT_EQ(puzzle->message(), "Failed to load, tap to retry");
  EXPECT_EQ(puzzle->countdown_ms(), 0);
  timers.advance(milliseconds(60000));
  EXPECT_EQ(service->fetch_count, 2);
  puzzle->tap_track();
  EXPECT_EQ(service->fetch_count, 3);
}

TEST_F(CaptchaPuzzle, LoadFailureTexts) {
  const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
      {"network", "Network hiccup, tap to retry"},
      {"server", "Service unavailable, tap to retry"},
      {"http", "Failed to load, tap to retry"},
      {std::nullopt, "Network hiccup, tap to retry"},  // a reply that did not decode
  };
  puzzle->start();
  for (const auto& [kind, text] : cases) {
    // A decoding error has no kind, and it shows the same text as a network failure. The tap at
    // the end of the round starts the fetch that the next case answers.
    service->answer_fetch(std::unexpected(kind ? support::exception(*kind) : captcha::CaptchaError::decoding("x")));
    EXPECT_EQ(puzzle->status(), PuzzleStatus::loadfail);
    EXPECT_EQ(puzzle->message(), text);
    puzzle->tap_track();
  }
}

// A retry time on a failed check turns it into a timed wait in the loadfail state. The attempt
// does not count as a mismatch, and the new puzzle is fetched after 2000 ms.
TEST_F(CaptchaPuzzle, ACheckAnsweredWithRetryAfterWaitsItOut) {
  ready();
  slide();
  service->answer_check(support::check_reply(false, "rate", std::nullopt, 2));
  EXPECT_EQ(puzzle->status(), PuzzleStatus::loadfail);
  EXPECT_EQ(puzzle->message(), "Too many requests, retrying in 2s");
  EXPECT_EQ(puzzle->failures_in_row(), 0);
  timers.advance(milliseconds(2000));
  EXPECT_EQ(service->fetch_count, 2);
}

// The challenge lives 120 seconds, so it is still idle at 119,999 ms and expired one millisecond
// later. Once a drag has begun the limit no longer applies: 200 seconds pass while moving and
// again while verifying without a change of state.
TEST_F(CaptchaPuzzle, ExpiryOnlyWhileIdle) {
  ready();
  timers.advance(milliseconds(119'999));
  EXPECT_EQ(puzzle->status(), PuzzleStatus::idle);
  timers.advance(milliseconds(1));
  EXPECT_EQ(puzzle->status(), PuzzleStatus::expired);
  EXPECT_EQ(puzzle->message(), "Expired, tap to refresh");
  puzzle->tap_track();
  ready("t2");
  puzzle->drag_start(10, 10);
  timers.advance(milliseconds(200'000));
  EXPECT_EQ(puzzle->status(), PuzzleStatus::moving);
  puzzle->drag_move(60, 10);
  puzzle->drag_release();
  timers.advance(milliseconds(200'000));
  EXPECT_EQ(puzzle->status(), PuzzleStatus::verifying);
}

// The service may judge a token expired before the local timer does. The track shakes, but there
// is no automatic reload; the next fetch waits for a tap.
TEST_F(CaptchaPuzzle, TokenExpiredShakesShowsExpiredAndLoadsNothing) {
  ready();
  slide();
  service->answer_check(support::check_reply(false, "token_expired"));
  EXPECT_EQ(puzzle->status(), PuzzleStatus::expired);
  EXPECT_EQ(puzzle->failure_count(), 1);
  EXPECT_EQ(puzzle->message(), "Expired, tap to refresh");
  timers.advance(milliseconds(10'000));
  EXPECT_EQ(service->fetch_count, 1);
  puzzle->tap_track();
  EXPECT_EQ(service->fetch_count, 2);
  EXPECT_EQ(puzzle->failures_in_row(), 0);
}

// Unlike a plain mismatch, which also ends in the error state, this code puts its message on
// screen.
TEST_F(CaptchaPuzzle, BehaviorShowsItsText) {
  ready();
  slide();
  service->answer_check(support::check_reply(false, "behavior"));
  EXPECT_EQ(puzzle->status(), PuzzleStatus::error);
  EXPECT_TRUE(puzzle->shows_message());
  EXPECT_EQ(puzzle->message(), "Unusual activity, try again");
}

// A travel of 2.9 pixels is treated as no drag: the handle returns to 0, the puzzle stays usable
// and no check is spent on it.
TEST_F(CaptchaPuzzle, AShortReleaseSendsNothing) {
  ready();
  puzzle->drag_start(100, 50);
  timers.advance(milliseconds(30));
  puzzle->drag_move(102.9, 50);
  puzzle->drag_release();
  EXPECT_EQ(puzzle->status(), PuzzleStatus::idle);
  EXPECT_EQ(puzzle->offset(), 0);
  EXPECT_TRUE(service->check_requests.empty());
}

// The handle is held between 0 and 280, which is the 320 pixel width less the 40 pixel handle,
// while the trail stores the pointer's unclamped offsets: 600 - 100 = 500 and -50 - 100 = -150.
TEST_F(CaptchaPuzzle, PastTheEndTheHandleClampsAndTheTrailKeepsRealPositions) {
  ready();
  const auto sizes = puzzle->layout();
  EXPECT_EQ(sizes.width, 320);
  EXPECT_EQ(sizes.travel, 280);
  puzzle->drag_start(100, 50);
  timers.advance(milliseconds(10));
  puzzle->drag_move(600, 40);
  EXPECT_EQ(puzzle->offset(), 280);
  timers.advance(milliseconds(10));
  puzzle->drag_move(-50, 40);
  EXPECT_EQ(puzzle->offset(), 0);
  timers.advance(milliseconds(10));
  puzzle->drag_move(700, 40);
  timers.advance(milliseconds(3));
  puzzle->drag_release();
  const auto& trail = service->check_requests.at(0).trail;
  // The start, three moves and the release. The release comes 3 ms after the last move and is
  // still stored, with the clamped 280 and a vertical offset of 0, as distance and final sample
  // describe the handle.
  ASSERT_EQ(trail.size(), 5u);
  EXPECT_EQ(trail[1], (captcha::TrailSample{10, 500, -10}));
  EXPECT_EQ(trail[2], (captcha::TrailSample{20, -150, -10}));
  EXPECT_EQ(trail[4], (captcha::TrailSample{33, 280, 0}));
  EXPECT_DOUBLE_EQ(service->check_requests[0].distance, 280);
}

TEST_F(CaptchaPuzzle, ScaledLayoutAndPiece) {
  puzzle->set_max_width(240);
  EXPECT_EQ(puzzle->layout().width, 240);
  EXPECT_EQ(puzzle->layout().track_height, 40);  // max(30, 40)
  puzzle->start();
  service->answer_fetch(support::challenge("t", 0.5));
  const auto sizes = puzzle->layout();
  EXPECT_DOUBLE_EQ(sizes.scale, 0.75);
  EXPECT_DOUBLE_EQ(sizes.box_height, 120);
  EXPECT_DOUBLE_EQ(sizes.handle_width, 30);
  EXPECT_DOUBLE_EQ(sizes.travel, 210);
  puzzle->drag_start(0, 0);
  puzzle->drag_move(60, 0);
  // The angle is worked out in picture units: 60 / 0.75 = 80, times k = 0.5, gives 40. The shift
  // stays in view pixels, and the motion ratio of 1 leaves it at 60.
  EXPECT_DOUBLE_EQ(puzzle->piece_angle(), 0.5 * 80);
  EXPECT_DOUBLE_EQ(puzzle->piece_shift(), 60);
  // The width stops at 400 although 480 is offered. The scale becomes 1.25, so the same 80 picture
  // units now lie at offset 100.
  puzzle->set_max_width(480);  // a wider view keeps the handle's place on the track
  EXPECT_EQ(puzzle->layout().width, 400);
  EXPECT_DOUBLE_EQ(puzzle->offset(), 100);
}

// Disposing closes the service and cancels the timers but leaves the status as it was. A reply
// that was already under way is dropped, so a pass cannot be reported to an owner that has gone.
TEST_F(CaptchaPuzzle, RepliesAfterDisposeChangeNothing) {
  ready();
  slide();
  puzzle->dispose();
  EXPECT_TRUE(service->closed);
  service->answer_check(support::check_reply(true, "", "late"));
  EXPECT_TRUE(passes.empty());
  EXPECT_EQ(puzzle->status(), PuzzleStatus::verifying);
  EXPECT_EQ(timers.pending(), 0u);
}

// Two fetches are waiting and the service answers the oldest first, so the first reply belongs to
// the load that was replaced. The lifetimes of 5 and 60 seconds show which timer runs: still idle
// after 5000 ms, expired after 60,000.
TEST_F(CaptchaPuzzle, ARefreshDuringALoadDropsTheEarlierReply) {
  puzzle->start();
  puzzle->refresh();
  EXPECT_EQ(service->fetch_count, 2);
  service->answer_fetch(support::challenge("first", 0, 5));  // the earlier fetch answers late
  EXPECT_EQ(puzzle->status(), PuzzleStatus::loading);
  EXPECT_FALSE(puzzle->challenge().has_value());
  service->answer_fetch(support::challenge("second", 0, 60));
  EXPECT_EQ(puzzle->challenge()->token, "second");
  timers.advance(milliseconds(5000));
  EXPECT_EQ(puzzle->status(), PuzzleStatus::idle);  // the first puzzle's expiry never started
  timers.advance(milliseconds(55000));
  EXPECT_EQ(puzzle->status(), PuzzleStatus::expired);
}

// A refresh during a drag would take the picture away under the pointer, and one during a check
// would abandon its answer; both are ignored. Cancelling a drag returns to idle without sending a
// check.
TEST_F(CaptchaPuzzle, RefreshIsIgnoredWhileMovingOrVerifying) {
  ready();
  puzzle->drag_start(0, 0);
  puzzle->refresh();
  EXPECT_EQ(service->fetch_count, 1);
  puzzle->drag_cancel();
  EXPECT_EQ(puzzle->status(), PuzzleStatus::idle);
  slide();
  puzzle->refresh();
  EXPECT_EQ(service->fetch_count, 1);
}

TEST(CaptchaStrings, LanguageResolution) {
  // Each row is the chosen language, the platform's language and the expected table. A named
  // language wins, and "auto" looks at the platform. Case and the choice of hyphen or underscore
  // do not matter; Hant, TW and MO lead to zh-TW, bare zh and Hans to zh-CN, and fr falls back to
  // en.
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"auto", "zh_TW", "zh-TW"}, {"auto", "zh-Hant-HK", "zh-TW"}, {"auto", "zh", "zh-CN"}, {"auto", "ja", "ja"},
      {"auto", "fr", "en"},       {"zh-CN", "fr", "zh-CN"},        {"en", "zh", "en"},      {"ZH-mo", "", "zh-TW"},
      {"ko_KR", "", "ko"},        {"auto", "zh-Hans-SG", "zh-CN"},
  };
  for (const auto& [language, platform, table] : cases)
    EXPECT_EQ(captcha::TandacheckStrings::resolve(language, platform).tag(), table) << language << " " << platform;
  const auto zh = captcha::TandacheckStrings::resolve("zh-CN", "");
  EXPECT_EQ(zh.text("title"), "请完成安全验证");
  // Milliseconds are rounded up to whole seconds with a minimum of 1: 2500 gives 3, and a deadline
  // already passed by 10 ms still shows 1.
  EXPECT_EQ(zh.busy(2500), "操作太频繁,3 秒后自动重试");
  EXPECT_EQ(zh.busy(-10), "操作太频繁,1 秒后自动重试");
  // A key without a text comes back as itself.
  EXPECT_EQ(zh.text("unknown_key"), "unknown_key");
  // Japanese has a tag of its own but shows the English words, so the tag alone does not tell
  // which text appears.
  EXPECT_EQ(captcha::TandacheckStrings::resolve("ja", "").text("slide"), "Slide to fit the puzzle piece");
}

// The texts come from the program's message table, each language's own
// words, traditional Chinese included.
TEST(CaptchaStrings, EachScriptReadsItsOwnRows) {
  // One language tag with the three texts expected for it.
  struct Case {
    std::string tag;
    std::string title;
    std::string loadnet;
    std::string busy;
  };
  // The two Chinese rows differ in script as well as wording, so neither may borrow from the
  // other. Korean resolves to its own tag yet reads the English texts.
  const std::vector<Case> cases = {
      {"en", "Security check", "Network hiccup, tap to retry", "Too many requests, retrying in 3s"},
      {"zh-CN", "请完成安全验证", "网络不给力,点击重试", "操作太频繁,3 秒后自动重试"},
      {"zh-TW", "請完成安全驗證", "網路不給力,點擊重試", "操作太頻繁,3 秒後自動重試"},
      {"ko", "Security check", "Network hiccup, tap to retry", "Too many requests, retrying in 3s"},
  };
  for (const auto& c : cases) {
    const auto strings = captcha::TandacheckStrings::resolve(c.tag, "");
    EXPECT_EQ(strings.text("title"), c.title) << c.tag;
    EXPECT_EQ(strings.text("loadnet"), c.loadnet) << c.tag;
    // One millisecond over two seconds already rounds up to 3.
    EXPECT_EQ(strings.busy(2001), c.busy) << c.tag;
  }
}

}  // namespace puzzle_test
