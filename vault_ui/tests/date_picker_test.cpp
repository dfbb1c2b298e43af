/*
 * Checks the date picker at two levels: first the plain date functions that limit, start and hold
 * a date, then the wheels inside a real window. A window test builds a themed window, opens the
 * picker on it, drives it with clicks or keys, and reads the answer that the picker's task hands
 * to a callback. The current day is fixed and animations run on virtual timers, so no result
 * depends on the real clock. Tests that need the opened picker at rest advance those timers before
 * touching or drawing it.
 */
#include <chrono>
#include <optional>

#include <gtest/gtest.h>
#include <QApplication>
#include <QTest>

#include "app_core/state/scope.hpp"
#include "app_core/time/timers.hpp"
#include "design_system/animation.hpp"
#include "design_system/testing/screenshot.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "vault_ui/mobile/date_picker.hpp"
#include "vault_ui/mobile/mobile_sheet.hpp"

namespace date_picker_test {

namespace ds = design_system;
namespace mobile = vault_ui::mobile;
using app_core::l10n::AppLocalizations;
using namespace std::chrono_literals;

// The same day goes to the date functions and, through the options, to the picker. A mid-month day
// matters: 5 January and 1 March 2026 both lie before it, which the tests below rely on.
const QDate today(2026, 3, 17);

TEST(DateRules, TheEarliestAndLatestPickableDays) {
  const auto future_only = mobile::date_rules(today, false, false);
  EXPECT_EQ(future_only.earliest, today);
  // The range ends with the last day of the thirtieth year after today's: 2026 + 30 = 2056.
  EXPECT_EQ(future_only.latest, QDate(2056, 12, 31));
  EXPECT_EQ(mobile::date_rules(today, true, false).earliest, QDate(1900, 1, 1));
}

// The start is the given date moved into the allowed range, or today when no date is given. The
// same date a week back therefore gives two answers: 17 March under the first rules, 10 March when
// the past is allowed.
TEST(DateRules, WhereTheWheelsStart) {
  const auto rules = mobile::date_rules(today, false, false);
  const auto past = mobile::date_rules(today, true, false);
  // Last week with the past refused: today.
  EXPECT_EQ(mobile::date_start(QDateTime(today.addDays(-7), QTime(9, 0)), today, rules), today);
  EXPECT_EQ(mobile::date_start(QDateTime(today.addDays(-7), QTime(9, 0)), today, past), today.addDays(-7));
  EXPECT_EQ(mobile::date_start(std::nullopt, today, rules), today);
  // An empty QTime next to a valid date counts as midnight, so the date itself is still valid and
  // only the 1900 limit changes it.
  EXPECT_EQ(mobile::date_start(QDateTime(QDate(1850, 5, 1), QTime()), today, past), QDate(1900, 1, 1));
  // Past the last offered year: its last day.
  EXPECT_EQ(mobile::date_start(QDateTime(QDate(2090, 6, 1), QTime()), today, rules), QDate(2056, 12, 31));
}

// Two limits apply to turned wheels: the day is cut to the length of the month, and the date is
// then kept within the rules.
TEST(DateRules, TurnedWheelsAreHeldAndResultsCarryNoTimeOfDay) {
  const auto rules = mobile::date_rules(today, false, false);
  EXPECT_EQ(mobile::date_held(2027, 2, 31, rules), QDate(2027, 2, 28));
  // 2028 is a leap year, so day 31 is cut to 29 here and to 28 a year earlier.
  EXPECT_EQ(mobile::date_held(2028, 2, 31, rules), QDate(2028, 2, 29));
  EXPECT_EQ(mobile::date_held(2026, 1, 5, rules), today);  // before today: held to today
  EXPECT_EQ(mobile::date_result(QDate(2026, 3, 17), false), QDateTime(QDate(2026, 3, 17), QTime(0, 0)));
  // The first of the month may lie before today. The result takes no rules, so it is not pushed
  // forward to the 17th.
  EXPECT_EQ(mobile::date_result(QDate(2026, 3, 17), true), QDateTime(QDate(2026, 3, 1), QTime(0, 0)));
}

// A base class is built before the members of the class derived from it, so the application exists
// by the time the QWidget member of PickerWindow is constructed.
struct WidgetApp {
  WidgetApp() { ds::testing::ensure_widget_application(); }
};

struct PickerWindow : WidgetApp {
  explicit PickerWindow(QSize size, ds::Brightness brightness = ds::Brightness::light) {
    ds::install_theme(window, ds::ZelviTheme::of(brightness));
    window.resize(size);
    window.show();
  }
  // The returned options point at this object's scope, so they must not be used after the window
  // is gone.
  mobile::DatePickerOptions options(bool allow_past = false, bool month_year = false) {
    mobile::DatePickerOptions o;
    o.allow_past = allow_past;
    o.month_year = month_year;
    o.scope = &scope;
    o.today = today;
    o.table = &AppLocalizations::en();
    return o;
  }
  // Null when no picker is open in this window.
  mobile::DateWheels* wheels() const { return window.findChild<mobile::DateWheels*>("date_wheels"); }
  // Closed dialogs are deleted first, so the open one's button is found.
  ds::ZelviButton* button(const char* name) const {
    // Objects passed to deleteLater stay in the widget tree until this event is delivered, and no
    // event loop runs here to deliver it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return window.findChild<ds::ZelviButton*>(name);
  }

  // Member order matters: the timers refer to the clock, and the animations refer to the window
  // and the timers. Each must be built after, and destroyed before, what it refers to.
  base::testing::TestClock clock;
  app_core::time::testing::VirtualTimers timers{clock};
  app_core::state::Scope scope;
  QWidget window;
  ds::AnimationScope animations{window, timers};
};

using Picked = std::optional<std::optional<QDateTime>>;

TEST(DatePicker, AConfirmedDateIsThatDaysMidnight) {
  PickerWindow w(QSize(1000, 640));
  // The outer optional tells whether the picker has answered at all, the inner one whether the
  // answer is a date. A cancelled picker therefore sets the outer and leaves the inner empty.
  Picked picked;
  mobile::show_zelvi_date_picker(w.window, QDateTime(QDate(2026, 4, 2), QTime(15, 30)), "Expires on", w.options())
      .then(nullptr, [&](auto result) { picked = *result; });
  ASSERT_NE(w.wheels(), nullptr);
  EXPECT_EQ(w.wheels()->height(), 216);
  QTest::mouseClick(w.button("date_ok"), Qt::LeftButton);
  // The virtual timers were not advanced, so the answer must arrive with the click and not after a
  // closing animation.
  ASSERT_TRUE(picked.has_value());
  EXPECT_EQ(**picked, QDateTime(QDate(2026, 4, 2), QTime(0, 0)));
}

TEST(DatePicker, MonthAndYearGivesTheFirstDayAndCancelGivesNothing) {
  PickerWindow w(QSize(1000, 640));
  Picked picked;
  mobile::show_zelvi_date_picker(w.window, QDateTime(today, QTime(8, 0)), "Expiry", w.options(true, true))
      .then(nullptr, [&](auto result) { picked = *result; });
  // Month-and-year mode has no day wheel, so callers must check for null.
  EXPECT_EQ(w.wheels()->day_wheel(), nullptr);
  QTest::mouseClick(w.button("date_ok"), Qt::LeftButton);
  EXPECT_EQ(**picked, QDateTime(QDate(2026, 3, 1), QTime(0, 0)));

  Picked cancelled;
  mobile::show_zelvi_date_picker(w.window, std::nullopt, "Expiry", w.options()).then(nullptr, [&](auto result) {
    cancelled = *result;
  });
  QTest::mouseClick(w.button("date_cancel"), Qt::LeftButton);
  ASSERT_TRUE(cancelled.has_value());
  EXPECT_FALSE(cancelled->has_value());
}

// A click on a month or a year above or below the band picks it.
TEST(DatePicker, AClickOnARowOfAWheelPicksIt) {
  PickerWindow w(QSize(1000, 640));
  Picked picked;
  mobile::show_zelvi_date_picker(w.window, QDateTime(today, QTime()), "Expiry", w.options(true, true))
      .then(nullptr, [&](auto result) { picked = *result; });
  auto* wheels = w.wheels();
  ASSERT_NE(wheels, nullptr);
  // The selected row sits in the middle of the wheel, so a click n row heights below the middle
  // picks the nth next entry: March plus two rows is May.
  const int middle = wheels->month_wheel().height() / 2;
  const int row = static_cast<int>(ds::wheel_row_height);
  const int x = wheels->month_wheel().width() / 2;
  QTest::mouseClick(&wheels->month_wheel(), Qt::LeftButton, {}, QPoint(x, middle + 2 * row));
  EXPECT_EQ(wheels->selection(), QDate(2026, 5, 1));
  // The height was measured on the month wheel and is reused here, which needs both wheels to be
  // equally tall.
  QTest::mouseClick(&wheels->year_wheel(), Qt::LeftButton, {}, QPoint(wheels->year_wheel().width() / 2, middle + row));
  EXPECT_EQ(wheels->selection(), QDate(2027, 5, 1));
  // A click on the band itself picks nothing new.
  QTest::mouseClick(&wheels->month_wheel(), Qt::LeftButton, {}, QPoint(x, middle));
  EXPECT_EQ(wheels->selection(), QDate(2027, 5, 1));
  ASSERT_TRUE(ds::testing::grab_to_png(w.window, "date_picker_month_year_clicked"));
  QTest::mouseClick(w.button("date_ok"), Qt::LeftButton);
  ASSERT_TRUE(picked.has_value());
  EXPECT_EQ(**picked, QDateTime(QDate(2027, 5, 1), QTime(0, 0)));
}

TEST(DatePicker, TheWheelsRefuseThePastAndShortenTheDayWheel) {
  PickerWindow w(QSize(420, 700));
  mobile::show_zelvi_date_picker(w.window, QDateTime(today.addDays(-7), QTime()), "Expires on", w.options());
  auto* wheels = w.wheels();
  ASSERT_NE(wheels, nullptr);
  EXPECT_EQ(wheels->selection(), today);
  // Turning the day wheel up cannot go before today.
  QTest::keyClick(wheels->day_wheel(), Qt::Key_Up);
  EXPECT_EQ(wheels->selection(), today);
  // 31 January of next year, then February: the day becomes the 28th and the wheel shortens.
  wheels->set_selection(QDate(2027, 1, 31));
  // One step goes from January to February 2027. Day 31 does not exist there, so the selection
  // drops to 28 and the day wheel is rebuilt with 28 rows.
  QTest::keyClick(&wheels->month_wheel(), Qt::Key_Down);
  EXPECT_EQ(wheels->selection(), QDate(2027, 2, 28));
  EXPECT_EQ(wheels->day_wheel()->rows().size(), 28);
  EXPECT_EQ(wheels->year_wheel().rows().back(), "2056");
  // Month names follow the UI language.
  EXPECT_EQ(wheels->month_wheel().rows().front(), "January");
}

TEST(DatePicker, ADraggedDownSheetGivesNothingEvenAfterTurning) {
  PickerWindow w(QSize(420, 700));
  Picked picked;
  mobile::show_zelvi_date_picker(w.window, std::nullopt, "Expires on", w.options()).then(nullptr, [&](auto result) {
    picked = *result;
  });
  w.timers.advance(400ms);
  // Moves off the starting day first, so the test shows that a turned wheel alone is not an
  // answer.
  QTest::keyClick(w.wheels()->day_wheel(), Qt::Key_Down);
  auto& sheet = mobile::open_sheet_routes(w.window).at(0)->sheet();
  // Eight pixels below the top edge, in the middle, is where the sheet is grabbed. Dragging it
  // down by its full height dismisses it.
  const QPoint handle(sheet.width() / 2, 8);
  QTest::mousePress(&sheet, Qt::LeftButton, {}, handle);
  QTest::mouseMove(&sheet, handle + QPoint(0, sheet.height()));
  QTest::mouseRelease(&sheet, Qt::LeftButton, {}, handle + QPoint(0, sheet.height()));
  ASSERT_TRUE(picked.has_value());
  EXPECT_FALSE(picked->has_value());
}

// The narrow window shows the picker as a sheet, the wide one as a dialog.
TEST(DatePicker, Screenshots) {
  for (const auto brightness : {ds::Brightness::light, ds::Brightness::dark}) {
    PickerWindow narrow(QSize(420, 700), brightness);
    auto o = narrow.options();
    o.table = &AppLocalizations::zh();
    mobile::show_zelvi_date_picker(narrow.window, std::nullopt, "到期日", o);
    narrow.timers.advance(400ms);
    ASSERT_TRUE(ds::testing::grab_to_png(
        narrow.window, brightness == ds::Brightness::light ? "date_wheels_sheet_light" : "date_wheels_sheet_dark"));
    PickerWindow wide(QSize(900, 600), brightness);
    mobile::show_zelvi_date_picker(wide.window, std::nullopt, "Expires on", wide.options(true));
    wide.timers.advance(400ms);
    ASSERT_TRUE(ds::testing::grab_to_png(
        wide.window, brightness == ds::Brightness::light ? "date_wheels_dialog_light" : "date_wheels_dialog_dark"));
  }
}

}  // namespace date_picker_test
