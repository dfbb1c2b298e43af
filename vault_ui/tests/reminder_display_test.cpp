#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_core/models/local_calendar.hpp"
#include "app_core/tests/scoped_zone.hpp"
#include "vault_ui/vault/reminder_badge.hpp"
#include "vault_ui/watchtower/reminders_card_model.hpp"

namespace reminder_display_test {

namespace cal = app_core::models::local_calendar;
namespace svc = app_core::services;
using app_core::models::ItemReminder;
using app_core::models::ReminderAnchor;
using app_core::models::ReminderKind;
using app_core::models::TimeMs;
using app_core::models::VaultItem;
using U = app_core::models::ReminderAnchorUnit;
using app_core::l10n::AppLocalizations;
using vault_ui::vault::ReminderRowContent;
using vault_ui::vault::ReminderStatus;
using vault_ui::vault::ReminderTint;
using vault_ui::vault::StatusTone;

constexpr TimeMs hour_ms = 3'600'000;

class ReminderDisplay : public ::testing::TestWithParam<const char*> {
 protected:
  TimeMs midnight(int y, int m, int d) const { return cal::local_midnight({y, m, d}); }
  // 23:30 on 17 December 2026, local time.
  TimeMs now() const { return midnight(2026, 12, 17) + 23 * hour_ms + hour_ms / 2; }
  VaultItem due_item(std::optional<TimeMs> due_at, int lead_days = 30) const {
    VaultItem item;
    item.id = "i";
    item.title = "Visa";
    item.reminder_due_at = due_at;
    item.reminder_lead_days = lead_days;
    return item;
  }

  app_core::testing::ScopedZone zone_{GetParam()};
  const AppLocalizations& en_ = AppLocalizations::en();
  const AppLocalizations& zh_ = AppLocalizations::zh();
};

TEST_P(ReminderDisplay, StatusCountsLocalDays) {
  const auto yesterday = due_item(midnight(2026, 12, 16));
  EXPECT_EQ(vault_ui::vault::reminder_status(en_, yesterday, now()),
            (ReminderStatus{"1 days overdue", StatusTone::danger}));
  EXPECT_EQ(vault_ui::vault::reminder_status(zh_, yesterday, now()),
            (ReminderStatus{"已逾期 1 天", StatusTone::danger}));
  // Due at midnight today, shown late in the evening.
  const auto today = due_item(midnight(2026, 12, 17));
  EXPECT_EQ(vault_ui::vault::reminder_status(en_, today, now()), (ReminderStatus{"Due today", StatusTone::warning}));
  EXPECT_EQ(vault_ui::vault::reminder_status(zh_, today, now()), (ReminderStatus{"今天到期", StatusTone::warning}));
  const auto soon = due_item(midnight(2026, 12, 20));
  EXPECT_EQ(vault_ui::vault::reminder_status(en_, soon, now()), (ReminderStatus{"Due in 3 days", StatusTone::warning}));
  EXPECT_EQ(vault_ui::vault::reminder_status(zh_, soon, now()), (ReminderStatus{"3 天后到期", StatusTone::warning}));
  EXPECT_EQ(vault_ui::vault::reminder_status(en_, due_item(midnight(2027, 1, 26)), now()), std::nullopt);
}

TEST_P(ReminderDisplay, ExpiredFlagsWithoutADueReminder) {
  auto item = due_item(std::nullopt);
  item.flags.expired = true;
  EXPECT_EQ(vault_ui::vault::reminder_status(zh_, item, now()), (ReminderStatus{"已过期", StatusTone::danger}));
  item.flags = {.expiring = true};
  EXPECT_EQ(vault_ui::vault::reminder_status(en_, item, now()), (ReminderStatus{"Expiring soon", StatusTone::warning}));
  EXPECT_EQ(vault_ui::vault::reminder_status(zh_, item, now()), (ReminderStatus{"快到期", StatusTone::warning}));
  item.flags = {.expired = true};
  item.watchtower_ignored = true;
  EXPECT_EQ(vault_ui::vault::reminder_status(en_, item, now()), std::nullopt);
  item.watchtower_ignored = false;
  item.deleted_at = now();
  EXPECT_EQ(vault_ui::vault::reminder_status(en_, item, now()), std::nullopt);
}

TEST_P(ReminderDisplay, TheReminderRow) {
  auto overdue = due_item(midnight(2026, 12, 16));
  overdue.reminder = ItemReminder{.kind = ReminderKind::Expiry, .due_at = midnight(2026, 12, 16), .note = "renew"};
  EXPECT_EQ(
      vault_ui::vault::reminder_row_content(en_, overdue, now()),
      (ReminderRowContent{ReminderTint::danger, "Before it expires · Dec 16, 2026 · 1 days overdue · renew", true}));
  EXPECT_EQ(vault_ui::vault::reminder_row_content(zh_, overdue, now())->text,
            "到期提醒 · 2026年12月16日 · 已逾期 1 天 · renew");

  // 40 days away with 30 lead days: the date alone, muted, no button.
  auto later = due_item(midnight(2027, 1, 26));
  later.reminder = ItemReminder{
      .kind = ReminderKind::Recurring, .interval_days = 45, .lead_days = 30, .last_done_at = midnight(2026, 12, 12)};
  EXPECT_EQ(vault_ui::vault::reminder_row_content(en_, later, now()),
            (ReminderRowContent{ReminderTint::secondary, "Every 45 days · Jan 26, 2027", false}));

  auto today = due_item(midnight(2026, 12, 17));
  today.reminder =
      ItemReminder{.kind = ReminderKind::Recurring,
                   .anchor = ReminderAnchor{.unit = U::Month, .day = 17, .next_at = midnight(2026, 12, 17)},
                   .lead_days = 7};
  EXPECT_EQ(vault_ui::vault::reminder_row_content(en_, today, now()),
            (ReminderRowContent{ReminderTint::warning, "Monthly on day 17 · Dec 17, 2026 · Due today", true}));
  auto soon = due_item(midnight(2026, 12, 20));
  EXPECT_EQ(vault_ui::vault::reminder_row_content(zh_, soon, now()),
            (ReminderRowContent{ReminderTint::warning, "2026年12月20日 · 还有 3 天", false}));

  auto unstarted = due_item(std::nullopt);
  unstarted.reminder = ItemReminder{.kind = ReminderKind::Recurring, .interval_days = 30, .lead_days = 7};
  EXPECT_EQ(vault_ui::vault::reminder_row_content(en_, unstarted, now())->text, "Every 30 days · Not started yet");
  EXPECT_EQ(vault_ui::vault::reminder_row_content(zh_, unstarted, now())->text, "每 30 天 · 还没开始计时");
  EXPECT_EQ(vault_ui::vault::reminder_row_content(en_, due_item(std::nullopt), now()), std::nullopt);
}

TEST_P(ReminderDisplay, TheCardListsOverdueFirstThenByDueTime) {
  std::vector<app_core::models::VaultItemPtr> due;
  auto in20 = due_item(midnight(2027, 1, 6));
  in20.id = "in20";
  auto today = due_item(midnight(2026, 12, 17) + 23 * hour_ms + 50 * 60'000);  // later tonight
  today.id = "today";
  auto yesterday = due_item(midnight(2026, 12, 16));
  yesterday.id = "yesterday";
  for (const auto& item : {in20, today, yesterday}) due.push_back(app_core::models::share(item));
  const auto listed = vault_ui::watchtower::reminders_card_items(app_core::models::make_item_list(due), now());
  std::vector<std::string> ids;
  for (const auto& item : listed) ids.push_back(item->id);
  EXPECT_EQ(ids, (std::vector<std::string>{"yesterday", "today", "in20"}));
  EXPECT_EQ(vault_ui::watchtower::reminders_card_count(en_, listed.size()), "3");
  EXPECT_EQ(vault_ui::watchtower::reminders_card_count(zh_, listed.size()), "3 项");
}

INSTANTIATE_TEST_SUITE_P(Zones, ReminderDisplay, ::testing::ValuesIn(app_core::testing::local_test_zones));

TEST(RemindersCard, TheBannerShowsOnlyForADefiniteNo) {
  using Permission = app_core::state::AsyncValue<bool, svc::ServiceError>;
  EXPECT_TRUE(vault_ui::watchtower::shows_notifications_banner(Permission::data(false)));
  EXPECT_FALSE(vault_ui::watchtower::shows_notifications_banner(Permission::data(true)));
  EXPECT_FALSE(vault_ui::watchtower::shows_notifications_banner(Permission::loading()));
  EXPECT_FALSE(vault_ui::watchtower::shows_notifications_banner(Permission::error(svc::ServiceError{"x"})));
}

}  // namespace reminder_display_test
