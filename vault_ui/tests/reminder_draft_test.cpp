#include "vault_ui/vault/reminder_draft.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "app_core/models/local_calendar.hpp"
#include "app_core/services/vault_providers.hpp"
#include "app_core/tests/scoped_zone.hpp"

namespace reminder_draft_test {

namespace cal = app_core::models::local_calendar;
using app_core::models::ItemKind;
using app_core::models::ItemReminder;
using app_core::models::ReminderAnchor;
using app_core::models::ReminderKind;
using app_core::models::TimeMs;
using U = app_core::models::ReminderAnchorUnit;
using vault_ui::utils::ReminderFrequency;
using vault_ui::vault::ReminderDraft;

class FakeEditor final : public vault_ui::vault::ReminderDraftHost {
 public:
  ItemKind kind() const override { return kind_; }
  std::string field_text(std::string_view key) const override {
    const auto found = fields.find(std::string(key));
    return found == fields.end() ? std::string() : found->second;
  }
  std::optional<ItemReminder> stored_reminder() const override { return stored; }

  ItemKind kind_ = ItemKind::CreditCard;
  std::map<std::string, std::string> fields;
  std::optional<ItemReminder> stored;
};

base::WallTime wall_of(TimeMs ms) { return base::WallTime(std::chrono::milliseconds(ms)); }

class Draft : public ::testing::TestWithParam<const char*> {
 protected:
  TimeMs midnight(int y, int m, int d) const { return cal::local_midnight({y, m, d}); }
  std::string due_text(const ReminderDraft& draft) const { return draft.due_ctrl().text().toStdString(); }

  app_core::testing::ScopedZone zone_{GetParam()};
  base::testing::TestClock clock_{wall_of(cal::local_midnight({2026, 12, 17}) + 22 * 3'600'000LL)};
  FakeEditor editor_;
};

TEST_P(Draft, ACardExpiringInFebruaryGetsAnExpiryReminderAtItsLastLocalMidnight) {
  editor_.fields = {{"expiry_month", " 2 "}, {"expiry_year", "2027"}};
  ReminderDraft draft(editor_, clock_);
  EXPECT_EQ(draft.expiry_date(), midnight(2027, 2, 28));
  draft.sync_reminder_with_expiry();
  const auto saved = draft.reminder_from_draft();
  ASSERT_TRUE(saved);
  EXPECT_EQ(*saved, (ItemReminder{.kind = ReminderKind::Expiry, .due_at = midnight(2027, 2, 28), .lead_days = 30}));
  EXPECT_TRUE(draft.due_from_expiry());
}

TEST_P(Draft, BadExpiryFieldsGiveNoDate) {
  const std::vector<std::map<std::string, std::string>> bad = {
      {{"expiry_month", "13"}, {"expiry_year", "2027"}},
      {{"expiry_month", "x"}, {"expiry_year", "2027"}},
      {{"expiry_month", "3"}},
  };
  for (const auto& fields : bad) {
    editor_.fields = fields;
    ReminderDraft draft(editor_, clock_);
    draft.sync_reminder_with_expiry();
    EXPECT_FALSE(draft.expiry_date());
    EXPECT_FALSE(draft.reminder());
  }
  editor_.kind_ = ItemKind::Passport;
  editor_.fields = {{"expires_at", "2030-06-31"}};
  EXPECT_FALSE(ReminderDraft(editor_, clock_).expiry_date());
  editor_.fields = {{"expires_at", "2030-06-30"}};
  EXPECT_EQ(ReminderDraft(editor_, clock_).expiry_date(), midnight(2030, 6, 30));
}

TEST_P(Draft, OffSavesNoneAndStopsTheAutomaticReminderUntilTheEditorCloses) {
  editor_.fields = {{"expiry_month", "2"}, {"expiry_year", "2027"}};
  ReminderDraft draft(editor_, clock_);
  draft.pick(std::nullopt);
  draft.sync_reminder_with_expiry();
  EXPECT_FALSE(draft.reminder_from_draft());
  editor_.fields["expiry_month"] = "3";
  draft.sync_reminder_with_expiry();
  EXPECT_FALSE(draft.reminder());
  // Opened to focus the reminder, the sync is forced.
  draft.after_details_loaded(true);
  ASSERT_TRUE(draft.reminder());
  EXPECT_EQ(due_text(draft), "2027-03-31");
  // The next opening starts without "Off".
  ReminderDraft reopened(editor_, clock_);
  reopened.sync_reminder_with_expiry();
  EXPECT_TRUE(reopened.reminder_from_draft());
}

TEST_P(Draft, AHandPickedDueDateIsNeverOverwritten) {
  editor_.fields = {{"expiry_month", "2"}, {"expiry_year", "2027"}};
  ReminderDraft draft(editor_, clock_);
  draft.sync_reminder_with_expiry();
  editor_.fields["expiry_month"] = "4";
  draft.sync_reminder_with_expiry();
  EXPECT_EQ(due_text(draft), "2027-04-30");
  draft.set_picked_due({2027, 1, 9});
  EXPECT_FALSE(draft.due_from_expiry());
  editor_.fields["expiry_month"] = "5";
  draft.sync_reminder_with_expiry(true);
  EXPECT_EQ(due_text(draft), "2027-01-09");
  EXPECT_EQ(draft.reminder_from_draft()->due_at, midnight(2027, 1, 9));
  // A due date cleared by hand follows the field again.
  draft.due_ctrl().set_text("  ");
  draft.sync_reminder_with_expiry();
  EXPECT_EQ(due_text(draft), "2027-05-31");
}

TEST_P(Draft, AnUnchangedDueDateKeepsLastDoneAChangedOneClearsIt) {
  editor_.kind_ = ItemKind::Passport;
  editor_.fields = {{"expires_at", "2027-03-01"}};
  const TimeMs done = midnight(2026, 12, 1) + 3'600'000;
  editor_.stored =
      ItemReminder{.kind = ReminderKind::Expiry, .due_at = midnight(2027, 3, 1), .lead_days = 30, .last_done_at = done};
  ReminderDraft draft(editor_, clock_);
  draft.apply_reminder_to_draft(*editor_.stored);
  draft.after_details_loaded(false);
  EXPECT_TRUE(draft.due_from_expiry());
  EXPECT_EQ(due_text(draft), "2027-03-01");
  auto saved = draft.reminder_from_draft();
  EXPECT_EQ(saved->last_done_at, done);
  EXPECT_FALSE(draft.reminder_changed(saved));
  editor_.fields["expires_at"] = "2027-06-01";
  draft.sync_reminder_with_expiry();
  saved = draft.reminder_from_draft();
  EXPECT_EQ(saved->due_at, midnight(2027, 6, 1));
  EXPECT_EQ(saved->last_done_at, std::nullopt);
  EXPECT_TRUE(draft.reminder_changed(saved));
}

TEST_P(Draft, ARuleEditedBackToTheStoredOneKeepsItsNextTime) {
  const TimeMs next = midnight(2027, 1, 15);
  const ReminderAnchor stored_rule{.unit = U::Month, .day = 15, .utc_offset_min = -180, .next_at = next};
  editor_.kind_ = ItemKind::Membership;
  editor_.stored = ItemReminder{
      .kind = ReminderKind::Recurring, .anchor = stored_rule, .interval_days = 30, .lead_days = 7, .note = "use it"};
  ReminderDraft draft(editor_, clock_);
  draft.apply_reminder_to_draft(*editor_.stored);
  EXPECT_EQ(draft.anchor(), (ReminderAnchor{.unit = U::Month, .day = 15}));
  EXPECT_EQ(draft.note_ctrl().text().toStdString(), "use it");
  EXPECT_EQ(draft.next_occurrence(), next);
  draft.apply_frequency(ReminderFrequency::by_rule({.unit = U::Week, .weekday = 2}));
  auto saved = draft.reminder_from_draft();
  EXPECT_EQ(saved->anchor->next_at, std::nullopt);
  EXPECT_EQ(saved->interval_days, 7);
  EXPECT_TRUE(draft.reminder_changed(saved));
  EXPECT_EQ(draft.next_occurrence(), midnight(2026, 12, 22));
  draft.apply_frequency(ReminderFrequency::by_rule({.unit = U::Month, .day = 15}));
  saved = draft.reminder_from_draft();
  EXPECT_EQ(saved->anchor->next_at, next);
  EXPECT_EQ(saved->anchor->utc_offset_min, vault_ui::vault::local_utc_offset_min(clock_.unix_ms()));
  EXPECT_FALSE(draft.reminder_changed(saved));
}

TEST_P(Draft, SwitchingKindsResetsTheRuleAndKeepsTheTexts) {
  editor_.kind_ = ItemKind::Passport;
  editor_.stored = ItemReminder{.kind = ReminderKind::Expiry, .due_at = midnight(2027, 3, 1), .lead_days = 30};
  ReminderDraft draft(editor_, clock_);
  draft.apply_reminder_to_draft(*editor_.stored);
  draft.apply_frequency(ReminderFrequency::every_days(12));
  draft.note_ctrl().set_text("renew");
  draft.pick(ReminderKind::Recurring);
  EXPECT_TRUE(draft.use_anchor());
  EXPECT_EQ(draft.anchor(), (ReminderAnchor{.unit = U::Month, .day = 17}));
  EXPECT_EQ(draft.reminder()->lead_days, 7);
  draft.pick(ReminderKind::Expiry);
  EXPECT_EQ(due_text(draft), "2027-03-01");
  EXPECT_EQ(draft.interval_ctrl().text().toStdString(), "12");
  EXPECT_EQ(draft.reminder_from_draft()->note, "renew");
}

TEST_P(Draft, DayCountsThatAreNotPositiveSaveNoReminder) {
  editor_.kind_ = ItemKind::Login;
  ReminderDraft draft(editor_, clock_);
  draft.pick(ReminderKind::Recurring);
  draft.apply_frequency(ReminderFrequency::every_days(1));
  for (const char* text : {"0", "abc", "-3", ""}) {
    draft.interval_ctrl().set_text(text);
    EXPECT_FALSE(draft.reminder_from_draft()) << text;
    EXPECT_FALSE(draft.recurring_frequency()) << text;
  }
  draft.interval_ctrl().set_text(" 40 ");
  EXPECT_EQ(*draft.reminder_from_draft(),
            (ItemReminder{.kind = ReminderKind::Recurring, .interval_days = 40, .lead_days = 7}));
}

TEST_P(Draft, ChangeTestOverKindsDatesIntervalsLeadDaysNotesAndRules) {
  const ItemReminder base{.kind = ReminderKind::Recurring,
                          .anchor = ReminderAnchor{.unit = U::Month, .day = 3, .next_at = midnight(2027, 1, 3)},
                          .interval_days = 30,
                          .lead_days = 7,
                          .last_done_at = midnight(2026, 12, 3),
                          .note = "n"};
  editor_.stored = base;
  ReminderDraft draft(editor_, clock_);
  auto with = [&](auto change) {
    ItemReminder next = base;
    change(next);
    return std::optional<ItemReminder>(next);
  };
  struct Case {
    const char* what;
    std::optional<ItemReminder> next;
    bool changed;
  };
  const std::vector<Case> cases = {
      {"same", base, false},
      {"done and next times aside", with([&](ItemReminder& r) {
         r.last_done_at.reset();
         r.anchor->next_at.reset();
         r.anchor->utc_offset_min = 60;
       }),
       false},
      {"kind", with([](ItemReminder& r) { r.kind = ReminderKind::Expiry; }), true},
      {"due date", with([&](ItemReminder& r) { r.due_at = midnight(2027, 1, 1); }), true},
      {"interval", with([](ItemReminder& r) { r.interval_days = 31; }), true},
      {"lead days", with([](ItemReminder& r) { r.lead_days = 3; }), true},
      {"note", with([](ItemReminder& r) { r.note.reset(); }), true},
      {"rule", with([](ItemReminder& r) { r.anchor->day = 4; }), true},
      {"rule to none", with([](ItemReminder& r) { r.anchor.reset(); }), true},
      {"removed", std::nullopt, true},
  };
  for (const auto& c : cases) EXPECT_EQ(draft.reminder_changed(c.next), c.changed) << c.what;
  editor_.stored.reset();
  EXPECT_FALSE(draft.reminder_changed(std::nullopt));
  EXPECT_TRUE(draft.reminder_changed(base));
}

TEST_P(Draft, TheDuePickerOpensAtTodayForAMissingOrPastDate) {
  ReminderDraft draft(editor_, clock_);
  EXPECT_EQ(draft.due_picker_start(), std::nullopt);
  draft.due_ctrl().set_text("2020-01-01");
  EXPECT_EQ(draft.due_picker_start(), std::nullopt);
  draft.due_ctrl().set_text("2026-12-17");
  EXPECT_TRUE(draft.due_picker_start());
}

INSTANTIATE_TEST_SUITE_P(Zones, Draft, ::testing::ValuesIn(app_core::testing::local_test_zones));

}  // namespace reminder_draft_test

namespace reminder_draft_test {

namespace svc = app_core::services;

class RefusingNotifier final : public svc::ReminderNotifier {
 public:
  bool can_notify() const override { return true; }
  svc::Task<bool> has_permission() override { return svc::Task<bool>::ready(false); }
};

class NotNow final : public vault_ui::utils::GuideDialogPresenter {
 public:
  svc::Task<std::optional<bool>> show_guide(const vault_ui::utils::GuideDialogSpec& spec) override {
    titles.push_back(spec.title);
    return svc::Task<std::optional<bool>>::ready(false);
  }
  std::vector<std::string> titles;
};

TEST(ReminderPermission, TheAnswerIsIgnoredSoARefusalNeverBlocksTheSave) {
  app_core::state::Scope scope({app_core::state::override_value(
      svc::reminder_notifier_provider, std::shared_ptr<svc::ReminderNotifier>(std::make_shared<RefusingNotifier>()))});
  QObject page;
  const vault_ui::utils::ActionView view{&page, &app_core::l10n::AppLocalizations::en(), nullptr, &scope};
  NotNow dialogs;
  vault_ui::utils::SystemSettingsOpener settings;
  base::testing::TestClock clock;
  auto asked = vault_ui::vault::ensure_reminder_permission(view, dialogs, settings, clock);
  ASSERT_TRUE(asked.is_ready());
  EXPECT_TRUE(asked.peek()->has_value());
  EXPECT_EQ(dialogs.titles, std::vector<std::string>{"Turn on reminders"});
}

}  // namespace reminder_draft_test
