// The caret stops blinking after ten seconds without input (no blink timer
// left to wake an idle window), blinks again at the next key, and gets its
// own period back when the watcher goes.
#include "apps/orbalen/main/caret_rest.hpp"
#include "apps/orbalen/tests/app_test_support.hpp"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLineEdit>
#include <QStyleHints>
#include <QTest>

#include "app_core/time/timers.hpp"
#include "base/time.hpp"

namespace apps::orbalen {
namespace caret_rest_test {

using namespace std::chrono_literals;

int flash_time() { return QGuiApplication::styleHints()->cursorFlashTime(); }

TEST(CaretRest, RestsAfterQuietBlinksAgainAtAKeyAndRestoresItsPeriod) {
  bridge::testing::ensure_widget_application();
  QGuiApplication::styleHints()->setCursorFlashTime(1000);
  base::testing::TestClock clock;
  app_core::time::testing::VirtualTimers timers{clock};
  QLineEdit field;
  {
    CaretRest rest(timers, 10s);
    timers.advance(9s);
    QTest::keyClick(&field, Qt::Key_A);  // the quiet starts again from here
    timers.advance(9s);
    EXPECT_FALSE(rest.resting());
    EXPECT_EQ(flash_time(), 1000);
    timers.advance(1s);
    EXPECT_TRUE(rest.resting());
    EXPECT_EQ(flash_time(), 0);
    EXPECT_EQ(timers.pending(), 0u) << "nothing left to fire while it rests";
    QTest::keyClick(&field, Qt::Key_B);
    EXPECT_FALSE(rest.resting());
    EXPECT_EQ(flash_time(), 1000);
    timers.advance(10s);
    EXPECT_TRUE(rest.resting());
  }
  EXPECT_EQ(flash_time(), 1000);
}

}  // namespace caret_rest_test
}  // namespace apps::orbalen
