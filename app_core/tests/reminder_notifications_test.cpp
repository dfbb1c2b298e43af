// Reminder notifications on the fake clock over a fake notification
// server: what is due at sync is posted at once and once per run, a later
// reminder at its time, the count alone in the body, the default action
// running the tap handler.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app_core/services/reminder_notifications.hpp"
#include "app_core/tests/gui_test_support.hpp"
#include "app_core/time/timers.hpp"

namespace reminder_notifications_test {

namespace services = app_core::services;
namespace models = app_core::models;

class FakeBus final : public services::NotificationBus {
 public:
  services::Task<bool> server_available() override { return services::Task<bool>::ready(available); }
  void notify(const std::string& title, const std::string& body) override { posted.push_back(title + "|" + body); }
  void on_action(std::function<void(const std::string&)> handler) override { action = std::move(handler); }

  bool available = true;
  std::vector<std::string> posted;
  std::function<void(const std::string&)> action;
};

models::VaultItemPtr item(std::string id, std::optional<std::int64_t> due) {
  auto made = std::make_shared<models::VaultItem>();
  made->id = std::move(id);
  made->title = "Secret title " + made->id;
  made->reminder_due_at = due;
  return made;
}

class ReminderNotificationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_core::testing::ensure_application();
    notifier_.set_texts({"Orbalen", "Reminders", [](std::int64_t count) { return std::to_string(count) + " due"; }});
  }
  std::int64_t now() const { return clock_.unix_ms(); }

  base::testing::TestClock clock_;
  app_core::time::testing::VirtualTimers timers_{clock_};
  std::shared_ptr<FakeBus> bus_ = std::make_shared<FakeBus>();
  services::SessionReminderNotifier notifier_{bus_, timers_};
};

TEST_F(ReminderNotificationsTest, DueAtSyncPostsOnceAndALaterOneAtItsTime) {
  const auto items = models::make_item_list(
      {item("a", now() - 1000), item("b", now()), item("c", now() + 60'000), item("d", std::nullopt)});
  notifier_.sync(items);
  EXPECT_EQ(bus_->posted, std::vector<std::string>{"Orbalen|2 due"});
  notifier_.sync(items);
  EXPECT_EQ(bus_->posted.size(), 1u);
  timers_.advance(std::chrono::milliseconds(59'999));
  EXPECT_EQ(bus_->posted.size(), 1u);
  timers_.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(bus_->posted, (std::vector<std::string>{"Orbalen|2 due", "Orbalen|1 due"}));
  EXPECT_EQ(timers_.pending(), 0u);
  for (const auto& text : bus_->posted) EXPECT_EQ(text.find("Secret title"), std::string::npos);
}

// The list synced after each change holds every item of every vault: the
// notifier keeps what it needs of the reminders, never the list itself.
TEST_F(ReminderNotificationsTest, ASyncedListIsNotKeptOnlyItsRemindersAre) {
  auto items = models::make_item_list({item("plain", std::nullopt), item("later", now() + 60'000)});
  const std::weak_ptr<const std::vector<models::VaultItemPtr>> list = items;
  const std::weak_ptr<const models::VaultItem> plain = items->at(0);
  notifier_.sync(items);
  items.reset();
  EXPECT_TRUE(list.expired());
  EXPECT_TRUE(plain.expired());
  timers_.advance(std::chrono::milliseconds(60'000));
  EXPECT_EQ(bus_->posted, std::vector<std::string>{"Orbalen|1 due"});
}

TEST_F(ReminderNotificationsTest, NothingDueNothingPostedAndPermissionFollowsTheServer) {
  notifier_.sync(models::make_item_list({item("c", now() + 5000)}));
  EXPECT_TRUE(bus_->posted.empty());
  EXPECT_EQ(timers_.pending(), 1u);
  notifier_.sync(models::make_item_list({}));
  EXPECT_EQ(timers_.pending(), 0u);
  auto yes = app_core::testing::wait_for(notifier_.has_permission());
  ASSERT_TRUE(yes && *yes);
  EXPECT_TRUE(**yes);
  bus_->available = false;
  auto no = app_core::testing::wait_for(notifier_.ensure_permission());
  ASSERT_TRUE(no && *no);
  EXPECT_FALSE(**no);
}

TEST_F(ReminderNotificationsTest, NothingIsAnnouncedBeforeTheTexts) {
  services::SessionReminderNotifier untold{bus_, timers_};
  const auto items = models::make_item_list({item("a", now() - 1000)});
  untold.sync(items);
  EXPECT_TRUE(bus_->posted.empty());
  untold.set_texts({"Orbalen", "Reminders", [](std::int64_t count) { return std::to_string(count) + " due"; }});
  untold.sync(items);
  EXPECT_EQ(bus_->posted, std::vector<std::string>{"Orbalen|1 due"});
}

TEST_F(ReminderNotificationsTest, TheDefaultActionRunsTheTapHandler) {
  int taps = 0;
  notifier_.attach_tap_handler([&taps](const std::string& id) {
    EXPECT_TRUE(id.empty());
    ++taps;
  });
  bus_->action("dismiss");
  bus_->action("default");
  EXPECT_EQ(taps, 1);
}

}  // namespace reminder_notifications_test
