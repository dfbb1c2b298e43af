// Notifications of due reminders on the session's notification server
// (org.freedesktop.Notifications). A notification carries only a title and
// a count, never an item's title. Reminders already due are announced once
// per run; one timer waits for the next due time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app_core/services/vault_providers.hpp"
#include "app_core/time/timers.hpp"

namespace app_core::services {

// The notification server, behind an interface for tests.
class NotificationBus {
 public:
  virtual ~NotificationBus() = default;
  // Whether a server answers (there is no permission prompt).
  virtual Task<bool> server_available() = 0;
  virtual void notify(const std::string& title, const std::string& body) = 0;
  // Called with the action key of each action invoked on our notifications.
  virtual void on_action(std::function<void(const std::string& action)> handler) = 0;
};

// The session bus's server, through QtDBus.
std::shared_ptr<NotificationBus> make_session_notification_bus();

class SessionReminderNotifier final : public ReminderNotifier {
 public:
  // Posts nothing until the root view has given the texts (set_texts).
  SessionReminderNotifier(std::shared_ptr<NotificationBus> bus, time::TimerScheduler& timers);

  void set_texts(ReminderNotificationTexts texts) override { texts_ = std::move(texts); }

  bool can_notify() const override { return true; }
  Task<bool> has_permission() override { return bus_->server_available(); }
  Task<bool> ensure_permission() override { return has_permission(); }
  void sync(const models::ItemList& items) override;
  // The handler gets an empty id: a notification names no item.
  void attach_tap_handler(std::function<void(const std::string& item_id)> handler) override;

 private:
  void check();

  std::shared_ptr<NotificationBus> bus_;
  time::TimerScheduler& timers_;
  ReminderNotificationTexts texts_;
  // Of the items synced, only those with a reminder: the others are never
  // looked at, and a list of every item would be a second copy of the vault.
  struct Reminder {
    std::string item_id;
    std::int64_t due_at = 0;
  };
  bool synced_ = false;
  std::vector<Reminder> reminders_;
  std::set<std::string> announced_;
  time::Timer next_timer_{timers_};
  std::function<void(const std::string&)> tap_handler_;
};

}  // namespace app_core::services
