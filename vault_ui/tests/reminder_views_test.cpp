// The reminder widgets offscreen: the frequency picker in both layouts and
// each mode, with screenshots at light and dark.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "app_core/models/local_calendar.hpp"
#include "app_core/services/vault_providers.hpp"
#include "app_core/tests/gui_test_support.hpp"
#include "app_core/tests/memory_vault_service.hpp"
#include "app_core/time/timers.hpp"
#include "design_system/testing/screenshot.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "design_system/widgets/zelvi_wheel.hpp"
#include "vault_ui/mobile/adaptive_menu.hpp"
#include "vault_ui/vault/reminder_badge_view.hpp"
#include "vault_ui/vault/reminder_cells.hpp"
#include "vault_ui/vault/reminder_frequency_view.hpp"
#include "vault_ui/watchtower/reminders_card.hpp"

namespace reminder_views_test {

namespace ds = design_system;
namespace cal = app_core::models::local_calendar;
using U = app_core::models::ReminderAnchorUnit;
using app_core::l10n::AppLocalizations;
using vault_ui::utils::ReminderFrequency;
using vault_ui::vault::FrequencyMode;

// local_midnight works in milliseconds since the epoch, while the test clock takes a WallTime.
base::WallTime wall_of(std::int64_t ms) { return base::WallTime(std::chrono::milliseconds(ms)); }

// A base class and not a member, because bases are constructed before members: the application
// must exist before a derived struct creates its QWidget member.
struct WidgetApp {
  WidgetApp() { ds::testing::ensure_widget_application(); }
};

// A themed, visible host for one or more frequency sheets. Its size matters: the options leave
// layout unset, so the 900 and 420 wide windows used below get different pickers.
struct Window : WidgetApp {
  explicit Window(QSize size, ds::Brightness brightness = ds::Brightness::light) {
    ds::install_theme(window, ds::ZelviTheme::of(brightness));
    window.resize(size);
    window.show();
  }
  template <class T>
  T* find(const char* name) const {
    // Widgets closed through deleteLater stay in the object tree until this event is delivered.
    // Flushing first keeps a second sheet's search from finding the body or button of the first
    // one under the same name.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return window.findChild<T*>(name);
  }
  // The options point into this Window and at the language table, so both must outlive the sheet.
  vault_ui::vault::FrequencySheetOptions options(const AppLocalizations& table = AppLocalizations::en()) {
    return {.scope = &scope, .table = &table, .clock = &clock, .layout = std::nullopt};
  }

  // 10:00 local time on 17 December 2026, which makes the picker's defaults predictable.
  base::testing::TestClock clock{wall_of(cal::local_midnight({2026, 12, 17}) + 10 * 3'600'000LL)};
  app_core::state::Scope scope;
  // Declared last so that it is destroyed first: its child widgets go while the scope and the
  // clock they may point to still exist.
  QWidget window;
};

// Turns a future into a slot the test can inspect. An empty slot means no answer yet. When T is
// itself optional, a filled slot holding an empty value means the sheet was cancelled.
template <class T>
std::shared_ptr<std::optional<T>> capture(app_core::async::Future<T, std::monostate> future) {
  // Shared by the callback and the caller, so it stays valid whichever of them lets go first.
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
  // The same 216 that the chip-size cases use as their height limit.
  EXPECT_EQ(body->picker_area().height(), 216);
  EXPECT_EQ(body->summary_box().height(), 68);
  EXPECT_EQ(body->width(), 360);
  wide.find<ds::ZelviButton>("frequency_ok")->click();
  // No events are run between the click and this check, so OK has to deliver its answer within the
  // click itself.
  ASSERT_TRUE(picked->has_value());
  EXPECT_EQ(**picked, start);

  // Opens a second sheet in the same window, to show that answering the first leaves it usable.
  auto cancelled = capture(vault_ui::vault::show_reminder_frequency_sheet(wide.window, start, wide.options()));
  wide.find<ds::ZelviButton>("frequency_cancel")->click();
  // Cancelling must still complete the future: the outer optional is filled and the inner one is
  // empty. A caller waiting on the answer would otherwise hang.
  ASSERT_TRUE(cancelled->has_value());
  EXPECT_FALSE(cancelled->value());
}

TEST(FrequencySheet, TheNarrowSheetAnswersTheTurnedWheels) {
  // Narrow enough to bring up wheels in place of the wide layout's picker.
  Window narrow(QSize(420, 760));
  auto o = narrow.options();
  auto picked =
      capture(vault_ui::vault::show_reminder_frequency_sheet(narrow.window, ReminderFrequency::every_days(30), o));
  auto* body = narrow.find<vault_ui::vault::FrequencyBody>("frequency_body");
  ASSERT_NE(body, nullptr);
  auto* days = narrow.find<ds::ZelviWheel>("days");
  ASSERT_NE(days, nullptr);
  // Rows count from zero while days count from one, so 30 days sits on row 29, and row 6 below
  // answers 7 days.
  EXPECT_EQ(days->current(), 29);
  EXPECT_EQ(days->rows().front().toStdString(), "1 days");
  days->set_current(6);
  narrow.find<ds::ZelviButton>("frequency_ok")->click();
  ASSERT_TRUE(picked->has_value());
  EXPECT_EQ(**picked, ReminderFrequency::every_days(7));
}

TEST(FrequencySheet, Screenshots) {
  // One picture to take. narrow chooses the window size, and the layout follows from that.
  struct Shot {
    const char* name;
    ReminderFrequency start;
    bool narrow;
    const AppLocalizations* table;
  };
  // Between them the rows cover the four modes, both layouts and both languages; with two
  // brightnesses that makes eight images.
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
      // A fresh window per shot, so no sheet or theme carries over to the next picture.
      Window window(shot.narrow ? QSize(420, 760) : QSize(900, 640), brightness);
      auto picked = capture(
          vault_ui::vault::show_reminder_frequency_sheet(window.window, shot.start, window.options(*shot.table)));
      // Waits for the body to be visible, then drains what is still queued, so the image is not
      // taken before the sheet is up.
      ASSERT_TRUE(app_core::testing::process_events_until([&] {
        auto* body = window.find<vault_ui::vault::FrequencyBody>("frequency_body");
        return body != nullptr && body->isVisible();
      }));
      ASSERT_TRUE(app_core::testing::process_pending_events());
      // Gives names such as reminder_frequency_days_light; name and brightness together keep the
      // eight files apart.
      const std::string name =
          std::string("reminder_frequency_") + shot.name + (brightness == ds::Brightness::light ? "_light" : "_dark");
      ASSERT_TRUE(ds::testing::grab_to_png(window.window, name));
    }
  }
}

namespace svc = app_core::services;
using app_core::models::ItemReminder;
using app_core::models::ReminderAnchor;
using app_core::models::ReminderKind;
using app_core::models::TimeMs;
using app_core::models::VaultItem;

// An in-memory vault that notes which items were marked done. Tests look at the calls, since the
// override leaves the stored item and its due date as they were.
class RecordingVault final : public app_core::testing::MemoryVaultService {
 public:
  explicit RecordingVault(const base::Clock& clock) : app_core::testing::MemoryVaultService(clock) {}
  // Takes the item by value, so a test can add it and go on using its own copy to build a row.
  void add(VaultItem item) { create(app_core::models::share(std::move(item))); }
  // Answers at once from details, which is separate from what add() stores. An id without an entry
  // gives a null pointer, not an error.
  svc::Task<app_core::models::VaultItemPtr> fetch_detail(const std::string& id) override {
    const auto found = details.find(id);
    return svc::Task<app_core::models::VaultItemPtr>::ready(found == details.end() ? nullptr : found->second);
  }
  // Records the id and reports success without calling the base class, so nothing is rescheduled
  // or cleared.
  svc::Task<void> mark_reminder_done(const std::string& id) override {
    marked.push_back(id);
    return svc::done_task();
  }
  std::map<std::string, app_core::models::VaultItemPtr> details;
  std::vector<std::string> marked;
};

// A notifier with three states: true and false answer straight away, and an empty answer stands
// for a permission still being looked up.
class FixedNotifier final : public svc::ReminderNotifier {
 public:
  explicit FixedNotifier(std::optional<bool> answer) : answer_(answer) {}
  bool can_notify() const override { return true; }
  svc::Task<bool> has_permission() override {
    if (answer_) return svc::Task<bool>::ready(*answer_);
    // Nothing fulfils this promise, so the future stays pending for as long as the notifier lives.
    return promise_.future();  // still loading
  }
  // Grants on request whatever answer_ holds and counts the calls, so a test can tell asking from
  // merely checking.
  svc::Task<bool> ensure_permission() override {
    ++asked;
    return svc::Task<bool>::ready(true);
  }
  int asked = 0;

 private:
  std::optional<bool> answer_;
  app_core::async::Promise<bool, svc::ServiceError> promise_;
};

// Collects toast texts in order, whichever of the three methods showed them. Durations, action
// labels and callbacks are dropped, so a toast's action cannot run here.
class CountingToasts final : public vault_ui::utils::ToastPresenter {
 public:
  void show(const std::string& message) override { shown.push_back(message); }
  void show_with_action(const std::string& message, std::chrono::milliseconds, const std::string&,
                        std::function<void()>) override {
    shown.push_back(message);
  }
  void show_error(const std::string& message) override { shown.push_back(message); }
  std::vector<std::string> shown;
};

// Everything a reminder widget needs around it: services, clock, toasts and a window. Declaration
// order matters: vault is built from clock, and scope takes both vault and notifier for its
// overrides, so those three must come before scope.
struct ReminderScreen : WidgetApp {
  ReminderScreen(ds::Brightness brightness, std::optional<bool> permission, const AppLocalizations& language)
      : table(language),
        notifier(std::make_shared<FixedNotifier>(permission)),
        scope({app_core::state::override_value(svc::vault_service_provider, std::shared_ptr<svc::VaultService>(vault)),
               app_core::state::override_value(svc::reminder_notifier_provider,
                                               std::shared_ptr<svc::ReminderNotifier>(notifier))}) {
    ds::install_theme(window, ds::ZelviTheme::of(brightness));
    window.resize(520, 420);
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(16, 16, 16, 16);
    // Keeps rows at the top at their own height; without it a lone widget would be spread over the
    // whole window.
    column->setAlignment(Qt::AlignTop);
  }
  TimeMs midnight(int y, int m, int d) const { return cal::local_midnight({y, m, d}); }
  // Hands out pointers to this screen's members, so widgets built with the context must be gone
  // before the screen is.
  vault_ui::vault::ReminderViewContext context() {
    return {.scope = &scope, .table = &table, .toasts = &toasts, .clock = &clock, .layout = std::nullopt};
  }
  // The due date and the reminder are set separately, so an item can be due without carrying its
  // reminder, as a list entry does. The lead of 30 days decides what is near enough to show.
  VaultItem item(std::string id, std::string title, app_core::models::ItemKind kind, std::optional<TimeMs> due,
                 std::optional<ItemReminder> reminder) {
    VaultItem v;
    v.id = std::move(id);
    v.title = std::move(title);
    v.kind = kind;
    v.reminder_due_at = due;
    v.reminder_lead_days = 30;
    v.reminder = std::move(reminder);
    return v;
  }

  const AppLocalizations& table;
  // 20:00 on 17 December: an item due at that day's midnight is twenty hours past yet still counts
  // as today.
  base::testing::TestClock clock{wall_of(cal::local_midnight({2026, 12, 17}) + 20 * 3'600'000LL)};
  std::shared_ptr<RecordingVault> vault = std::make_shared<RecordingVault>(clock);
  std::shared_ptr<FixedNotifier> notifier;
  app_core::state::Scope scope;
  CountingToasts toasts;
  // Last member, so it is destroyed first and takes its child widgets along while the services
  // still exist.
  QWidget window;
};

TEST(ReminderRow, DueRowsOfferTheirActionAndMutedRowsDoNot) {
  ReminderScreen screen(ds::Brightness::light, true, AppLocalizations::en());
  // The next date is 16 December and the clock says the 17th, so this monthly reminder is one day
  // overdue.
  const ItemReminder done_monthly{
      .kind = ReminderKind::Recurring,
      .anchor = ReminderAnchor{.unit = U::Month, .day = 16, .next_at = screen.midnight(2026, 12, 16)},
      .lead_days = 7};
  auto due = screen.item("a", "Phone", app_core::models::ItemKind::Login, screen.midnight(2026, 12, 16), done_monthly);
  screen.vault->add(due);
  // A stack widget with a parent has to be declared after the screen. It is then destroyed first
  // and leaves the parent's child list; otherwise the window would try to delete a stack object.
  vault_ui::vault::ItemReminderRow row(app_core::models::share(due), screen.context(), &screen.window);
  ASSERT_NE(row.action(), nullptr);
  // The vault's task is already complete, and no events are run before the checks, so both the
  // mark and the toast must result from the press directly.
  row.action()->press();
  EXPECT_EQ(screen.vault->marked, std::vector<std::string>{"a"});
  EXPECT_EQ(screen.toasts.shown, std::vector<std::string>{"“Phone” done — next one scheduled"});

  // 26 January is 40 days after the clock's date, beyond the 30-day lead, so the row offers no
  // action and takes the secondary tint.
  auto later = screen.item("b", "Passport", app_core::models::ItemKind::Passport, screen.midnight(2027, 1, 26),
                           ItemReminder{.kind = ReminderKind::Expiry, .due_at = screen.midnight(2027, 1, 26)});
  vault_ui::vault::ItemReminderRow muted(app_core::models::share(later), screen.context(), &screen.window);
  EXPECT_EQ(muted.action(), nullptr);
  EXPECT_EQ(muted.content()->tint, vault_ui::vault::ReminderTint::secondary);
}

TEST(ReminderActionButtonView, AListedItemShowsItsButtonOnceTheDetailArrives) {
  ReminderScreen screen(ds::Brightness::light, true, AppLocalizations::en());
  auto listed =
      screen.item("c", "Card", app_core::models::ItemKind::CreditCard, screen.midnight(2026, 12, 20), std::nullopt);
  // A copy, so listed keeps its empty reminder and the button can learn of one just from the
  // detail.
  auto detail = listed;
  detail.reminder = ItemReminder{.kind = ReminderKind::Expiry, .due_at = screen.midnight(2026, 12, 20)};
  screen.vault->details["c"] = app_core::models::share(detail);
  vault_ui::vault::ReminderActionButton button(app_core::models::share(listed), true, screen.context(), &screen.window);
  // The detail comes from a task that is already complete, so the reminder is there as soon as the
  // constructor returns.
  EXPECT_TRUE(button.reminder());
  EXPECT_TRUE(vault_ui::vault::offers_stop_gesture(button.reminder()));
}

TEST(RemindersCardView, TheCardListsEveryDueItemAndTheBannerOnlyForADefiniteNo) {
  // Denied, granted and still loading. The banner is expected for the first alone, so a pending
  // lookup must not be treated as a refusal.
  for (const std::optional<bool> permission :
       {std::optional<bool>(false), std::optional<bool>(true), std::optional<bool>()}) {
    ReminderScreen screen(ds::Brightness::light, permission, AppLocalizations::en());
    screen.vault->add(screen.item("late", "Gym", app_core::models::ItemKind::Membership, screen.midnight(2026, 12, 16),
                                  std::nullopt));
    screen.vault->add(
        screen.item("soon", "Visa", app_core::models::ItemKind::CreditCard, screen.midnight(2027, 1, 6), std::nullopt));
    // Binds the list after the items are added and before the card is built, because the rows are
    // counted without running any events.
    svc::bind_item_list(screen.scope);
    vault_ui::watchtower::RemindersCard card(
        screen.context(), [] {}, &screen.window);
    // Both fall inside the window: Gym was due yesterday, and Visa on 6 January is 20 days off,
    // within its 30-day lead. The overdue one comes first.
    EXPECT_EQ(card.rows().size(), 2u);
    EXPECT_EQ(card.rows().front()->objectName().toStdString(), "remind-late");
    EXPECT_EQ(card.shows_banner(), permission == std::optional<bool>(false));
  }
}

TEST(RemindersCardView, TurnOnAsksThroughTheNudgeEvenAfterNotNow) {
  ReminderScreen screen(ds::Brightness::light, false, AppLocalizations::en());
  screen.vault->add(
      screen.item("late", "Gym", app_core::models::ItemKind::Membership, screen.midnight(2026, 12, 16), std::nullopt));
  svc::bind_item_list(screen.scope);
  // Created with new because the window owns it as its parent, unlike the stack card above.
  auto* card = new vault_ui::watchtower::RemindersCard(screen.context(), {}, &screen.window);
  screen.window.layout()->addWidget(card);
  screen.window.show();
  ASSERT_TRUE(card->shows_banner());
  QTest::mouseClick(card->banner(), Qt::LeftButton);
  QWidget* confirm = nullptr;
  // The nudge may take a few event rounds to appear. The result of the wait is not used, since the
  // pointer it leaves behind is checked next.
  app_core::testing::process_events_until([&] {
    confirm = screen.window.findChild<QWidget*>("guide_confirm");
    return confirm != nullptr && confirm->isVisible();
  });
  ASSERT_NE(confirm, nullptr) << "the banner opens the reminder nudge";
  QTest::mouseClick(confirm, Qt::LeftButton);
  // Waits for the first request. Comparing with exactly 1 afterwards also catches a confirm that
  // asks twice in a row.
  app_core::testing::process_events_until([&] { return screen.notifier->asked > 0; });
  EXPECT_EQ(screen.notifier->asked, 1) << "confirming asks the platform";
}

TEST(RemindersCardView, ALongPressOffersStopRemindingOnlyForAnExpiryReminder) {
  ReminderScreen screen(ds::Brightness::light, true, AppLocalizations::en());
  screen.window.resize(420, 700);
  screen.window.show();
  // A recurring reminder counted in days, without an anchor. It is as overdue as the card below,
  // so the kind alone makes the difference.
  auto monthly = screen.item("m", "Gym", app_core::models::ItemKind::Membership, screen.midnight(2026, 12, 16),
                             ItemReminder{.kind = ReminderKind::Recurring, .interval_days = 30, .lead_days = 7});
  auto card = screen.item("e", "Visa", app_core::models::ItemKind::CreditCard, screen.midnight(2026, 12, 16),
                          ItemReminder{.kind = ReminderKind::Expiry, .due_at = screen.midnight(2026, 12, 16)});
  for (const auto& v : {monthly, card}) screen.vault->add(v);
  vault_ui::watchtower::RemindersCardRow recurring_row(app_core::models::share(monthly), false, screen.context(),
                                                       &screen.window);
  // long_press reports whether it had something to offer; for a recurring reminder it returns
  // false and opens no menu.
  EXPECT_FALSE(recurring_row.long_press());
  vault_ui::watchtower::RemindersCardRow expiry_row(app_core::models::share(card), true, screen.context(),
                                                    &screen.window);
  EXPECT_EQ(expiry_row.objectName().toStdString(), "remind-e");
  ASSERT_TRUE(expiry_row.long_press());
  // In this 420 wide window the menu is a sheet whose rows may not exist right after the press,
  // hence the wait.
  ASSERT_TRUE(app_core::testing::process_events_until(
      [&] { return !screen.window.findChildren<vault_ui::mobile::AdaptiveMenuRow*>().empty(); }));
  auto rows = screen.window.findChildren<vault_ui::mobile::AdaptiveMenuRow*>();
  // Exactly one entry, which also makes sure that the click on the first row hits the intended
  // one.
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows.front()->label().toStdString(), "Stop reminding");
  QTest::mouseClick(rows.front(), Qt::LeftButton);
  // Gives up after two seconds; a timeout then shows as a failed comparison below.
  app_core::testing::process_events_until([&] { return !screen.vault->marked.empty(); }, std::chrono::seconds(2));
  // Stopping an expiry reminder goes through the same mark_reminder_done call as finishing a
  // recurring one, and the toast text is what differs.
  EXPECT_EQ(screen.vault->marked, std::vector<std::string>{"e"});
  EXPECT_EQ(screen.toasts.shown, std::vector<std::string>{"No more reminders for “Visa”"});
}

TEST(RemindersCardView, InAWideWindowTheLongPressMenuDropsUnderTheRowInsteadOfASheet) {
  ReminderScreen screen(ds::Brightness::light, true, AppLocalizations::en());
  // Wide enough for the dropdown form of the menu, where the previous case used 420.
  screen.window.resize(1100, 760);
  screen.window.show();
  auto card = screen.item("e", "Visa", app_core::models::ItemKind::CreditCard, screen.midnight(2026, 12, 16),
                          ItemReminder{.kind = ReminderKind::Expiry, .due_at = screen.midnight(2026, 12, 16)});
  screen.vault->add(card);
  auto* row = new vault_ui::watchtower::RemindersCardRow(app_core::models::share(card), false, screen.context(),
                                                         &screen.window);
  // The row is laid out and shown first, because the menu is placed relative to it.
  screen.window.layout()->addWidget(row);
  row->show();
  ASSERT_TRUE(row->long_press());
  // Looked up without waiting, so the overlay has to exist when long_press returns.
  auto* menu = screen.window.findChild<QWidget*>("zelvi_menu_overlay");
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(menu->isVisible());
  // Neither sheet rows nor an open sheet route may exist, so the two forms of the menu cannot
  // appear together.
  EXPECT_TRUE(screen.window.findChildren<vault_ui::mobile::AdaptiveMenuRow*>().isEmpty());
  EXPECT_TRUE(vault_ui::mobile::open_sheet_routes(screen.window).empty());
  // Chooses the entry from the keyboard: Down moves to it and Return activates it.
  QTest::keyClick(menu, Qt::Key_Down);
  QTest::keyClick(menu, Qt::Key_Return);
  app_core::testing::process_events_until([&] { return !screen.vault->marked.empty(); }, std::chrono::seconds(2));
  EXPECT_EQ(screen.vault->marked, std::vector<std::string>{"e"});
}

TEST(ReminderViews, Screenshots) {
  for (const auto brightness : {ds::Brightness::light, ds::Brightness::dark}) {
    const char* suffix = brightness == ds::Brightness::light ? "_light" : "_dark";
    // Permission is refused, so the card is pictured with its banner.
    ReminderScreen screen(brightness, false, AppLocalizations::en());
    // The three items cover one day overdue, due today and 20 days ahead. The first two also get a
    // row of their own, and the card is built from the full list.
    auto overdue = screen.item(
        "late", "Gym membership", app_core::models::ItemKind::Membership, screen.midnight(2026, 12, 16),
        ItemReminder{.kind = ReminderKind::Expiry, .due_at = screen.midnight(2026, 12, 16), .note = "Renew online"});
    auto today = screen.item(
        "today", "github.com", app_core::models::ItemKind::Login, screen.midnight(2026, 12, 17),
        ItemReminder{.kind = ReminderKind::Recurring,
                     .anchor = ReminderAnchor{.unit = U::Month, .day = 17, .next_at = screen.midnight(2026, 12, 17)},
                     .lead_days = 7});
    auto soon = screen.item("soon", "Visa card", app_core::models::ItemKind::CreditCard, screen.midnight(2027, 1, 6),
                            ItemReminder{.kind = ReminderKind::Expiry, .due_at = screen.midnight(2027, 1, 6)});
    for (const auto& v : {overdue, today, soon}) screen.vault->add(v);
    svc::bind_item_list(screen.scope);
    // The cast holds because the ReminderScreen constructor installs a QVBoxLayout.
    auto* column = static_cast<QVBoxLayout*>(screen.window.layout());
    column->addWidget(
        new vault_ui::vault::ItemReminderRow(app_core::models::share(overdue), screen.context(), &screen.window));
    column->addWidget(
        new vault_ui::vault::ItemReminderRow(app_core::models::share(today), screen.context(), &screen.window));
    column->addWidget(new vault_ui::watchtower::RemindersCard(
        screen.context(), [] {}, &screen.window));
    screen.window.show();
    // Waits for the window to be exposed and then drains the queue, so the picture shows finished
    // layouts.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen.window));
    ASSERT_TRUE(app_core::testing::process_pending_events());
    ASSERT_TRUE(ds::testing::grab_to_png(screen.window, std::string("reminder_row_and_card") + suffix));
  }
}

// Stands in for the item editor: a credit card whose fields say February 2027. Other field keys
// read as empty text, and with no stored reminder the draft starts switched off.
class CardEditor final : public vault_ui::vault::ReminderDraftHost {
 public:
  app_core::models::ItemKind kind() const override { return app_core::models::ItemKind::CreditCard; }
  std::string field_text(std::string_view key) const override {
    if (key == "expiry_month") return "2";
    if (key == "expiry_year") return "2027";
    return {};
  }
  std::optional<ItemReminder> stored_reminder() const override { return std::nullopt; }
};

TEST(ReminderCellsView, CellsFollowTheChosenKindAndTheirPickers) {
  for (const auto brightness : {ds::Brightness::light, ds::Brightness::dark}) {
    const char* suffix = brightness == ds::Brightness::light ? "_light" : "_dark";
    ReminderScreen screen(brightness, true, AppLocalizations::en());
    screen.window.resize(900, 640);
    // Declared before the draft and the cells, which refer to it, so it outlives both.
    CardEditor editor;
    vault_ui::vault::ReminderDraft draft(editor, screen.clock);
    vault_ui::vault::ReminderCells cells(draft,
                                         {.scope = &screen.scope,
                                          .table = &AppLocalizations::en(),
                                          .clock = &screen.clock,
                                          .layout = vault_ui::shell::LayoutMode::desktop},
                                         &screen.window);
    cells.setFixedWidth(460);
    static_cast<QVBoxLayout*>(screen.window.layout())->addWidget(&cells);
    screen.window.show();
    // With the reminder off a single cell remains; the expiry kind below brings the number to
    // three.
    EXPECT_EQ(cells.cell_count(), 1);
    ASSERT_TRUE(ds::testing::grab_to_png(screen.window, std::string("reminder_cells_off") + suffix));

    // Takes the reminder from the expiry fields. The draft is changed directly and not through the
    // cells, so the test calls rebuild itself.
    draft.sync_reminder_with_expiry();
    cells.rebuild();
    EXPECT_EQ(cells.cell_count(), 3);
    ASSERT_TRUE(ds::testing::grab_to_png(screen.window, std::string("reminder_cells_expiry") + suffix));

    // With nothing else chosen, recurring starts as monthly on today's date, the 17th.
    draft.pick(ReminderKind::Recurring);
    cells.rebuild();
    cells.pick_frequency();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto* body = screen.window.findChild<vault_ui::vault::FrequencyBody*>("frequency_body");
    ASSERT_NE(body, nullptr);
    // The model is changed behind the view, so refresh() has to bring the body up to date. The set
    // {17} becomes {1, 17}, and the rule's day is then the lower one, 1.
    body->model().toggle_month_day(1);
    body->refresh();
    screen.window.findChild<ds::ZelviButton*>("frequency_ok")->click();
    EXPECT_EQ(draft.anchor(), (ReminderAnchor{.unit = U::Month, .day = 1, .days = {1, 17}}));
    // The sheet has to be gone before the last picture. Deferred deletions are flushed inside the
    // condition, because ordinary event processing does not deliver them.
    ASSERT_TRUE(app_core::testing::process_events_until([&] {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      auto* open = screen.window.findChild<vault_ui::vault::FrequencyBody*>("frequency_body");
      return open == nullptr || !open->isVisible();
    }));
    ASSERT_TRUE(ds::testing::grab_to_png(screen.window, std::string("reminder_cells_recurring") + suffix));
  }
}

TEST(ReminderCellsView, APickerAnswerAfterTheCellsCloseIsDropped) {
  ReminderScreen screen(ds::Brightness::light, true, AppLocalizations::en());
  screen.window.resize(900, 640);
  screen.window.show();
  CardEditor editor;
  vault_ui::vault::ReminderDraft draft(editor, screen.clock);
  draft.pick(ReminderKind::Recurring);
  // On the heap, so the test can delete the cells while their picker is still open.
  auto* cells = new vault_ui::vault::ReminderCells(draft,
                                                   {.scope = &screen.scope,
                                                    .table = &AppLocalizations::en(),
                                                    .clock = &screen.clock,
                                                    .layout = vault_ui::shell::LayoutMode::desktop},
                                                   &screen.window);
  cells->pick_frequency();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  auto* body = screen.window.findChild<vault_ui::vault::FrequencyBody*>("frequency_body");
  ASSERT_NE(body, nullptr);
  // Choosing weeks makes a late answer visible: if it were applied, the draft's unit would change
  // from Month to Week.
  body->model().set_mode(FrequencyMode::Week);
  // Order matters here: the cells go first and OK is clicked afterwards. The sheet hangs in the
  // window and not under the cells, so its button is still there to click.
  delete cells;
  screen.window.findChild<ds::ZelviButton*>("frequency_ok")->click();
  // The draft outlives the cells, so it can still be read, and it must keep the monthly rule it
  // had before the picker opened.
  EXPECT_EQ(draft.anchor().unit, U::Month);
}

}  // namespace reminder_views_test
