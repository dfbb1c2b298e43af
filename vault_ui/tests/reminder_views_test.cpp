// The reminder widgets offscreen: the frequency picker in both layouts and
// each mode, with screenshots at light and dark.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QWidget>

#include "app_core/models/local_calendar.hpp"
#include "app_core/tests/gui_test_support.hpp"
#include "app_core/time/timers.hpp"
#include "design_system/testing/screenshot.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "design_system/widgets/zelvi_wheel.hpp"
#include "vault_ui/vault/reminder_frequency_view.hpp"

namespace reminder_views_test {

namespace ds = design_system;
namespace cal = app_core::models::local_calendar;
using U = app_core::models::ReminderAnchorUnit;
using vault_ui::l10n::AppLocalizations;
using vault_ui::utils::ReminderFrequency;
using vault_ui::vault::FrequencyMode;

base::WallTime wall_of(std::int64_t ms) { return base::WallTime(std::chrono::milliseconds(ms)); }

struct WidgetApp {
  WidgetApp() { ds::testing::ensure_widget_application(); }
};

struct Window : WidgetApp {
  explicit Window(QSize size, ds::Brightness brightness = ds::Brightness::light) {
    ds::install_theme(window, ds::ZelviTheme::of(brightness));
    window.resize(size);
    window.show();
  }
  template <class T>
  T* find(const char* name) const {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return window.findChild<T*>(name);
  }
  vault_ui::vault::FrequencySheetOptions options(const AppLocalizations& table = AppLocalizations::en()) {
    return {.scope = &scope, .table = &table, .clock = &clock, .layout = std::nullopt};
  }

  base::testing::TestClock clock{wall_of(cal::local_midnight({2026, 12, 17}) + 10 * 3'600'000LL)};
  app_core::state::Scope scope;
  QWidget window;
};

template <class T>
std::shared_ptr<std::optional<T>> capture(app_core::async::Future<T, std::monostate> future) {
  auto slot = std::make_shared<std::optional<T>>();
  future.then(nullptr, [slot](auto result) { slot->emplace(std::move(*result)); });
  return slot;
}

TEST(FrequencySheet, OkUnchangedAnswersTheStartAndCancelAnswersNone) {
  Window wide(QSize(900, 640));
  const auto start = ReminderFrequency::by_rule({.unit = U::Week, .weekday = 1, .weekdays = {1, 3}});
  auto picked = capture(vault_ui::vault::show_reminder_frequency_sheet(wide.window, start, wide.options()));
  auto* body = wide.find<vault_ui::vault::FrequencyBody>("frequency_body");
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->model().mode(), FrequencyMode::Week);
  EXPECT_EQ(body->picker_area().height(), 216);
  EXPECT_EQ(body->summary_box().height(), 68);
  EXPECT_EQ(body->width(), 360);
  wide.find<ds::ZelviButton>("frequency_ok")->click();
  ASSERT_TRUE(picked->has_value());
  EXPECT_EQ(**picked, start);

  auto cancelled = capture(vault_ui::vault::show_reminder_frequency_sheet(wide.window, start, wide.options()));
  wide.find<ds::ZelviButton>("frequency_cancel")->click();
  ASSERT_TRUE(cancelled->has_value());
  EXPECT_FALSE(cancelled->value());
}

TEST(FrequencySheet, TheNarrowSheetAnswersTheTurnedWheels) {
  Window narrow(QSize(420, 760));
  auto o = narrow.options();
  auto picked =
      capture(vault_ui::vault::show_reminder_frequency_sheet(narrow.window, ReminderFrequency::every_days(30), o));
  auto* body = narrow.find<vault_ui::vault::FrequencyBody>("frequency_body");
  ASSERT_NE(body, nullptr);
  auto* days = narrow.find<ds::ZelviWheel>("days");
  ASSERT_NE(days, nullptr);
  EXPECT_EQ(days->current(), 29);
  EXPECT_EQ(days->rows().front().toStdString(), "1 days");
  days->set_current(6);
  narrow.find<ds::ZelviButton>("frequency_ok")->click();
  ASSERT_TRUE(picked->has_value());
  EXPECT_EQ(**picked, ReminderFrequency::every_days(7));
}

TEST(FrequencySheet, Screenshots) {
  struct Shot {
    const char* name;
    ReminderFrequency start;
    bool narrow;
    const AppLocalizations* table;
  };
  const std::vector<Shot> shots = {
      {"days", ReminderFrequency::every_days(30), false, &AppLocalizations::en()},
      {"weekly", ReminderFrequency::by_rule({.unit = U::Week, .weekday = 1, .weekdays = {1, 3}}), false,
       &AppLocalizations::en()},
      {"monthly", ReminderFrequency::by_rule({.unit = U::Month, .day = 15, .days = {15, 31}}), true,
       &AppLocalizations::zh()},
      {"months", ReminderFrequency::by_rule({.unit = U::HalfYear, .month = 2, .day = 10}), true,
       &AppLocalizations::en()},
  };
  for (const auto brightness : {ds::Brightness::light, ds::Brightness::dark}) {
    for (const auto& shot : shots) {
      Window window(shot.narrow ? QSize(420, 760) : QSize(900, 640), brightness);
      auto picked = capture(
          vault_ui::vault::show_reminder_frequency_sheet(window.window, shot.start, window.options(*shot.table)));
      QTest::qWait(350);
      const std::string name =
          std::string("reminder_frequency_") + shot.name + (brightness == ds::Brightness::light ? "_light" : "_dark");
      ASSERT_TRUE(ds::testing::grab_to_png(window.window, name));
    }
  }
}

}  // namespace reminder_views_test
